// The reader bootloader's own USB driver: devices named "\\.\DEVOVA<n>"
// (n from 0 to 9) that take requests and give answers through one control
// call. Linux has no such driver, so the native side finds no device; tests
// install a provider that stands in for it.
#pragma once

#include <memory>

namespace platform {

class UsbDriverDevice {
public:
    virtual ~UsbDriverDevice() = default;
    // One control call: code, the input buffer (the header), and the second
    // buffer, which carries the frame in either direction. returned is the
    // count that the driver reports. False when the call fails.
    virtual bool Control(unsigned code, const unsigned char* in, int inLength, unsigned char* buffer, int length,
                         int& returned) = 0;
};

class UsbDriverProvider {
public:
    virtual ~UsbDriverProvider() = default;
    // Opens the device of that name; null when there is none.
    virtual std::unique_ptr<UsbDriverDevice> Open(const char* name) = 0;
};

// Installs provider (null: none); returns the previous one.
UsbDriverProvider* SetUsbDriverProvider(UsbDriverProvider* provider);

// The device of that name from the installed provider; without one, null.
std::unique_ptr<UsbDriverDevice> OpenUsbDriverDevice(const char* name);

class ScopedUsbDriverProvider {
public:
    explicit ScopedUsbDriverProvider(UsbDriverProvider& provider) : previous_(SetUsbDriverProvider(&provider)) {}
    ~ScopedUsbDriverProvider() { SetUsbDriverProvider(previous_); }
    ScopedUsbDriverProvider(const ScopedUsbDriverProvider&) = delete;
    ScopedUsbDriverProvider& operator=(const ScopedUsbDriverProvider&) = delete;

private:
    UsbDriverProvider* previous_;
};

}  // namespace platform
