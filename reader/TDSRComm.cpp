/*
 * Drives the reader's text port at 9600 baud. It keeps one receive buffer that ReadByte, FlushRX
 * and TLineReader all consume, so bytes left by one are seen by the next. Open must come first:
 * every other call checks open and, after logging "V24 not initialized.", fails with -1, false or
 * nothing. RXLine builds a TLineReader and polls it every 50 ms until a carriage return ends the
 * line or a time-out gives up.
 */
#include "reader/TDSRComm.h"

#include <cstring>

#include "platform/Clock.h"
#include "reader/AccessHint.h"
#include "reader/TComm.h"

namespace {

long NowMs() { return static_cast<long>(platform::NowMs()); }

}  // namespace

TDSRComm::TDSRComm() { Trace("TDSRComm::TDSRComm"); }

TDSRComm::~TDSRComm() {
    Trace("TDSRComm::~TDSRComm");
    if (open) {
        Trace("TDSRComm::Close");
        handle->Close();
        open = false;
    }
}

// Logs an entry line and an exit line together on the trace channel; it marks which method ran,
// not how long it took.
void TDSRComm::Trace(const char* method) {
    LogInfo(&trace, "-> \"%s\"", method);
    LogInfo(&trace, "<- \"%s\"", method);
}

bool TDSRComm::NotOpen() {
    if (open) return false;
    LogError(&trace, "V24 not initialized.\n");
    return true;
}

bool TDSRComm::Open(const char* name, int stopBits) {
    Trace("TDSRComm::Open");
    if (open) {
        Trace("TDSRComm::Close");
        handle->Close();
        open = false;
    }
    handle = platform::CreateSerialPort(name);
    platform::SerialSettings settings;
    settings.baud = 9600;
    // Any value other than kTwoStopBits gives one stop bit.
    settings.stopBits = stopBits == kTwoStopBits ? 2 : 1;
    settings.rts = true;
    settings.dtr = false;
    if (!handle->Open(name, settings)) return false;
    platform::SleepMs(300);
    handle->Purge(true, true);
    // Resetting both indices discards bytes buffered during an earlier open.
    receiveCount = receivePosition = 0;
    open = true;
    return true;
}

bool TDSRComm::OpenRefused() const { return !open && handle && AccessRefused(handle->LastError()); }

int TDSRComm::Write(const char* data, int length) {
    Trace("TDSRComm::Write");
    if (NotOpen()) return -1;
    CheckLineErrors();
    const int written = handle->Write(reinterpret_cast<const unsigned char*>(data), length);
    LogHexDump(&tx, reinterpret_cast<const unsigned char*>(data), length);
    return written;
}

int TDSRComm::ReadAvailable(unsigned char* buffer) {
    if (NotOpen()) return -1;
    int n = handle->Available();
    if (n <= 0) return 0;
    // Takes at most one buffer's worth; the rest stays queued for the next call.
    if (n > kBufferSize) n = kBufferSize;
    return handle->Read(buffer, n, 0);
}

int TDSRComm::ReadByte(char* out) {
    Trace("TDSRComm::ReadByte");
    if (NotOpen()) return -1;
    const long t0 = NowMs();
    for (;;) {
        // Buffered bytes are handed out first; only when they are used up is the port asked for
        // what is already waiting.
        if (receivePosition == receiveCount) {
            receiveCount = ReadAvailable(receiveBuffer);
            receivePosition = 0;
            LogHexDump(&rx, receiveBuffer, receiveCount);
        }
        if (receivePosition < receiveCount) {
            *out = static_cast<char>(receiveBuffer[receivePosition++]);
            return 1;
        }
        const long waited = NowMs() - t0;
        // Gives up once more than kByteTimeoutMs has passed since the call began.
        if (waited > kByteTimeoutMs) return 0;
        // Wait for input in poll() rather than spinning.
        receiveCount = handle->Read(receiveBuffer, kBufferSize, static_cast<int>(kByteTimeoutMs + 1 - waited));
        receivePosition = 0;
        LogHexDump(&rx, receiveBuffer, receiveCount);
        if (receiveCount == 0 && handle->LastError() != 0) return 0;  // the line is gone
    }
}

