/*
 * Implements the simulated bus's platform backends on top of its readers and hand-set entries.
 * Each lookup consults registry values or scripted HID entries first and then falls back to the
 * readers, asking each one for its current state. What is listed or can be opened therefore
 * changes as a reader moves between normal operation, starting and its bootloader. Opens and
 * lookups are recorded before matching, so tests can see what was tried even when it failed.
 * Serial ports from Create are wrapped in SimUsbSerialPort, which passes every write on to its
 * reader.
 */
#include "tests/sim/SimUsbBus.h"

#include <strings.h>

#include "tests/sim/SimKeyboardLeds.h"
#include "tests/sim/SimSerialPort.h"
#include "tests/sim/SimUsbDriverFront.h"

namespace {

// The serial port of a virtual-COM-port reader: the simulated port, with
// every write recorded by the reader.
class SimUsbSerialPort : public platform::SerialPort {
public:
    // The port runs against the reader's sim and uses reader.ports as owner, so that provider's
    // refusal and line-error settings apply to it.
    explicit SimUsbSerialPort(SimUsbReader& reader)
        : reader_(reader), port_(reader.sim, &reader.ports) {}

    bool Open(const char* path, const platform::SerialSettings& settings) override {
        // The port opens only while the reader is in normal operation; while starting or in the
        // bootloader it refuses.
        return reader_.GetState() == SimUsbReader::State::Normal && port_.Open(path, settings);
    }
    void Close() override { port_.Close(); }
    bool IsOpen() const override { return port_.IsOpen(); }
    int Read(unsigned char* buffer, int max, int timeoutMs) override { return port_.Read(buffer, max, timeoutMs); }
    int Write(const unsigned char* data, int length) override {
        const int written = port_.Write(data, length);
        // Only bytes the port accepted are reported, and SerialWritten may switch the reader into
        // configuration mode.
        if (written > 0) reader_.SerialWritten(data, written);
        return written;
    }
    int Available() override { return port_.Available(); }
    void Purge(bool receive, bool transmit) override { port_.Purge(receive, transmit); }
    unsigned TakeLineErrors() override { return port_.TakeLineErrors(); }
    int LastError() const override { return port_.LastError(); }

private:
    SimUsbReader& reader_;
    SimSerialPort port_;
};

}  // namespace

SimUsbReader& SimUsbBus::Add(SimUsbKind kind) {
    // Readers are numbered from 1 by position, which gives serials "SIM1", "SIM2" and so on, and
    // also seeds each reader's setup.
    readers.push_back(std::make_unique<SimUsbReader>(kind, static_cast<int>(readers.size()) + 1));
    return *readers.back();
}

std::string SimUsbBus::NormalHidPath(const SimUsbReader& reader) {
    const std::string path = "sim-hid/" + reader.serialNumber;
    return reader.kind == SimUsbKind::Keyboard ? path + "\\kbd" : path;
}

std::string SimUsbBus::BootHidPath(const SimUsbReader& reader) { return "sim-hid/" + reader.serialNumber + "/boot"; }

bool SimUsbBus::ServiceInstance(const char* service, int index, std::string& instanceId) {
    ++registryLookups;
    // Once any hand-set value names this service, readers are ignored for it, so an index without
    // a value is a gap: values at indices 0 and 2 make index 1 fail.
    bool handBuilt = false;
    for (const SimRegistryValue& value : registry) {
        if (value.service != service) continue;
        handBuilt = true;
        if (value.index == index) {
            instanceId = value.instanceId;
            return true;
        }
    }
    if (handBuilt) return false;
    // i counts only readers that have a non-empty id for this service, so index 1 is the second
    // such reader in bus order, and starting readers are skipped.
    int i = 0;
    for (const auto& reader : readers) {
        const std::string id = reader->InstanceId(service);
        if (id.empty()) continue;
        if (i++ == index) {
            instanceId = id;
            return true;
        }
    }
    return false;
}

