// The bootloader programmer on the bootloader's own USB driver: a device
// "\\.\DEVOVA<n>" (n from 0 to 9) takes each request and gives each answer
// through one control call. The driver delivers whole frames; a 0 byte is
// appended to every answer, as the V24 transport ends its replies with the
// checksum byte.
#pragma once

#include <memory>

#include "platform/UsbDriver.h"
#include "reader/TProg.h"

class TProgUSB : public TProg {
public:
    static constexpr unsigned kControlCode = 0x220059;
    static constexpr int kHeaderSize = 10;
    static constexpr int kMaxAnswer = 150;
    static constexpr int kMaxRequest = 133;
    static constexpr int kPasses = 10;
    static constexpr int kPassPauseMs = 500;

    std::unique_ptr<platform::UsbDriverDevice> driver;  // null: closed

    TProgUSB() = default;
    ~TProgUSB() override = default;

    // Looks for a driver device (10 passes over the numbers 0 to 9, 500 ms
    // before each pass) and contacts the bootloader; returns the device
    // type. TCommError "USB device not found" when none appears.
    int Connect();

    // A failed call closes the driver: every later call fails at once.
    void Send(TByteList request) override;
    TByteList Receive() override;

private:
    // One control call with the header of direction; throws and closes on failure.
    int Call(int direction, unsigned char* buffer, int length);
};
