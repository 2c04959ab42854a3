// A small fake sysfs tree (and /dev beside it) in a temporary directory, for
// the Linux backends of device detection, hidraw and the keyboard LEDs. Only
// the files those backends read are made; device nodes are plain files, so
// what a backend writes to them can be read back.
#pragma once

#include <string>
#include <vector>

class SimSysfs {
public:
    SimSysfs();   // a fresh directory
    ~SimSysfs();  // removed with everything in it
    SimSysfs(const SimSysfs&) = delete;
    SimSysfs& operator=(const SimSysfs&) = delete;

    const std::string& Root() const { return root_; }   // stands for /sys
    const std::string& Dev() const { return dev_; }     // stands for /dev
    const std::string& Ports() const { return ports_; } // an empty port-override directory

    // A USB device <bus>/bus/usb/devices/<name> with its ids and serial ("" none).
    void AddUsbDevice(const std::string& name, unsigned vendorId, unsigned productId, const std::string& serial = "");
    // Its interface <name>:1.<number>, bound to driver ("" none), with the
    // interface class and protocol; tty names a tty node below it, in the
    // class form (tty/ttyACM0) or the usb-serial form (ttyUSB0).
    void AddInterface(const std::string& device, int number, const std::string& driver, unsigned interfaceClass,
                      unsigned protocol, const std::string& tty = "", bool ttyClassForm = true);
    // An input device below the interface with these LED capability bits.
    void AddInterfaceInput(const std::string& device, int number, unsigned leds);
    // <sys>/class/hidraw/hidraw<n> with its report descriptor, and <dev>/hidraw<n>.
    void AddHidraw(int n, const std::vector<unsigned char>& descriptor);
    // The ids of hidraw<n> as its device's uevent lists them (HID_ID=...).
    void SetHidrawIds(int n, unsigned vendorId, unsigned productId);
    void RemoveFile(const std::string& path);
    // <sys>/class/input/event<n> with ids and LED bits, and <dev>/input/event<n>.
    void AddInputEvent(int n, unsigned vendorId, unsigned productId, unsigned leds);

    void WriteFile(const std::string& path, const std::string& content);
    std::vector<unsigned char> ReadFile(const std::string& path) const;

private:
    std::string InterfaceDir(const std::string& device, int number) const;

    std::string root_;
    std::string dev_;
    std::string ports_;
    std::string top_;
};
