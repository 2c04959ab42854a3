// The device registry from sysfs: the USB devices under
// <root>/bus/usb/devices with their idVendor, idProduct and serial, the
// drivers bound to their interfaces and the tty nodes of those interfaces.
//
// Services and what serves them on Linux:
//   "usbser"   interfaces bound to cdc_acm     USB\VID_vvvv&PID_pppp\<serial>
//   "hidusb"   interfaces bound to usbhid      USB\VID_vvvv&PID_pppp\<serial>
//   "kbdhid"   usbhid keyboard interfaces      HID\VID_vvvv&PID_pppp\<serial>
//   "silabser" interfaces bound to cp210x      USB\VID_vvvv&PID_pppp\<serial>
//   "FTSER2K"  interfaces bound to ftdi_sio    FTDIBUS\VID_vvvv+PID_pppp+<serial>A\0000
//   "DEVOVA"   the bootloader's USB device 09D8:0008 (Linux has no driver for it)
// <serial> is the device's serial number, or its sysfs name when it has none.
// A keyboard interface is one with the boot keyboard protocol or an input
// device with LEDs. Devices are listed in the natural order of their sysfs
// names, each once per service, its interfaces merged. The port name of a
// serial instance is "COM" and the number under which its tty node is
// reached (PortNumberOfDevice). Each look-up scans sysfs, except while the
// registry is held: then one scan serves them all.
#pragma once

#include <string>
#include <vector>

#include "platform/DeviceRegistry.h"

namespace platform {

class SysfsDeviceRegistry : public DeviceRegistry {
public:
    explicit SysfsDeviceRegistry(std::string root = "/sys") : root_(std::move(root)) {}

    bool ServiceInstance(const char* service, int index, std::string& instanceId) override;
    bool PortName(const char* instanceId, std::string& portName) override;
    void Hold() override { ++holds_; }
    void Release() override;

    struct Entry {
        std::string service;
        std::string instanceId;
        std::string ttyNode;  // "/dev/ttyACM0", or "" for none
    };
    // Every service entry of the present devices, in order.
    virtual std::vector<Entry> Scan() const;

private:
    // The entries for a look-up: a new scan, or the held one.
    const std::vector<Entry>& Entries();

    std::string root_;
    int holds_ = 0;
    bool scanHeld_ = false;  // entries_ is the scan of the current hold
    std::vector<Entry> entries_;
};

}  // namespace platform
