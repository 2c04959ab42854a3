/*
 * Plays the reader's side of the serial line. Receive stamps each incoming byte with its arrival
 * time. It passes the byte to the text-line reader in normal mode or to the frame decoder in
 * bootloader mode. A decoded frame goes to the core, and Answer shapes the core's answer by the
 * fault rule for that request. Schedule then queues the answer in out_ with due times. The tool
 * takes bytes through Peek and Consume, or counts or drops them, and each of these first tops up
 * any endless stream to nowNs. inputFreeNs_ and outputFreeNs_ keep each direction serial.
 */
#include "tests/sim/SimV24Link.h"

#include <algorithm>

// Clearing the decoder, the partial line and armed_ keeps half-read state from crossing modes;
// textNextNs_ at zero makes an endless text start again from the next look.
void SimV24Link::SetMode(Mode mode) {
    mode_ = mode;
    decoder_.Reset();
    line_.clear();
    armed_ = false;
    textNextNs_ = 0;
}

// Bits times 1e9 over the baud, assuming the mode's speed while none is known: 10 bits at 9600
// baud give 1041666 ns, 11 bits at 115200 give 95486 ns.
std::uint64_t SimV24Link::ByteNs() const {
    if (!options.paced) return 0;
    const int baud = baud_ > 0 ? baud_ : (mode_ == Mode::Normal ? 9600 : 115200);
    const int bits = stopBits_ == 2 ? 11 : 10;
    return static_cast<std::uint64_t>(bits) * 1000000000ull / static_cast<std::uint64_t>(baud);
}

void SimV24Link::Receive(const std::uint8_t* data, int n, std::uint64_t nowNs, int baud, int stopBits) {
    if (lost_ || n <= 0) return;
    if (baud > 0) baud_ = baud;
    stopBits_ = stopBits;
    const int expected = mode_ == Mode::Normal ? 9600 : 115200;
    // A chunk at the wrong speed is reported once as a violation against the current request count
    // and none of its bytes is read, though baud_ already holds the new value.
    if (options.checkBaud && baud > 0 && baud != expected) {
        core_.Violation(static_cast<int>(core_.requests.size()),
                        std::to_string(n) + " bytes at " + std::to_string(baud) + " baud while the reader listens at " +
                            std::to_string(expected));
        return;
    }
    streaming_ = false;  // a new request ends an endless reply
    for (int i = 0; i < n; ++i) {
        // Each byte ends one byte time after the later of nowNs and the previous byte, so a paced
        // burst of n bytes ends n byte times after nowNs; unpaced, all end at nowNs.
        const std::uint64_t at = std::max(nowNs, inputFreeNs_) + ByteNs();
        inputFreeNs_ = at;
        ++bytesIn;
        if (mode_ == Mode::Normal) {
            ReceiveText(data[i], at);
        } else {
            ReceiveFrameByte(data[i], at, baud);
        }
        // A LinkLoss fault met inside this chunk leaves its remaining bytes unread.
        if (lost_) return;
    }
}

void SimV24Link::ReceiveText(std::uint8_t byte, std::uint64_t atNs) {
    // LF is ignored and CR ends a line, so "x\r" and "x\r\n" both give "x"; characters beyond 256
    // are dropped.
    if (byte == '\n') return;
    if (byte != '\r') {
        if (line_.size() < 256) line_ += static_cast<char>(byte);
        return;
    }
    const std::string line = line_;
    line_.clear();
    textLines.push_back(line);
    Tell("text line \"" + line + "\"");
    if ((line == "x" && options.answersX) || (line == "v" && options.answersV)) {
        const std::string answer = options.versionLine + "\r\n";
        Schedule(SimBytes(answer.begin(), answer.end()), atNs, nullptr);
        Tell("answered \"" + options.versionLine + "\"");
    }
    // "YEil" counts only right after "KpWd", since every other line resets armed_ below: "KpWd",
    // "v", "YEil" stays in normal operation.
    if (line == "YEil" && armed_) {
        SetMode(Mode::Bootloader);
        ++bootloaderEntries;
        Tell("entered the bootloader");
        return;
    }
    armed_ = line == "KpWd";
}

void SimV24Link::ReceiveFrameByte(std::uint8_t byte, std::uint64_t atNs, int baud) {
    switch (decoder_.Put(byte)) {
        case SimFrameDecoder::Result::None:
            return;
        case SimFrameDecoder::Result::BadChecksum:
        case SimFrameDecoder::Result::Broken:
            // A bad frame is charged to index requests.size()+1, the request it would have been;
            // it is neither recorded nor answered.
            core_.Violation(static_cast<int>(core_.requests.size()) + 1, "frame: " + decoder_.error());
            return;
        case SimFrameDecoder::Result::Frame: {
            const SimBytes request = decoder_.data();
            const int index = core_.Record(request, baud);
            Answer(request, index, atNs);
            return;
        }
    }
}

