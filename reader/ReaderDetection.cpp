/*
 * Finds which supported reader is attached by USB, using the platform device registry.
 * FindServiceDevice walks the instance ids of one driver service, looking for a matching id
 * prefix. GetPortNumber reads a serial instance's port name. DetectUSBDevice tries the rows of
 * kRows in order and runs the starter of the first match. Both look-ups leave their result in the
 * shared EnumValueBuffer, so each call overwrites the previous result and a caller must copy it
 * before the next look-up.
 */
#include "reader/ReaderDetection.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "objlib/LogChannel.h"
#include "platform/DeviceRegistry.h"
#include "platform/PortNames.h"
#include "reader/ConfigModeStart.h"
#include "reader/PortName.h"

char EnumValueBuffer[kEnumValueSize];

namespace {

// The key paths of the registry held at most this many characters; a look-up
// whose path would not fit fails like any other.
constexpr size_t kKeyPathSize = 300;
// Only the lengths of these keys are used here, to reject look-ups whose full key path would reach
// kKeyPathSize.
const char kServicesKey[] = "SYSTEM\\CurrentControlSet\\Services\\";
const char kEnumKey[] = "SYSTEM\\CurrentControlSet\\Enum\\";

// Copies value into EnumValueBuffer; false when it does not fit.
bool Store(const std::string& value) {
    // The value plus its NUL must fit, so at most 299 characters are kept; a longer value ends the
    // look-up as a failure.
    if (value.size() >= sizeof EnumValueBuffer) return false;
    std::memcpy(EnumValueBuffer, value.c_str(), value.size() + 1);
    return true;
}

// How a matched row continues: Serial finds the row's COM port first, the next four run a
// dedicated starter, and Refused only reports that the device cannot be configured.
enum class Starter { Serial, Keyboard, SF, RD, JM, Refused };

struct DetectionRow {
    const char* service;
    const char* prefix;
    const char* otherPrefix;  // tried when prefix finds nothing, or null
    const char* found;        // the message; serial rows: the converter's name in "Found virtual port %s (%s)\n"
    const char* noPort;       // serial rows: the message when the port is unknown
    Starter starter;
};

// Order matters: DetectUSBDevice acts on the first row whose device is present, so an earlier row
// wins when several devices are attached.
const DetectionRow kRows[] = {
    {"usbser", "USB\\VID_09D8&PID_0320\\", nullptr, "CDC",
     "Found CDC device, but unable to detect COM port.\n", Starter::Serial},
    {"kbdhid", "HID\\VID_09D8&PID_0310\\", "HID\\VID_09D8&PID_0311\\", "Found USB HID keyboard emulator.\n", nullptr,
     Starter::Keyboard},
    {"hidusb", "USB\\VID_09D8&PID_0206\\", nullptr, "Found USB HID SF device.\n", nullptr, Starter::SF},
    {"hidusb", "USB\\VID_09D8&PID_0324\\", nullptr, "Found USB HID RD device.\n", nullptr, Starter::RD},
    {"hidusb", "USB\\VID_19E5&PID_0002\\", nullptr, "Found USB HID JM device.\n", nullptr, Starter::JM},
    {"silabser", "USB\\VID_09D8&PID_0323\\", nullptr, "CP2102e",
     "Found CP2102 device, but unable to detect COM port.\n", Starter::Serial},
    {"silabser", "USB\\VID_10C4&PID_EA60\\", nullptr, "CP2102",
     "Found CP2102 device, but unable to detect COM port.\n", Starter::Serial},
    {"FTSER2K", "FTDIBUS\\VID_0403+PID_6001+", nullptr, "FTDI",
     "Found FTDI device, but unable to detect COM port.\n", Starter::Serial},
    {"FTSER2K", "FTDIBUS\\VID_18D9+PID_01A0+", nullptr, "Kaba",
     "Found FTDI device, but unable to detect COM port.\n", Starter::Serial},
    {"hidusb", "USB\\VID_09D8&PID_0210\\", nullptr,
     "Found USB HID/RS232 converter. It is not\n", nullptr, Starter::Refused},
};

}  // namespace

