#include "reader/ReaderConnect.h"

#include <cstring>
#include <string>

#include "objlib/Errors.h"
#include "objlib/LogChannel.h"
#include "platform/Clock.h"
#include "platform/DeviceRegistry.h"
#include "platform/PortNames.h"
#include "reader/AccessHint.h"
#include "reader/ConfigModeStart.h"
#include "reader/PortName.h"
#include "reader/ReaderDetection.h"
#include "reader/TDSRComm.h"
#include "reader/TProgHID.h"
#include "reader/TProgUSB.h"
#include "reader/TProgV24.h"

namespace {

constexpr int kChecks = 50;
constexpr int kCheckPauseMs = 100;
const char kDriverInstance[] = "USB\\VID_09D8&PID_0008\\";
const char kHidInstance[] = "USB\\VID_09D8&PID_0009\\";

bool IsIdentification(const char* line) { return std::strncmp(line, "QXA", 3) == 0; }

void DropCurrentProg() {
    delete CurrentProg;
    CurrentProg = nullptr;
}

// Runs connect with CurrentProg just made: a communication error is logged
// and drops the programmer (false); any other error drops it and goes on.
template <typename Connect>
bool Guarded(Connect connect) {
    try {
        connect();
        return true;
    } catch (const TCommError& error) {
        LogError(&ProtocolLog, "%s\n", error.text);
        DropCurrentProg();
        return false;
    } catch (...) {
        DropCurrentProg();
        throw;
    }
}

enum class Bootloader { None, Driver, Hid };

// The bootloader that the devices list, the driver device before the HID
// device, from one reading of the devices.
Bootloader ListedBootloader() {
    platform::DeviceRegistrySnapshot snapshot;
    if (FindServiceDevice("DEVOVA", kDriverInstance)) return Bootloader::Driver;
    if (FindServiceDevice("hidusb", kHidInstance)) return Bootloader::Hid;
    return Bootloader::None;
}

// The HID bootloader once open: its report lengths, then its answer.
void ContactHidBootloader(TProgHID& prog) {
    if (prog.caps.featureReportByteLength != TProgHID::kReportSize ||
        prog.caps.inputReportByteLength != TProgHID::kReportSize) {
        ThrowCommError("unexpected device capabilities\n");
    }
    prog.ContactBootloader();
}

}  // namespace

bool ConnectV24(int port, int delayMs) {
    if (port < 1 || port > platform::kMaxPortNumber) {
        LogInfo(&ProtocolLog, "Invalid COM port.\n");
        return false;
    }
    const char* name = FormatPortName(port);
    {
        TDSRComm text;
        if (!OpenCommandPort(text, name, kOneStopBit)) return false;
        LogInfo(&ProtocolLog, "Detecting V24 device:\n");

        char line[TLineReader::kMaxLength + 1] = "";
        const char* outcome = "No device found.\n";
        PauseMs(delayMs);
        text.FlushRX();
        SendLine(text, "\rx\r", 3);
        if (text.RXLine(line) && IsIdentification(line)) {
            LogInfo(&ProtocolLog, "Found ZYN reader.\n");
            LogInfo(&ProtocolLog, "Starting configuration mode: ");
            SendLine(text, "\r", 1);
            PauseMs(delayMs);
            SendConfigModeKeys(text, delayMs);
            outcome = "OK\n";
        } else {
            for (int i = 0; i < 3; ++i) {
                PauseMs(delayMs);
                SendLine(text, "\x80", 1);
            }
            for (int i = 0; i < 3; ++i) {
                PauseMs(delayMs);
                SendLine(text, "!", 1);
            }
            PauseMs(delayMs);
            SendLine(text, "\r", 1);
            PauseMs(delayMs);
            text.FlushRX();
            SendLine(text, "v\r", 2);
            line[0] = '\0';
            if (text.RXLine(line) && IsIdentification(line)) {
                LogInfo(&ProtocolLog, "Found ZYN reader.\n");
                LogInfo(&ProtocolLog, "Starting configuration mode: ");
                SendConfigModeKeys(text, delayMs);
                outcome = "OK\n";
            }
        }
        LogInfo(&ProtocolLog, "%s", outcome);
        text.Close();
    }

    auto* prog = new TProgV24;
    CurrentProg = prog;
    LogInfo(&ProtocolLog, "Connecting to device: ");
    bool refused = false;  // the port refused the programmer for lack of permission
    const bool connected = Guarded([&] {
        try {
            prog->Connect(name);
        } catch (const TCommError&) {
            refused = prog->OpenRefused();
            throw;
        }
    });
    if (!connected) {
        if (refused) LogAccessHint(name);
        return false;
    }
    LogInfo(&ProtocolLog, "OK\n");
    return true;
}

bool ConnectUSB(int delayMs) {
    if (ListedBootloader() == Bootloader::None && !DetectUSBDevice(delayMs)) return false;
    LogInfo(&ProtocolLog, "Searching for device in configuration mode: ");
    // The HID bootloader is listed as soon as usbhid binds, before its hidraw
    // node exists and before udev grants access to it: listed but not yet
    // openable counts as not found yet.
    bool hidSeen = false;
    for (int check = 0; check < kChecks; ++check) {
        const Bootloader listed = ListedBootloader();
        if (listed == Bootloader::Driver) {
            LogInfo(&ProtocolLog, "OK\n");
            auto* prog = new TProgUSB;
            CurrentProg = prog;
            LogInfo(&ProtocolLog, "Connecting to device: ");
            if (!Guarded([&] { prog->Connect(); })) return false;
            LogInfo(&ProtocolLog, "OK\n");
            return true;
        }
        if (listed == Bootloader::Hid) {
            hidSeen = true;
            auto* prog = new TProgHID;
            LogInfo(&prog->progress, "Connecting HID device\n");
            if (prog->Open(0x09D8, 0x0009, 0)) {
                LogInfo(&ProtocolLog, "OK\n");
                CurrentProg = prog;
                LogInfo(&ProtocolLog, "Connecting to device: ");
                if (!Guarded([&] { ContactHidBootloader(*prog); })) return false;
                LogInfo(&ProtocolLog, "OK\n");
                return true;
            }
            delete prog;
        }
        PauseMs(kCheckPauseMs);
    }
    if (!hidSeen) {
        LogInfo(&ProtocolLog, "No device found.\n");
        return false;
    }
    // Listed in the checks but never opened: a last try, as the search found it.
    LogInfo(&ProtocolLog, "OK\n");
    auto* prog = new TProgHID;
    CurrentProg = prog;
    LogInfo(&ProtocolLog, "Connecting to device: ");
    std::string denied;  // the node that refused for lack of permission
    const bool connected = Guarded([&] {
        LogInfo(&prog->progress, "Connecting HID device\n");
        if (!prog->Open(0x09D8, 0x0009, 0)) {
            denied = prog->deniedPath;
            ThrowCommError("Unable to open HID device");
        }
        ContactHidBootloader(*prog);
    });
    if (!connected) {
        LogAccessHint(denied);
        return false;
    }
    LogInfo(&ProtocolLog, "OK\n");
    return true;
}