void SimV24Link::Answer(const SimBytes& request, int index, std::uint64_t atNs) {
    // Without a rule, fault holds Silence only as a placeholder; every fault test also checks
    // rule, so the request gets its normal answer.
    const SimFaultRule* rule = faults_.For(index);
    const SimFault fault = rule ? rule->fault : SimFault::Silence;
    if (rule && fault == SimFault::LinkLoss) {
        lost_ = true;
        out_.clear();
        Tell("link lost");
        return;
    }
    // The core handles the request even when its reply is replaced or withheld, so its state
    // changes as if it had answered.
    SimBytes answer = core_.Handle(request);
    const std::uint64_t start = std::max(atNs, outputFreeNs_);
    // Queued raw replies take precedence over the rule's reply fault, one list per request, though
    // the rule still shapes their timing.
    if (!rawReplies_.empty()) {
        Schedule(rawReplies_.front(), start, rule);
        rawReplies_.pop_front();
    } else if (rule && fault == SimFault::Silence) {
        Tell("no reply");
    } else {
        if (rule && fault == SimFault::ShortReply && !answer.empty()) answer.pop_back();
        if (rule && fault == SimFault::LongReply) answer.push_back(0x00);
        SimBytes frame = SimEncodeFrame(answer, rule && fault == SimFault::WrongChecksum ? 1 : 0);
        if (rule && fault == SimFault::WrongStartByte) frame[0] = 0x0E;
        const bool endless = rule && (fault == SimFault::EndlessStream || fault == SimFault::Drip);
        // Endless faults send only the first two bytes of the real frame; TopUpStream then adds
        // kStreamByte every Drip param milliseconds (20 give 20000000 ns), otherwise every byte
        // time.
        if (endless) frame.resize(2);
        Schedule(frame, start, rule);
        if (endless) {
            streaming_ = true;
            streamStepNs_ = fault == SimFault::Drip ? static_cast<std::uint64_t>(rule->param) * 1000000ull : ByteNs();
            streamNextNs_ = outputFreeNs_ + streamStepNs_;
        }
        // The duplicate starts param milliseconds after the first copy has ended.
        if (rule && fault == SimFault::StaleDuplicate) {
            Schedule(frame, outputFreeNs_ + static_cast<std::uint64_t>(rule->param) * 1000000ull, nullptr);
        }
    }
    // The restart answer is scheduled first, and input after it is then read as text lines.
    if (core_.restartPending) {
        core_.Restarted();
        SetMode(Mode::Normal);
    }
}

void SimV24Link::Schedule(const SimBytes& bytes, std::uint64_t startNs, const SimFaultRule* rule) {
    // Output never overlaps earlier output; LateFirstByte delays the start, and ByteGap inserts
    // param ms before the byte at index rule->at.
    std::uint64_t t = std::max(startNs, outputFreeNs_);
    if (rule && rule->fault == SimFault::LateFirstByte) t += static_cast<std::uint64_t>(rule->param) * 1000000ull;
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (rule && rule->fault == SimFault::ByteGap && static_cast<int>(i) == rule->at) {
            t += static_cast<std::uint64_t>(rule->param) * 1000000ull;
        }
        t += ByteNs();
        out_.push_back({bytes[i], t});
    }
    outputFreeNs_ = t;
}

void SimV24Link::TopUpStream(std::uint64_t nowNs, size_t max) {
    if (TextStreaming()) {
        // The text stream starts one byte time after the later of this look and the pending
        // output; without pacing the byte time is zero, so each look fills the queue up to max.
        if (textNextNs_ == 0) textNextNs_ = std::max(nowNs, outputFreeNs_) + ByteNs();
        while (out_.size() < max && textNextNs_ <= nowNs) {
            out_.push_back({kStreamByte, textNextNs_});
            outputFreeNs_ = textNextNs_;
            textNextNs_ += ByteNs();
        }
        return;
    }
    if (!streaming_) return;
    while (out_.size() < max && streamNextNs_ <= nowNs) {
        out_.push_back({kStreamByte, streamNextNs_});
        outputFreeNs_ = streamNextNs_;
        streamNextNs_ += streamStepNs_;
    }
}

std::uint64_t SimV24Link::NextDueNs() const {
    if (lost_) return kNever;
    if (!out_.empty()) return out_.front().dueNs;
    if (TextStreaming()) return textNextNs_;
    return streaming_ ? streamNextNs_ : kNever;
}

// Topping up first lets stream bytes appear without a separate call; copying stops at the first
// byte not yet due.
int SimV24Link::Peek(std::uint8_t* out, int max, std::uint64_t nowNs) {
    if (lost_ || max <= 0) return 0;
    TopUpStream(nowNs, static_cast<size_t>(max));
    int n = 0;
    for (const OutByte& b : out_) {
        if (n >= max || b.dueNs > nowNs) break;
        out[n++] = b.byte;
    }
    return n;
}

void SimV24Link::Consume(int n) {
    for (; n > 0 && !out_.empty(); --n) {
        out_.pop_front();
        ++bytesOut;
    }
}

int SimV24Link::CountDue(std::uint64_t nowNs) {
    if (lost_) return 0;
    TopUpStream(nowNs, 4096);
    int n = 0;
    for (const OutByte& b : out_) {
        if (n >= 4096 || b.dueNs > nowNs) break;
        ++n;
    }
    return n;
}

// The streams move on to nowNs, so the bytes they would have sent until now are dropped too
// instead of coming later with past due times.
void SimV24Link::DropDue(std::uint64_t nowNs) {
    while (!out_.empty() && out_.front().dueNs <= nowNs) {
        out_.pop_front();
        ++bytesOut;
    }
    if (streaming_ && streamNextNs_ <= nowNs) streamNextNs_ = nowNs + streamStepNs_;
    if (TextStreaming() && textNextNs_ <= nowNs) textNextNs_ = nowNs + ByteNs();
}
