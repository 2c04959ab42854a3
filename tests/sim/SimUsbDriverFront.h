// The front of the bootloader's USB driver on the simulated bus: a device
// "\\.\DEVOVA<n>" while a reader's bootloader is attached through the driver
// with that number. A call with direction 0 hands the buffer's bytes to the
// bootloader as one request; direction 1 fills it with the answer.
#pragma once

#include "platform/UsbDriver.h"
#include "tests/sim/SimUsbReader.h"

class SimUsbDriverDevice : public platform::UsbDriverDevice {
public:
    explicit SimUsbDriverDevice(SimUsbReader& reader) : reader_(reader) {}
    bool Control(unsigned code, const unsigned char* in, int inLength, unsigned char* buffer, int length,
                 int& returned) override;

private:
    SimUsbReader& reader_;
};

// The device number in a driver device name, or -1 when the name is no such name.
int SimDriverDeviceNumber(const char* name);
