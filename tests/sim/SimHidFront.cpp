/*
 * Implements the platform HID handle twice. One version works over a scripted SimHidEntry, which
 * records what it gets and fails where its flags say. The other works over a SimUsbReader, whose
 * bootloader interface turns feature reports into bootloader requests and answers. Each handle
 * counts itself in the bus's liveHidHandles from construction to destruction. Every reader-handle
 * call first checks that its identity is still present. A handle opened before the reader changed
 * state therefore fails from then on.
 */
#include "tests/sim/SimHidFront.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "tests/sim/SimUsbBus.h"

SimHidEntryHandle::SimHidEntryHandle(SimUsbBus& bus, SimHidEntry& entry) : bus_(bus), entry_(entry) {
    ++bus_.liveHidHandles;
}

SimHidEntryHandle::~SimHidEntryHandle() { --bus_.liveHidHandles; }

bool SimHidEntryHandle::GetAttributes(platform::HidAttributes& attributes) {
    if (entry_.failAttributes) return false;
    attributes.vendorId = static_cast<std::uint16_t>(entry_.vendorId);
    attributes.productId = static_cast<std::uint16_t>(entry_.productId);
    return true;
}

bool SimHidEntryHandle::GetCaps(platform::HidCaps& caps) {
    if (entry_.failCaps) return false;
    caps = entry_.caps;
    return true;
}

bool SimHidEntryHandle::SetFeature(const unsigned char* report, int length) {
    // The length must match the entry's feature report length exactly. Accepted reports are kept
    // in order.
    if (entry_.failFeature || length != entry_.caps.featureReportByteLength) return false;
    entry_.features.emplace_back(report, report + length);
    return true;
}

bool SimHidEntryHandle::GetFeature(unsigned char* report, int length) {
    if (entry_.failFeature || length != entry_.caps.featureReportByteLength) return false;
    // Byte 0, the report number, is left as the caller set it. The rest is zeroed, since a
    // scripted entry has nothing to answer.
    std::memset(report + 1, 0, static_cast<size_t>(length - 1));
    return true;
}

bool SimHidEntryHandle::Write(const unsigned char* report, int length) {
    if (entry_.failWrite || length != entry_.caps.outputReportByteLength) return false;
    entry_.writes.emplace_back(report, report + length);
    return true;
}

SimReaderHidHandle::SimReaderHidHandle(SimUsbBus& bus, SimUsbReader& reader, bool boot)
    : bus_(bus), reader_(reader), boot_(boot) {
    ++bus_.liveHidHandles;
}

SimReaderHidHandle::~SimReaderHidHandle() { --bus_.liveHidHandles; }

bool SimReaderHidHandle::Present() {
    const auto state = reader_.GetState();
    // The bootloader identity is present only in the Bootloader state with the HID boot path. The
    // normal identity is present only in the Normal state.
    if (boot_) return state == SimUsbReader::State::Bootloader && reader_.bootPath == SimBootPath::Hid;
    return state == SimUsbReader::State::Normal;
}

bool SimReaderHidHandle::GetAttributes(platform::HidAttributes& attributes) {
    if (!Present()) return false;
    // The bootloader identity always reports 09D8/0009, whatever ids the reader has.
    attributes.vendorId = static_cast<std::uint16_t>(boot_ ? 0x09D8 : reader_.vendorId);
    attributes.productId = static_cast<std::uint16_t>(boot_ ? 0x0009 : reader_.productId);
    return true;
}

bool SimReaderHidHandle::GetCaps(platform::HidCaps& caps) {
    if (!Present()) return false;
    caps = boot_ ? reader_.bootCaps : reader_.normalCaps;
    return true;
}

bool SimReaderHidHandle::SetFeature(const unsigned char* report, int length) {
    if (!Present()) return false;
    if (!boot_) return reader_.NormalFeature(report, length);
    // The counter rises before any check, so number is this call's place among all bootloader
    // set-feature calls, failed ones included. With failSetFrom 3, the third and later calls fail
    // without a violation.
    const int number = ++reader_.setFeatures;
    if (reader_.hidFaults.failSetFrom > 0 && number >= reader_.hidFaults.failSetFrom) return false;
    if (length != reader_.bootCaps.featureReportByteLength || length < 2) {
        reader_.sim.core.Violation(number, "feature report of " + std::to_string(length) + " bytes");
        return false;
    }
    const int n = report[1];
    // The layout is [0, n, request]. With 135-byte reports, n may be 1 to 133.
    if (report[0] != 0 || n < 1 || n > length - 2) {
        reader_.sim.core.Violation(number, "feature report with length byte " + std::to_string(n));
        return false;
    }
    // Only the n request bytes go to the bootloader; the padding after them is dropped.
    reader_.BootRequest(SimBytes(report + 2, report + 2 + n));
    return true;
}

bool SimReaderHidHandle::GetFeature(unsigned char* report, int length) {
    if (!Present() || length < 2) return false;
    if (!boot_) {
        // The normal identity answers a feature read with zeros after byte 0.
        std::memset(report + 1, 0, static_cast<size_t>(length - 1));
        return true;
    }
    const int number = ++reader_.getFeatures;
    // The count rises before the throw, so the throwing call still has its number.
    if (reader_.hidFaults.throwOnGet) throw std::runtime_error("simulated fault");
    if (reader_.hidFaults.failGetFrom > 0 && number >= reader_.hidFaults.failGetFrom) return false;
    if (length != reader_.bootCaps.featureReportByteLength) return false;
    // FetchAnswer is called only after every check has passed.
    const SimBytes answer = reader_.FetchAnswer();
    std::memset(report + 1, 0, static_cast<size_t>(length - 1));
    // An answer longer than length - 2 (133 bytes for 135-byte reports) is cut. The length byte
    // gives the bytes copied unless lengthByte is 0 or more, which forces that value whatever was
    // copied.
    const size_t room = static_cast<size_t>(length - 2);
    const size_t n = std::min(answer.size(), room);
    std::memcpy(report + 2, answer.data(), n);
    report[1] = static_cast<unsigned char>(reader_.hidFaults.lengthByte >= 0 ? reader_.hidFaults.lengthByte
                                                                           : static_cast<int>(n));
    return true;
}

bool SimReaderHidHandle::Write(const unsigned char* report, int length) {
    // The bootloader identity takes no output reports.
    if (!Present() || boot_) return false;
    return reader_.NormalOutput(report, length);
}
