// A serial line as the reader link needs it: open with fixed line settings,
// read with a time-out, write, purge, count waiting bytes and report line
// errors. The termios backend serves device nodes; a test can install a
// provider that hands out ports of its own (a simulated reader) by path.
#pragma once

#include <memory>

namespace platform {

struct SerialSettings {
    int baud = 115200;
    int stopBits = 1;   // 1 or 2; always 8 data bits, no parity, no flow control
    bool rts = true;    // RTS raised once the line is set up
    bool dtr = false;   // DTR left low
};

// Line errors, as flags; a port reports those that occurred since its last report.
enum SerialLineError : unsigned {
    kLineRxOverflow = 0x0001,
    kLineOverrun = 0x0002,
    kLineParity = 0x0004,
    kLineFrame = 0x0008,
    kLineBreak = 0x0010,
};

class SerialPort {
public:
    virtual ~SerialPort() = default;

    // Opens path exclusively and sets the line up; false (and closed) on any failure.
    virtual bool Open(const char* path, const SerialSettings& settings) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Waits up to timeoutMs for input, then reads what is there, at most max
    // bytes. Returns the count read; 0 means no byte (time-out, error,
    // hang-up, end of file, closed port), never a negative count. A dead line
    // returns 0 at once.
    virtual int Read(unsigned char* buffer, int max, int timeoutMs) = 0;
    // Writes all length bytes, looping over partial writes; returns the count
    // written, or -1 when nothing could be written.
    virtual int Write(const unsigned char* data, int length) = 0;
    // Bytes waiting in the receive queue.
    virtual int Available() = 0;
    // Discards what waits in the receive and/or the transmit queue.
    virtual void Purge(bool receive, bool transmit) = 0;
    // The SerialLineError flags of the errors since the last call.
    virtual unsigned TakeLineErrors() = 0;
    // The errno of the last failed call, 0 after a time-out or success.
    virtual int LastError() const = 0;
};

// Hands out ports for paths it knows; null leaves the path to the termios backend.
class SerialPortProvider {
public:
    virtual ~SerialPortProvider() = default;
    virtual std::unique_ptr<SerialPort> Create(const char* path) = 0;
};

// Installs provider (null removes it); returns the previous one.
SerialPortProvider* SetSerialPortProvider(SerialPortProvider* provider);

// A new, closed port for path: the installed provider's, else a termios port.
std::unique_ptr<SerialPort> CreateSerialPort(const char* path);

class ScopedSerialPortProvider {
public:
    explicit ScopedSerialPortProvider(SerialPortProvider& provider)
        : previous_(SetSerialPortProvider(&provider)) {}
    ~ScopedSerialPortProvider() { SetSerialPortProvider(previous_); }
    ScopedSerialPortProvider(const ScopedSerialPortProvider&) = delete;
    ScopedSerialPortProvider& operator=(const ScopedSerialPortProvider&) = delete;

private:
    SerialPortProvider* previous_;
};

}  // namespace platform
