// The serial interface of the simulated reader, apart from how the bytes
// travel (a pseudo-terminal or an in-process port). In normal operation it
// reads CR-terminated text lines at 9600 baud: "x" and "v" are answered with
// the version line, "KpWd" followed by "YEil" enters the bootloader. In the
// bootloader it decodes request frames at 115200 baud, hands them to the
// bootloader core and schedules the framed answers, with the faults of the
// plan applied. The restart command returns it to normal operation.
//
// Time is in nanoseconds on the caller's clock. Every reply byte has the time
// at which it has fully arrived; with pacing on, the line carries one byte per
// 10 bit times (11 with two stop bits) in each direction.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "tests/sim/SimBootloader.h"
#include "tests/sim/SimFaults.h"
#include "tests/sim/SimFrames.h"

struct SimV24Options {
    bool paced = false;       // bytes take their time on the line
    bool checkBaud = true;    // bytes at the wrong speed are lost and recorded
    std::string versionLine = "QXA4.20GM";  // the identification answer, sent with CR LF
    bool answersX = true;     // answers "\rx\r"
    bool answersV = true;     // answers "v\r" (after the wake-up bytes)
    // Fault: in normal operation the line carries kStreamByte without pause
    // or end, whatever the tool sends (a chatty device, or no reader at all).
    bool endlessText = false;
};

class SimV24Link {
public:
    enum class Mode { Normal, Bootloader };
    static constexpr std::uint64_t kNever = UINT64_MAX;
    static constexpr std::uint8_t kStreamByte = 0x55;

    SimV24Link(SimBootloader& core, SimFaultPlan& faults) : core_(core), faults_(faults) {}

    SimV24Options options;

    Mode GetMode() const { return mode_; }
    void SetMode(Mode mode);

    // Bytes from the tool, arrived at nowNs, sent at baud (0: unknown) with stopBits.
    void Receive(const std::uint8_t* data, int n, std::uint64_t nowNs, int baud, int stopBits = 1);
    // When the next byte to the tool is due; kNever when none is pending.
    std::uint64_t NextDueNs() const;
    // Copies up to max bytes that are due by nowNs, without taking them.
    int Peek(std::uint8_t* out, int max, std::uint64_t nowNs);
    // Takes the first n bytes that Peek gave.
    void Consume(int n);
    // The number of bytes due by nowNs (capped at 4096).
    int CountDue(std::uint64_t nowNs);
    // The tool purged its receive queue: what has arrived by nowNs is gone.
    void DropDue(std::uint64_t nowNs);
    // The next requests are answered with these raw bytes, one list per request.
    void QueueRawReply(const SimBytes& bytes) { rawReplies_.push_back(bytes); }
    // Sends bytes on its own, all of them arriving at atNs (or when the line is free).
    void SendRaw(const SimBytes& bytes, std::uint64_t atNs) { Schedule(bytes, atNs, nullptr); }

    // The line went dead (fault LinkLoss); the front end must hang up.
    bool Lost() const { return lost_; }

    std::vector<std::string> textLines;  // lines received in normal operation
    int bootloaderEntries = 0;
    std::uint64_t bytesIn = 0;   // bytes that crossed the line to the reader
    std::uint64_t bytesOut = 0;  // and to the tool
    std::function<void(const std::string&)> onEvent;

private:
    struct OutByte {
        std::uint8_t byte;
        std::uint64_t dueNs;
    };

    void ReceiveText(std::uint8_t byte, std::uint64_t atNs);
    void ReceiveFrameByte(std::uint8_t byte, std::uint64_t atNs, int baud);
    void Answer(const SimBytes& request, int index, std::uint64_t atNs);
    void Schedule(const SimBytes& bytes, std::uint64_t startNs, const SimFaultRule* rule);
    std::uint64_t ByteNs() const;
    void TopUpStream(std::uint64_t nowNs, size_t max);
    bool TextStreaming() const { return mode_ == Mode::Normal && options.endlessText; }
    void Tell(const std::string& text) {
        if (onEvent) onEvent(text);
    }

    SimBootloader& core_;
    SimFaultPlan& faults_;
    Mode mode_ = Mode::Bootloader;
    SimFrameDecoder decoder_;
    std::string line_;
    bool armed_ = false;  // "KpWd" seen
    bool lost_ = false;
    int baud_ = 0;
    int stopBits_ = 1;
    std::uint64_t inputFreeNs_ = 0;   // when the line to the reader is free again
    std::uint64_t outputFreeNs_ = 0;  // when the line to the tool is free again
    std::deque<OutByte> out_;
    bool streaming_ = false;
    std::uint64_t streamNextNs_ = 0;
    std::uint64_t streamStepNs_ = 0;  // between two bytes of the endless reply
    std::uint64_t textNextNs_ = 0;  // 0: the endless text starts at the next look
    std::deque<SimBytes> rawReplies_;
};
