// The reader's side of the V24 frame: 0F 0F, data with 04/05/0F escaped by
// 05, a checksum that makes the data add up to 0, and 04. Written apart from
// the tool's own code so that each checks the other.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using SimBytes = std::vector<std::uint8_t>;

// The frame of data; checksumDelta is added to the checksum (0 for a good one).
SimBytes SimEncodeFrame(const SimBytes& data, int checksumDelta = 0);

// Takes the bytes of the line one at a time and yields each frame's data.
class SimFrameDecoder {
public:
    enum class Result { None, Frame, BadChecksum, Broken };

    // Result::Frame: data() holds the frame's bytes without the checksum.
    // BadChecksum and Broken describe a frame that was dropped; error() says why.
    Result Put(std::uint8_t byte);
    const SimBytes& data() const { return data_; }
    const std::string& error() const { return error_; }
    // True while a frame has begun and not ended.
    bool InFrame() const { return state_ != State::Idle; }
    void Reset() { state_ = State::Idle; }

    static constexpr size_t kMaxFrame = 1024;

private:
    enum class State { Idle, Start, Data, Escape };
    State state_ = State::Idle;
    SimBytes data_;
    std::string error_;
};

// "0F 0F 00 00 04"
std::string SimHex(const SimBytes& bytes);
