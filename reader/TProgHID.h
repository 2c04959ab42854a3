// The bootloader programmer on a HID device: every request and answer
// travels in a 135-byte feature report [report id 0, length n, n frame bytes,
// zero]. A 0 byte is appended to every answer, as the V24 transport ends its
// replies with the checksum byte.
#pragma once

#include "reader/THIDDevice.h"
#include "reader/TProg.h"

class TProgHID : public TProg, private THIDDevice {
public:
    static constexpr int kReportSize = 135;
    static constexpr int kMaxPayload = 133;

    unsigned char report[kReportSize] = {};

    // What ConnectUSB needs of the device part.
    using THIDDevice::caps;
    using THIDDevice::connected;
    using THIDDevice::deniedPath;
    using THIDDevice::Open;

    TProgHID() = default;
    ~TProgHID() override = default;

    // "not connected\n" without a device, "communication failed\n" when the
    // report is refused or the request does not fit it.
    void Send(TByteList request) override;
    // "communication failed\n" when the report can't be read or its length
    // byte is not from 1 to 133.
    TByteList Receive() override;
};