void TDSRComm::FlushRX() {
    Trace("TDSRComm::FlushRX");
    if (NotOpen()) return;
    const long t0 = NowMs();
    char byte;
    while (ReadByte(&byte) == 1) {
        // Reads until kByteTimeoutMs of silence, but stops after kStreamLimitMs even when bytes
        // keep coming.
        if (NowMs() - t0 >= kStreamLimitMs) break;
    }
}

bool TDSRComm::Close() {
    LogInfo(&protocol, "Closing COM port");
    Trace("TDSRComm::Close");
    if (NotOpen()) return false;
    handle->Close();
    open = false;
    return true;
}

void TDSRComm::CheckLineErrors() {
    if (!open) return;
    LogLineErrors(&trace, handle->TakeLineErrors(), "\n");
}

bool TDSRComm::RXLine(char* out) {
    LogInfo(&protocol, "RX line:");
    TLineReader reader(this);
    int r = reader.Poll();
    while (r == 0) {
        platform::SleepMs(50);
        r = reader.Poll();
    }
    if (r == 1) {
        // Copies at most kMaxLength characters and terminates out itself, so out needs kMaxLength
        // + 1 bytes.
        std::strncpy(out, reader.line, TLineReader::kMaxLength);
        out[TLineReader::kMaxLength] = '\0';
        return true;
    }
    // Poll returned 2, meaning the first-byte, between-character or whole-line limit ran out; only
    // firstByteTimeout is printed, whichever limit it was.
    LogError(&protocol, "RXLine Timeout (%d)", reader.firstByteTimeout);
    return false;
}

// currentTimeout starts at firstByteTimeout and switches to charTimeout after the first byte that
// is neither LF nor CR.
TLineReader::TLineReader(TDSRComm* reader)
    : port(reader),
      started(NowMs()),
      lastActivity(started),
      currentTimeout(firstByteTimeout),
      line(new char[kMaxLength + 1]) {
    line[0] = '\0';
}

TLineReader::~TLineReader() { delete[] line; }

int TLineReader::Poll() {
    for (;;) {
        // Uses the port's buffer and indices directly, so bytes after the carriage return stay
        // there for the next read.
        if (port->receivePosition == port->receiveCount) {
            if (port->NotOpen()) break;
            port->receiveCount = port->ReadAvailable(port->receiveBuffer);
            port->receivePosition = 0;
            LogHexDump(&port->rx, port->receiveBuffer, port->receiveCount);
            if (port->receiveCount <= 0) {
                port->receiveCount = 0;
                break;
            }
        }
        const unsigned char byte = port->receiveBuffer[port->receivePosition++];
        // Line feeds are dropped and a carriage return ends the line, so both CR and CR LF endings
        // work; the LF left after a CR is skipped by the next read.
        if (byte == '\n') continue;
        if (byte == '\r') {
            LogInfo(&port->protocol, "%s", line);
            return 1;
        }
        // Characters beyond maxLength are dropped, yet they still count as activity and keep the
        // line open.
        if (length < maxLength) {
            line[length++] = static_cast<char>(byte);
            line[length] = '\0';
        }
        lastActivity = NowMs();
        currentTimeout = charTimeout;
        // Ends with 2 once lineLimit has passed since the reader was made, even while bytes keep
        // arriving.
        if (lastActivity - started >= lineLimit) return 2;  // bytes without end
    }
    const long now = NowMs();
    // With no input waiting, the result is 2 when the gap since the last byte has passed
    // currentTimeout (0 disables this check), else 0 so the caller polls again.
    if (currentTimeout != 0 && now - lastActivity > currentTimeout) return 2;
    if (now - started >= lineLimit) return 2;
    return 0;
}
