/*
 * Encodes and decodes the simulated reader's V24 frames. SimEncodeFrame builds a whole frame from
 * data at once. SimFrameDecoder takes the line one byte at a time through the states Idle, Start,
 * Data and Escape, and reports a frame, a bad checksum or a broken frame when one ends. SimHex
 * renders bytes for messages.
 */
#include "tests/sim/SimFrames.h"

#include <cstdio>

namespace {

void Put(SimBytes& out, std::uint8_t byte) {
    // A 05 is put before each 04, 05 and 0F, so none of them appears bare inside a frame. The
    // checksum passes through here as well.
    if (byte == 0x04 || byte == 0x05 || byte == 0x0F) out.push_back(0x05);
    out.push_back(byte);
}

}  // namespace

SimBytes SimEncodeFrame(const SimBytes& data, int checksumDelta) {
    SimBytes out{0x0F, 0x0F};
    unsigned sum = 0;
    for (std::uint8_t byte : data) {
        Put(out, byte);
        sum += byte;
    }
    // The checksum makes the low byte of the sum zero. Data 01 02 sums to 3, giving FD, and 3 + FD
    // = 0x100. A sum whose low byte is 00 gives 0x100, which the cast turns into 00. A
    // checksumDelta of 1 gives FE instead of FD.
    Put(out, static_cast<std::uint8_t>(0x100 - (sum & 0xFF) + checksumDelta));
    out.push_back(0x04);
    return out;
}

SimFrameDecoder::Result SimFrameDecoder::Put(std::uint8_t byte) {
    switch (state_) {
        case State::Idle:
            // Bytes before the first 0F are ignored.
            if (byte == 0x0F) state_ = State::Start;
            return Result::None;
        case State::Start:
            if (byte != 0x0F) {
                state_ = State::Idle;
                error_ = "second start byte missing";
                return Result::Broken;
            }
            // data_ is cleared only here, so data() keeps the last frame until the next frame's
            // second start byte.
            data_.clear();
            state_ = State::Data;
            return Result::None;
        case State::Escape:
            data_.push_back(byte);
            state_ = State::Data;
            break;
        case State::Data:
            if (byte == 0x05) {
                state_ = State::Escape;
                return Result::None;
            }
            if (byte == 0x0F) {
                state_ = State::Start;
                // A bare 0F ends the frame as broken but moves to Start, so it can open the next
                // frame.
                error_ = "unescaped 0x0F inside a frame";
                return Result::Broken;
            }
            if (byte == 0x04) {
                state_ = State::Idle;
                unsigned sum = 0;
                for (std::uint8_t b : data_) sum += b;
                // At least one data byte and the checksum are needed.
                if (data_.size() < 2) {
                    error_ = "frame without data";
                    return Result::Broken;
                }
                if ((sum & 0xFF) != 0) {
                    error_ = "bad checksum";
                    return Result::BadChecksum;
                }
                data_.pop_back();  // the checksum
                return Result::Frame;
            }
            data_.push_back(byte);
            break;
    }
    // Counts the unescaped bytes taken so far, the checksum included.
    if (data_.size() > kMaxFrame) {
        state_ = State::Idle;
        error_ = "frame too long";
        return Result::Broken;
    }
    return Result::None;
}

std::string SimHex(const SimBytes& bytes) {
    std::string text;
    char piece[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        // The first byte has no leading space.
        std::snprintf(piece, sizeof piece, i ? " %02X" : "%02X", bytes[i]);
        text += piece;
    }
    return text;
}
