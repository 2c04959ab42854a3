// The simulated USB bus: readers of every kind, plus scripted HID
// interfaces and raw registry values for the edge cases of detection. It
// stands in for every platform backend that the USB side of the reader link
// uses: the device registry, HID, the bootloader's USB driver, keyboard LEDs
// and the serial ports of the virtual-COM-port kinds. SimUsbInstall puts it
// in place for its lifetime.
//
// Registry: a reader in normal operation shows its kind's instance (a
// keyboard both under "kbdhid" as HID\... and under "hidusb" as USB\...); in
// its bootloader it shows under "hidusb" (09D8:0009) or "DEVOVA" (09D8:0008);
// while it starts, nothing. HID paths are "sim-hid/<serial>" ("...\kbd" for a
// keyboard's collection, which opens only without that ending) and
// "sim-hid/<serial>/boot"; scripted interfaces come first.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/DeviceRegistry.h"
#include "platform/HidDevice.h"
#include "platform/KeyboardLeds.h"
#include "platform/SerialPort.h"
#include "platform/UsbDriver.h"
#include "tests/sim/SimHidFront.h"
#include "tests/sim/SimUsbReader.h"

// A registry value set by hand. When any exists for a service, that
// service's values come from these alone, so gaps can be made.
struct SimRegistryValue {
    std::string service;
    int index;
    std::string instanceId;
    std::string portName;  // "" for no "PortName"
};

struct SimHidOpen {
    std::string path;
    unsigned access;
};

class SimUsbBus : public platform::DeviceRegistry,
                  public platform::HidBackend,
                  public platform::UsbDriverProvider,
                  public platform::KeyboardLedProvider,
                  public platform::SerialPortProvider {
public:
    SimUsbBus() = default;
    SimUsbBus(const SimUsbBus&) = delete;
    SimUsbBus& operator=(const SimUsbBus&) = delete;

    // A new reader in normal operation, last on the bus.
    SimUsbReader& Add(SimUsbKind kind);
    std::vector<std::unique_ptr<SimUsbReader>> readers;
    std::vector<SimRegistryValue> registry;
    std::vector<SimHidEntry> hidEntries;

    // What the tool did.
    std::vector<SimHidOpen> hidOpens;
    int liveHidHandles = 0;
    std::vector<std::string> driverOpens;
    int registryLookups = 0;
    bool failInterfaceList = false;
    // Every keyboard LED open is refused for lack of permission on this node ("" none).
    std::string deniedLedNode;

    // platform::DeviceRegistry
    bool ServiceInstance(const char* service, int index, std::string& instanceId) override;
    bool PortName(const char* instanceId, std::string& portName) override;
    // platform::HidBackend
    bool Interfaces(std::vector<std::string>& paths) override;
    std::unique_ptr<platform::HidHandle> Open(const char* path, unsigned access) override;
    // platform::UsbDriverProvider
    std::unique_ptr<platform::UsbDriverDevice> Open(const char* name) override;
    // platform::KeyboardLedProvider
    std::unique_ptr<platform::KeyboardLeds> Open(unsigned vendorId, unsigned productId) override;
    std::string LastDeniedNode() const override { return deniedLedNode; }
    // platform::SerialPortProvider
    std::unique_ptr<platform::SerialPort> Create(const char* path) override;

    static std::string NormalHidPath(const SimUsbReader& reader);
    static std::string BootHidPath(const SimUsbReader& reader);
};

class SimUsbInstall {
public:
    explicit SimUsbInstall(SimUsbBus& bus)
        : registry_(bus), hid_(bus), driver_(bus), leds_(bus), serial_(bus) {}

private:
    platform::ScopedDeviceRegistry registry_;
    platform::ScopedHidBackend hid_;
    platform::ScopedUsbDriverProvider driver_;
    platform::ScopedKeyboardLedProvider leds_;
    platform::ScopedSerialPortProvider serial_;
};