const char* FindServiceDevice(const char* service, const char* idPrefix) {
    if (!service || !idPrefix) return nullptr;
    // The services key, the service and "\\Enum" together must stay under 300 characters, or
    // nothing is searched.
    if (std::strlen(kServicesKey) + std::strlen(service) + std::strlen("\\Enum") >= kKeyPathSize) return nullptr;
    platform::DeviceRegistry& registry = platform::CurrentDeviceRegistry();
    const size_t prefixLength = std::strlen(idPrefix);
    // Indexes run 0, 1, ... until ServiceInstance fails or a value is too long to store; either
    // case ends the search with null, even if later instances would match.
    for (int i = 0;; ++i) {
        std::string value;
        if (!registry.ServiceInstance(service, i, value) || !Store(value)) return nullptr;
        // Only the first prefixLength characters are compared, without regard to case, so any
        // instance id that starts with the prefix matches.
        if (::strncasecmp(EnumValueBuffer, idPrefix, prefixLength) == 0) return EnumValueBuffer;
    }
}

int GetPortNumber(const char* instanceId) {
    if (!instanceId) return 0;
    // The id may lie in EnumValueBuffer, which the look-up overwrites.
    const std::string id(instanceId);
    if (std::strlen(kEnumKey) + id.size() + std::strlen("\\Device Parameters") >= kKeyPathSize) return 0;
    std::string value;
    if (!platform::CurrentDeviceRegistry().PortName(id.c_str(), value) || !Store(value)) return 0;
    // Needs at least one character after the first three: "COM12" gives atoi("12") = 12, while a
    // number outside 1..256, such as 0 or 300, gives 0.
    if (std::strlen(EnumValueBuffer) < 4) return 0;
    const int n = std::atoi(EnumValueBuffer + 3);
    return n >= 1 && n <= platform::kMaxPortNumber ? n : 0;
}

bool DetectUSBDevice(int delayMs) {
    LogInfo(&ProtocolLog, "Detecting USB device:\n");
    for (const DetectionRow& row : kRows) {
        const char* instance = FindServiceDevice(row.service, row.prefix);
        // otherPrefix is tried only when the first prefix finds nothing, for a row with two id
        // variants.
        if (!instance && row.otherPrefix) instance = FindServiceDevice(row.service, row.otherPrefix);
        if (!instance) continue;
        switch (row.starter) {
            case Starter::Serial: {
                const int n = GetPortNumber(instance);
                // A serial row whose port cannot be found ends detection with false rather than
                // trying later rows.
                if (n < 1 || n > platform::kMaxPortNumber) {
                    LogInfo(&ProtocolLog, "%s", row.noPort);
                    return false;
                }
                const char* port = FormatPortName(n);
                LogInfo(&ProtocolLog, "Found virtual port %s (%s)\n", port, row.found);
                // The starter's own outcome is not checked; true only means that a configurable
                // kind was found.
                StartConfigModeSerial(port, delayMs);
                return true;
            }
            case Starter::Keyboard:
                LogInfo(&ProtocolLog, "%s", row.found);
                StartConfigModeKeyboard(delayMs);
                return true;
            case Starter::SF:
                LogInfo(&ProtocolLog, "%s", row.found);
                StartConfigModeSF(delayMs);
                return true;
            case Starter::RD:
                LogInfo(&ProtocolLog, "%s", row.found);
                StartConfigModeRD();
                return true;
            case Starter::JM:
                LogInfo(&ProtocolLog, "%s", row.found);
                StartConfigModeJM();
                return true;
            // Logged as two lines that form one sentence; false because this kind cannot be
            // configured.
            case Starter::Refused:
                LogInfo(&ProtocolLog, "%s", row.found);
                LogInfo(&ProtocolLog, "possible to configure this type of device.\n");
                return false;
        }
    }
    // Reached only when no row matched.
    LogInfo(&ProtocolLog, "No device found.\n");
    return false;
}