bool SimUsbBus::PortName(const char* instanceId, std::string& portName) {
    for (const SimRegistryValue& value : registry) {
        // The instance id is compared without regard to case. A matching hand-set value without a
        // port name ends the search with false, even if a reader would match.
        if (::strcasecmp(value.instanceId.c_str(), instanceId) != 0) continue;
        if (value.portName.empty()) return false;
        portName = value.portName;
        return true;
    }
    for (const auto& reader : readers) {
        // Only the id under the kind's own service is compared; for a keyboard that is its kbdhid
        // id, not its hidusb one.
        const std::string id = reader->InstanceId(SimUsbReader::Info(reader->kind).service);
        if (!id.empty() && ::strcasecmp(id.c_str(), instanceId) == 0) return reader->PortNameOf(portName);
    }
    return false;
}

bool SimUsbBus::Interfaces(std::vector<std::string>& paths) {
    paths.clear();
    // With failInterfaceList set, the call returns false and paths is left empty.
    if (failInterfaceList) return false;
    for (const SimHidEntry& entry : hidEntries) paths.push_back(entry.path);
    for (const auto& reader : readers) {
        const auto state = reader->GetState();
        if (state == SimUsbReader::State::Normal && SimUsbReader::Info(reader->kind).hid) {
            paths.push_back(NormalHidPath(*reader));
        } else if (state == SimUsbReader::State::Bootloader && reader->bootPath == SimBootPath::Hid) {
            paths.push_back(BootHidPath(*reader));
        }
    }
    return true;
}

std::unique_ptr<platform::HidHandle> SimUsbBus::Open(const char* path, unsigned access) {
    hidOpens.push_back({path, access});
    for (SimHidEntry& entry : hidEntries) {
        // An entry opens under its openPath when that is set, otherwise under its listed path.
        if (path != (entry.openPath.empty() ? entry.path : entry.openPath)) continue;
        // failReadOpen refuses only opens that ask for kHidReadAsync.
        if (entry.failOpen || ((access & platform::kHidReadAsync) && entry.failReadOpen)) return nullptr;
        return std::make_unique<SimHidEntryHandle>(*this, entry);
    }
    for (const auto& reader : readers) {
        const auto state = reader->GetState();
        if (state == SimUsbReader::State::Normal && SimUsbReader::Info(reader->kind).hid &&
            path == "sim-hid/" + reader->serialNumber) {
            return std::make_unique<SimReaderHidHandle>(*this, *reader, false);
        }
        if (state == SimUsbReader::State::Bootloader && reader->bootPath == SimBootPath::Hid &&
            path == BootHidPath(*reader)) {
            return std::make_unique<SimReaderHidHandle>(*this, *reader, true);
        }
    }
    return nullptr;
}

std::unique_ptr<platform::UsbDriverDevice> SimUsbBus::Open(const char* name) {
    driverOpens.push_back(name);
    // Unrecognised names give -1, and the number >= 0 check then keeps every reader from matching.
    const int number = SimDriverDeviceNumber(name);
    for (const auto& reader : readers) {
        if (number >= 0 && reader->InBootloader() && reader->bootPath == SimBootPath::Driver &&
            reader->driverNumber == number) {
            return std::make_unique<SimUsbDriverDevice>(*reader);
        }
    }
    return nullptr;
}

std::unique_ptr<platform::KeyboardLeds> SimUsbBus::Open(unsigned vendorId, unsigned productId) {
    // Any non-empty deniedLedNode refuses every open, whatever the ids.
    if (!deniedLedNode.empty()) return nullptr;
    for (const auto& reader : readers) {
        if (reader->kind == SimUsbKind::Keyboard && reader->hasLeds && reader->vendorId == vendorId &&
            reader->productId == productId && reader->GetState() == SimUsbReader::State::Normal) {
            return std::make_unique<SimKeyboardLeds>(*reader);
        }
    }
    return nullptr;
}

std::unique_ptr<platform::SerialPort> SimUsbBus::Create(const char* path) {
    if (!path) return nullptr;
    for (const auto& reader : readers) {
        // A reader needs a comPort above zero, and path must equal the path that the platform
        // derives from that number.
        if (SimUsbReader::Info(reader->kind).serial && reader->comPort > 0 && reader->PortPath() == path) {
            return std::make_unique<SimUsbSerialPort>(*reader);
        }
    }
    return nullptr;
}
