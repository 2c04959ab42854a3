/*
 * Builds the registry's entries by walking USB devices under root_ and reading each device's ids
 * and serial. Each interface's bound driver is mapped to a service through kServices, with the
 * interface's tty node attached. Look-ups go through Entries, which rescans each time unless a
 * hold is active; then the hold's first scan serves until the last Release.
 */
#include "platform/SysfsDeviceRegistry.h"

#include <strings.h>

#include <cctype>
#include <cstdio>

#include "platform/PortNames.h"
#include "platform/Sysfs.h"

namespace platform {

namespace {

struct ServiceOfDriver {
    const char* driver;
    const char* service;
};

const ServiceOfDriver kServices[] = {
    {"cdc_acm", "usbser"},
    {"usbhid", "hidusb"},
    {"cp210x", "silabser"},
    {"ftdi_sio", "FTSER2K"},
};

constexpr unsigned kBootloaderVendor = 0x09D8;
constexpr unsigned kBootloaderProduct = 0x0008;

// A serial number fit to stand in an instance id.
bool UsableSerial(const std::string& serial) {
    // Backslash is refused because it separates the parts of an instance id; spaces and control
    // characters are refused too.
    if (serial.empty() || serial.size() > 100) return false;
    for (unsigned char c : serial) {
        if (!std::isgraph(c) || c == '\\') return false;
    }
    return true;
}

std::string TtyNodeOf(const std::string& interfaceDir) {
    // Looks first inside the interface's tty folder, then for an entry starting with tty directly
    // under the interface. The first in natural order wins, and "" means neither has one.
    const auto classTty = ListSysfsDir(interfaceDir + "/tty", "tty");
    if (!classTty.empty()) return "/dev/" + classTty.front();
    for (const std::string& name : ListSysfsDir(interfaceDir, "tty")) {
        if (name != "tty") return "/dev/" + name;
    }
    return std::string();
}

bool HasLedInput(const std::string& interfaceDir) {
    // Every entry of the interface is tried as a HID child. An input device whose led capability
    // parses to non-zero counts.
    for (const std::string& hid : ListSysfsDir(interfaceDir)) {
        for (const std::string& input : ListSysfsDir(interfaceDir + "/" + hid + "/input", "input")) {
            unsigned leds = 0;
            if (ReadSysfsHex(interfaceDir + "/" + hid + "/input/" + input + "/capabilities/led", leds) && leds != 0) {
                return true;
            }
        }
    }
    return false;
}

bool IsKeyboardInterface(const std::string& interfaceDir) {
    unsigned cls = 0, protocol = 0;
    // Class 0x03 with protocol 0x01 is the boot keyboard; failing that, LEDs decide.
    if (ReadSysfsHex(interfaceDir + "/bInterfaceClass", cls) && cls == 0x03 &&
        ReadSysfsHex(interfaceDir + "/bInterfaceProtocol", protocol) && protocol == 0x01) {
        return true;
    }
    return HasLedInput(interfaceDir);
}

}  // namespace

std::vector<SysfsDeviceRegistry::Entry> SysfsDeviceRegistry::Scan() const {
    std::vector<Entry> entries;
    const std::string devices = root_ + "/bus/usb/devices";
    for (const std::string& device : ListSysfsDir(devices)) {
        // Interfaces are handled below, under their device.
        if (device.find(':') != std::string::npos) continue;  // an interface
        const std::string dir = devices + "/" + device;
        unsigned vendor = 0, product = 0;
        if (!ReadSysfsHex(dir + "/idVendor", vendor) || !ReadSysfsHex(dir + "/idProduct", product)) continue;
        std::string serial;
        ReadSysfsText(dir + "/serial", serial);
        // An unusable serial is replaced by the device's sysfs name.
        const std::string tail = UsableSerial(serial) ? serial : device;
        char ids[64];
        // Masking keeps four hex digits: vendor 0x1234, product 0x56 and serial ABC give
        // USB\VID_1234&PID_0056\ABC.
        std::snprintf(ids, sizeof ids, "VID_%04X&PID_%04X\\", vendor & 0xFFFF, product & 0xFFFF);
        const std::string usbId = std::string("USB\\") + ids + tail;

        // One entry per service and instance: the interfaces of a device
        // merge, and a tty under any of them (cdc_acm hangs it under the
        // control interface, which may come second) is kept.
        auto add = [&](const char* service, const std::string& id, const std::string& tty) {
            for (Entry& e : entries) {
                if (e.service != service || e.instanceId != id) continue;
                if (e.ttyNode.empty()) e.ttyNode = tty;
                return;
            }
            entries.push_back({service, id, tty});
        };
        // The bootloader device gets its entry from its ids alone, with no tty.
        if (vendor == kBootloaderVendor && product == kBootloaderProduct) add("DEVOVA", usbId, "");

        for (const std::string& interface : ListSysfsDir(dir, device + ":")) {
            const std::string interfaceDir = dir + "/" + interface;
            const std::string driver = SysfsLinkName(interfaceDir + "/driver");
            for (const auto& map : kServices) {
                if (driver != map.driver) continue;
                const std::string tty = TtyNodeOf(interfaceDir);
                if (std::string(map.service) == "FTSER2K") {
                    // The same device gives FTDIBUS\VID_1234+PID_0056+ABCA\0000 here.
                    std::snprintf(ids, sizeof ids, "FTDIBUS\\VID_%04X+PID_%04X+", vendor & 0xFFFF, product & 0xFFFF);
                    add(map.service, ids + tail + "A\\0000", tty);
                } else {
                    add(map.service, usbId, tty);
                }
                if (driver == "usbhid" && IsKeyboardInterface(interfaceDir)) {
                    // substr(4) drops "USB\", giving HID\VID_1234&PID_0056\ABC.
                    add("kbdhid", "HID\\" + usbId.substr(4), "");
                }
            }
        }
    }
    return entries;
}

const std::vector<SysfsDeviceRegistry::Entry>& SysfsDeviceRegistry::Entries() {
    if (!scanHeld_) {
        entries_ = Scan();
        // Only a scan made while held is kept; otherwise the next look-up scans again.
        scanHeld_ = holds_ > 0;
    }
    return entries_;
}

void SysfsDeviceRegistry::Release() {
    // An unbalanced Release does nothing. The last Release makes the next look-up rescan.
    if (holds_ > 0 && --holds_ == 0) scanHeld_ = false;
}

bool SysfsDeviceRegistry::ServiceInstance(const char* service, int index, std::string& instanceId) {
    if (!service || index < 0) return false;
    int i = 0;
    for (const Entry& entry : Entries()) {
        if (entry.service != service) continue;
        // index counts only entries of that service, in scan order, so 0 is the first.
        if (i++ == index) {
            instanceId = entry.instanceId;
            return true;
        }
    }
    return false;
}

bool SysfsDeviceRegistry::PortName(const char* instanceId, std::string& portName) {
    if (!instanceId) return false;
    for (const Entry& entry : Entries()) {
        // Instance ids match case-insensitively, and entries without a tty are passed over.
        if (entry.ttyNode.empty() || ::strcasecmp(entry.instanceId.c_str(), instanceId) != 0) continue;
        const int n = PortNumberOfDevice(entry.ttyNode);
        // The first matching entry decides: a tty with no COM number ends the search with false.
        if (n == 0) return false;
        portName = "COM" + std::to_string(n);
        return true;
    }
    return false;
}

}  // namespace platform
