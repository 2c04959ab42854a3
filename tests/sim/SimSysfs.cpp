/*
 * Builds a throwaway directory tree that imitates sysfs and /dev, so the Linux backends can be
 * pointed at it instead of the real system. The constructor makes a unique top directory with sys,
 * dev and ports below it, and the destructor deletes the whole tree. Every Add and Set method
 * writes ordinary files through WriteFile, which first creates any missing parent directories, so
 * devices and interfaces can be added in any order. Device nodes are empty files, so ReadFile can
 * later show what a backend wrote to them.
 */
#include "tests/sim/SimSysfs.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

// Formats the low 16 bits as four lowercase hex digits: 0x10C4 gives "10c4", and 0x12345 is cut to
// "2345".
std::string Hex4(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value & 0xFFFF);
    return text;
}

}  // namespace

SimSysfs::SimSysfs() {
    std::string pattern = (fs::temp_directory_path() / "zyn_sysfs_XXXXXX").string();
    // mkdtemp replaces the XXXXXX inside the buffer itself, so on success pattern already holds
    // the unique name.
    if (::mkdtemp(pattern.data())) top_ = pattern;
    root_ = top_ + "/sys";
    dev_ = top_ + "/dev";
    ports_ = top_ + "/ports";
    fs::create_directories(root_ + "/bus/usb/devices");
    fs::create_directories(dev_ + "/input");
    fs::create_directories(ports_);
}

SimSysfs::~SimSysfs() {
    std::error_code ec;
    // Uses the error_code overload so a failed removal cannot throw out of the destructor.
    if (!top_.empty()) fs::remove_all(top_, ec);
}

void SimSysfs::WriteFile(const std::string& path, const std::string& content) {
    // Creating the parents here lets callers write deep paths such as a hidraw report_descriptor
    // without preparing directories.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<unsigned char> SimSysfs::ReadFile(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string SimSysfs::InterfaceDir(const std::string& device, int number) const {
    // Example: device "1-2" and number 0 give <sys>/bus/usb/devices/1-2/1-2:1.0.
    return root_ + "/bus/usb/devices/" + device + "/" + device + ":1." + std::to_string(number);
}

void SimSysfs::AddUsbDevice(const std::string& name, unsigned vendorId, unsigned productId, const std::string& serial) {
    const std::string dir = root_ + "/bus/usb/devices/" + name;
    WriteFile(dir + "/idVendor", Hex4(vendorId) + "\n");
    WriteFile(dir + "/idProduct", Hex4(productId) + "\n");
    if (!serial.empty()) WriteFile(dir + "/serial", serial + "\n");
}

void SimSysfs::AddInterface(const std::string& device, int number, const std::string& driver, unsigned interfaceClass,
                            unsigned protocol, const std::string& tty, bool ttyClassForm) {
    const std::string dir = InterfaceDir(device, number);
    char text[8];
    // Class and protocol are masked to one byte and written as two lowercase hex digits, so 3
    // becomes "03".
    std::snprintf(text, sizeof text, "%02x\n", interfaceClass & 0xFF);
    WriteFile(dir + "/bInterfaceClass", text);
    std::snprintf(text, sizeof text, "%02x\n", protocol & 0xFF);
    WriteFile(dir + "/bInterfaceProtocol", text);
    if (!driver.empty()) {
        std::error_code ec;
        // The link is relative and its target need not exist; only its last component, the driver
        // name, matters. Failures, such as an existing link, are swallowed through ec.
        fs::create_symlink("../../../../bus/usb/drivers/" + driver, dir + "/driver", ec);
    }
    if (!tty.empty()) {
        // Class form gives <interface>/tty/ttyACM0; the usb-serial form gives
        // <interface>/ttyUSB0/tty/ttyUSB0.
        fs::create_directories(ttyClassForm ? dir + "/tty/" + tty : dir + "/" + tty + "/tty/" + tty);
    }
}

void SimSysfs::AddInterfaceInput(const std::string& device, int number, unsigned leds) {
    char text[16];
    std::snprintf(text, sizeof text, "%x\n", leds);
    // LED bits are written in unpadded lowercase hex, so leds 5 becomes "5\n".
    WriteFile(InterfaceDir(device, number) + "/0003:09D8:0310.0001/input/input7/capabilities/led", text);
}

void SimSysfs::AddHidraw(int n, const std::vector<unsigned char>& descriptor) {
    const std::string name = "hidraw" + std::to_string(n);
    WriteFile(root_ + "/class/hidraw/" + name + "/device/report_descriptor",
              std::string(descriptor.begin(), descriptor.end()));
    // An empty file stands for the device node, so the node exists for opening.
    WriteFile(dev_ + "/" + name, "");
}

void SimSysfs::AddInputEvent(int n, unsigned vendorId, unsigned productId, unsigned leds) {
    const std::string device = root_ + "/class/input/event" + std::to_string(n) + "/device";
    WriteFile(device + "/id/vendor", Hex4(vendorId) + "\n");
    WriteFile(device + "/id/product", Hex4(productId) + "\n");
    char text[16];
    std::snprintf(text, sizeof text, "%x\n", leds);
    WriteFile(device + "/capabilities/led", text);
    WriteFile(dev_ + "/input/event" + std::to_string(n), "");
}

void SimSysfs::SetHidrawIds(int n, unsigned vendorId, unsigned productId) {
    char text[96];
    // Ids are masked to 16 bits and printed as eight uppercase hex digits, so 0x1234 appears as
    // 00001234.
    std::snprintf(text, sizeof text, "DRIVER=hid-generic\nHID_ID=0003:%08X:%08X\nHID_NAME=ZYN\n", vendorId & 0xFFFF,
                  productId & 0xFFFF);
    WriteFile(root_ + "/class/hidraw/hidraw" + std::to_string(n) + "/device/uevent", text);
}

void SimSysfs::RemoveFile(const std::string& path) {
    std::error_code ec;
    // A missing file is ignored, since the error goes to ec.
    fs::remove(path, ec);
}
