// The serial port of the configuration-mode start: 9600 baud, 8 data bits, no
// parity, one or two stop bits. It writes the plain-text commands of a reader
// in normal operation, keeps what the reader sends in its own receive buffer,
// and reads single bytes (30 ms time-out) and CR-terminated text lines.
#pragma once

#include <memory>

#include "objlib/LogChannel.h"
#include "platform/SerialPort.h"

// Stop-bit codes of TDSRComm::Open.
constexpr int kOneStopBit = 0;
constexpr int kTwoStopBits = 2;

class TDSRComm {
public:
    static constexpr int kBufferSize = 1000;
    static constexpr int kByteTimeoutMs = 30;
    // Reading a line or flushing ends after this long even while bytes keep
    // coming (a device that never falls silent).
    static constexpr int kStreamLimitMs = 1000;

    TLogChannel trace;  // method entries and port errors
    TLogChannel tx;     // hex dump of every block written
    TLogChannel rx;     // hex dump of every block received
    int receiveCount = 0;
    int receivePosition = 0;
    unsigned char receiveBuffer[kBufferSize] = {};
    bool open = false;
    std::unique_ptr<platform::SerialPort> handle;
    TLogChannel protocol;  // line-level events

    TDSRComm();
    TDSRComm(const TDSRComm&) = delete;
    TDSRComm& operator=(const TDSRComm&) = delete;
    ~TDSRComm();

    bool Open(const char* name, int stopBits);
    // After an Open that failed: whether the node refused for lack of permission.
    bool OpenRefused() const;
    // Bytes written, or -1 when the port is not open.
    int Write(const char* data, int length);
    // What the driver holds, up to 1000 bytes, without waiting; -1 when not open.
    int ReadAvailable(unsigned char* buffer);
    // 1 with a byte, 0 after 30 ms without one, -1 when not open.
    int ReadByte(char* out);
    // Discards bytes until 30 ms pass without one, for at most 1 s.
    void FlushRX();
    // One line of up to 80 characters, ended by CR; out holds 81 characters.
    // False when the first byte takes more than 500 ms, a later one more than
    // 300 ms, or the line has not ended 1 s after the call.
    bool RXLine(char* out);
    bool Close();
    void CheckLineErrors();

private:
    void Trace(const char* method);
    bool NotOpen();
    friend class TLineReader;
};

// The state of one RXLine call.
class TLineReader {
public:
    static constexpr int kMaxLength = 80;

    TDSRComm* port;
    int maxLength = kMaxLength;
    int firstByteTimeout = 500;
    int charTimeout = 300;
    int lineLimit = TDSRComm::kStreamLimitMs;
    long started;  // when the read began
    long lastActivity;
    int currentTimeout;
    bool inLine = true;
    char* line;
    int length = 0;

    explicit TLineReader(TDSRComm* reader);
    TLineReader(const TLineReader&) = delete;
    TLineReader& operator=(const TLineReader&) = delete;
    ~TLineReader();

    // 0: no complete line yet, 1: line complete, 2: timed out.
    int Poll();
};
