// The bootloader's serial port: 115200 baud, 8 data bits, no parity, one
// stop bit, no flow control, DTR low and RTS raised. It reads single bytes
// with a time-out chosen per byte and reports line errors on CommErrorLog.
#pragma once

#include <memory>

#include "objlib/LogChannel.h"
#include "platform/SerialPort.h"

class TComm {
public:
    std::unique_ptr<platform::SerialPort> handle;  // null until the first Open
    int open = 0;

    TComm() = default;
    TComm(const TComm&) = delete;
    TComm& operator=(const TComm&) = delete;
    ~TComm();

    // Opens name (a device node), sets the line up, waits 300 ms and purges
    // both queues; 1 on success, else 0.
    int Open(const char* name);
    // After an Open that failed: whether the node refused for lack of permission.
    bool OpenRefused() const;
    // 1 with a byte in out, 0 when none came within totalTimeoutMs (the
    // interval time-out only matters between bytes of a longer read).
    int ReadByte(unsigned char* out, int totalTimeoutMs, int intervalTimeoutMs);
    void CheckLineErrors();
};

// One line per set flag of a line-error report, in a fixed order, each text
// followed by suffix, at error level.
void LogLineErrors(TLogChannel* channel, unsigned errors, const char* suffix);
