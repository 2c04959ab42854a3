/*
 * Carries bootloader requests and replies on a serial line. EncodeV24Frame builds the frame that
 * Send writes after purging the receive queue. Receive decodes one frame byte by byte, under
 * per-byte time-outs and one overall deadline. It returns the data together with the checksum,
 * which is the trailing byte TProg counts. Connect repeats a handshake command until a reply
 * decodes, then contacts the bootloader.
 */
#include "reader/TProgV24.h"

#include <cstdint>

#include "objlib/Errors.h"
#include "platform/Clock.h"

namespace {

constexpr unsigned char kStart = 0x0F;
constexpr unsigned char kEnd = 0x04;
constexpr unsigned char kEscape = 0x05;

// The byte itself always follows the escape, so the receiver can take it as data.
void PutEscaped(std::vector<unsigned char>& frame, unsigned char byte) {
    if (byte == kEnd || byte == kEscape || byte == kStart) frame.push_back(kEscape);
    frame.push_back(byte);
}

void LogList(TLogChannel* channel, const char* head, const TByteList& list) {
    LogInfo(channel, "%s %d:", head, list.count);
    for (int i = 0; i < list.count; ++i) LogInfo(channel, " %02X", list[i]);
    LogInfo(channel, "\n");
}

}  // namespace

std::vector<unsigned char> EncodeV24Frame(const unsigned char* data, int length) {
    std::vector<unsigned char> frame;
    // Worst case: every data byte and the checksum are escaped (2 * length + 2 bytes), plus two
    // start bytes and the end byte.
    frame.reserve(static_cast<size_t>(2 * length + 5));
    frame.push_back(kStart);
    frame.push_back(kStart);
    unsigned char sum = 0;
    for (int i = 0; i < length; ++i) {
        PutEscaped(frame, data[i]);
        sum = static_cast<unsigned char>(sum + data[i]);
    }
    // Example: data 00 02 sums to 02, so the checksum is FE and the frame is 0F 0F 00 02 FE 04.
    PutEscaped(frame, static_cast<unsigned char>(-sum));
    frame.push_back(kEnd);
    return frame;
}

int TProgV24::Connect(const char* portName) {
    LogInfo(&progress, "Open port %s at %d baud\n", portName, 115200);
    if (!TComm::Open(portName)) ThrowCommError("unable to open port %s", portName);
    LogInfo(&progress, "Contacting processor: ");
    bool answered = false;
    for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
        try {
            // Each attempt first discards a late answer from the one before. Any exception inside
            // the attempt only logs a dot.
            handle->Purge(true, false);
            TByteList rest;
            rest.Insert(0, 0x02);
            Transact(TByteList(0x00, rest));
            answered = true;
        } catch (...) {
            LogInfo(&progress, ".");
        }
    }
    if (!answered) ThrowCommError("communication failed");
    LogInfo(&progress, "OK\n");
    return ContactBootloader();
}

void TProgV24::Send(TByteList request) {
    LogList(&frames, "TX", request);
    const std::vector<unsigned char> frame = EncodeV24Frame(request.data, request.count);
    // When the port is not open, nothing is written and no error is raised; the frame is still
    // logged.
    if (open != 1) return;
    CheckLineErrors();
    // A reply that came after its time-out must not pass for the answer to this request.
    handle->Purge(true, false);
    if (handle->Write(frame.data(), static_cast<int>(frame.size())) != static_cast<int>(frame.size())) {
        LogError(&CommErrorLog, "WriteFile: Fehler %d", handle->LastError());
    }
}

TByteList TProgV24::Receive() {
    LogInfo(&wire, "RX:");
    const std::uint64_t deadline = platform::NowMs() + kReplyLimitMs;
    unsigned char byte = 0;
    // Each byte waits its own time-out, but not past the deadline; after it
    // only bytes that are already there are taken.
    auto next = [&](int timeoutMs) {
        const std::uint64_t now = platform::NowMs();
        const std::uint64_t left = now < deadline ? deadline - now : 0;
        const int wait = left < static_cast<std::uint64_t>(timeoutMs) ? static_cast<int>(left) : timeoutMs;
        if (!ReadByte(&byte, wait, wait)) ThrowCommError("RX timeout");
        LogInfo(&wire, " %02X", byte);
    };
    next(kFirstByteTimeoutMs);
    if (byte != kStart) ThrowCommError("RX wrong answer");
    next(kByteTimeoutMs);
    if (byte != kStart) ThrowCommError("RX wrong answer");
    TByteList reply;
    unsigned char sum = 0;
    for (;;) {
        next(kByteTimeoutMs);
        // An unescaped start byte inside a frame can only mean a broken frame.
        if (byte == kStart) ThrowCommError("RX wrong answer");
        if (byte == kEnd) {
            // The checksum byte is added into sum and kept in reply, so an intact frame sums to 0.
            // The checksum remains as the last byte of the reply.
            if (sum != 0) ThrowCommError("RX wrong checksum");
            LogInfo(&wire, "\n");
            LogList(&frames, "RX", reply);
            return reply;
        }
        // The byte after an escape is taken as data even when it is 04, 05 or 0F.
        if (byte == kEscape) next(kByteTimeoutMs);
        // The limit is checked before each insert, so a reply of 512 bytes still passes.
        if (reply.count >= kMaxReply) ThrowCommError("RX wrong answer");
        reply.Insert(reply.count, byte);
        sum = static_cast<unsigned char>(sum + byte);
    }
}
