// The serial port on a Linux tty device node: raw termios, poll() for every
// wait, an exclusive open (TIOCEXCL and flock) and the line-error counters
// of TIOCGICOUNT where the driver keeps them.
#pragma once

#include "platform/SerialPort.h"

namespace platform {

class TermiosSerialPort : public SerialPort {
public:
    TermiosSerialPort() = default;
    ~TermiosSerialPort() override;
    TermiosSerialPort(const TermiosSerialPort&) = delete;
    TermiosSerialPort& operator=(const TermiosSerialPort&) = delete;

    bool Open(const char* path, const SerialSettings& settings) override;
    void Close() override;
    bool IsOpen() const override { return fd_ >= 0; }
    int Read(unsigned char* buffer, int max, int timeoutMs) override;
    int Write(const unsigned char* data, int length) override;
    int Available() override;
    void Purge(bool receive, bool transmit) override;
    unsigned TakeLineErrors() override;
    int LastError() const override { return lastError_; }

    // A write that makes no progress for this long gives up.
    static constexpr int kWriteStallMs = 2000;

private:
    struct Counters {
        int frame = 0, overrun = 0, parity = 0, brk = 0, bufferOverrun = 0;
    };
    bool ReadCounters(Counters& counters);
    void Fail(int error);

    int fd_ = -1;
    int lastError_ = 0;
    bool countersKnown_ = false;
    Counters counters_;
};

// The termios speed code of a baud rate; false when the rate has none.
bool BaudToSpeed(int baud, unsigned& speed);

}  // namespace platform
