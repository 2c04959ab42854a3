// The bootloader programmer on a serial line: requests and replies travel as
// escaped, checksummed frames at 115200 baud.
//
// Frame: 0F 0F, the data bytes, the checksum, 04. A data or checksum byte
// 04, 05 or 0F is preceded by the escape byte 05. The checksum makes the data
// bytes add up to 0 modulo 256.
#pragma once

#include <vector>

#include "reader/TComm.h"
#include "reader/TProg.h"

class TProgV24 : public TProg, private TComm {
public:
    static constexpr int kFirstByteTimeoutMs = 2000;
    static constexpr int kByteTimeoutMs = 100;
    // The whole reply must have come this long after the request is out, so
    // that a peer that sends slowly without an end cannot hold the line.
    static constexpr int kReplyLimitMs = kFirstByteTimeoutMs + 1000;
    // A reply holds at most this many bytes after decoding; a peer that
    // streams without an end byte cannot hold the line for ever.
    static constexpr int kMaxReply = 512;

    TProgV24() = default;
    ~TProgV24() override = default;

    // Opens portName, performs the handshake (three attempts) and contacts
    // the bootloader; returns the device type. Throws TCommError.
    int Connect(const char* portName);
    using TComm::OpenRefused;

    // Purges the receive queue, then writes the request as one frame.
    void Send(TByteList request) override;
    // Reads one frame: "RX timeout" (also when the frame has not ended within
    // kReplyLimitMs), "RX wrong answer", "RX wrong checksum".
    TByteList Receive() override;
};

// The wire frame of length data bytes.
std::vector<unsigned char> EncodeV24Frame(const unsigned char* data, int length);
