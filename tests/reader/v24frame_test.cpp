// The V24 frame: encoding vectors, decoding of replies, time-outs and the
// reply cap, against the simulated reader over an in-process port.
#include <gtest/gtest.h>

#include <random>

#include "LogCapture.h"
#include "ReaderFixture.h"
#include "reader/TProgV24.h"
#include "tests/sim/SimFrames.h"

namespace {

// List and Bytes convert between the simulator's byte vectors and TByteList in the same order.
TByteList List(const SimBytes& bytes) {
    TByteList list;
    for (auto b : bytes) list.Insert(list.count, b);
    return list;
}

SimBytes Bytes(const TByteList& list) { return SimBytes(list.data, list.data + list.count); }

// A frame is 0F 0F, the data and a checksum, then 04; the checksum makes the byte sum 0 modulo 256
// (09 + F7 = 0x100), and each 04, 05 or 0F inside is preceded by 05, the checksum included.
TEST(V24FrameTest, EncodesTheVectors) {
    const struct {
        SimBytes data, frame;
    } cases[] = {
        {{0x00}, {0x0F, 0x0F, 0x00, 0x00, 0x04}},
        {{0x00, 0x02}, {0x0F, 0x0F, 0x00, 0x02, 0xFE, 0x04}},
        {{0x09}, {0x0F, 0x0F, 0x09, 0xF7, 0x04}},
        {{0x04, 0x40, 0x00, 0x01, 0x00}, {0x0F, 0x0F, 0x05, 0x04, 0x40, 0x00, 0x01, 0x00, 0xBB, 0x04}},
        {{0xFC}, {0x0F, 0x0F, 0xFC, 0x05, 0x04, 0x04}},  // checksum 0x04 is escaped
        {{0xF1}, {0x0F, 0x0F, 0xF1, 0x05, 0x0F, 0x04}},  // checksum 0x0F is escaped
        {{0x05, 0x0F}, {0x0F, 0x0F, 0x05, 0x05, 0x05, 0x0F, 0xEC, 0x04}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeV24Frame(c.data.data(), static_cast<int>(c.data.size())), c.frame) << SimHex(c.data);
    }
}

// Two hundred random payloads of 1 to 140 bytes, a sixth of them drawn from 0x04 to 0x0F to reach
// the escaped values, must encode as the simulator encodes them and decode back to the same bytes.
TEST(V24FrameTest, AgreesWithTheReadersCodec) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        SimBytes data(1 + random() % 140);
        for (auto& b : data) b = static_cast<std::uint8_t>(random() % 6 == 0 ? 0x04 + random() % 12 : random());
        const auto frame = EncodeV24Frame(data.data(), static_cast<int>(data.size()));
        EXPECT_EQ(frame, SimEncodeFrame(data));
        SimFrameDecoder decoder;
        SimFrameDecoder::Result last = SimFrameDecoder::Result::None;
        for (auto b : frame) last = decoder.Put(b);
        ASSERT_EQ(last, SimFrameDecoder::Result::Frame);
        EXPECT_EQ(decoder.data(), data);
    }
}

class V24ReceiveTest : public ReaderFixture {
protected:
    void SetUp() override { Connect(); }

    // Sends [0x00] and returns the reply, or the error text.
    std::string Exchange(SimBytes& reply) {
        try {
            reply = Bytes(CurrentProg->Transact(List({0x00})));
            return "";
        } catch (const TCommError& error) {
            return error.text;
        }
    }
};

// A decoded reply keeps its checksum as the last byte; escaped bytes come back plain; 0F 0F 04
// gives an empty reply; a bad sum, a bare 0F inside or a wrong start byte each fail; a frame with
// no end byte, or ending on an escape byte, runs into the time-out.
TEST_F(V24ReceiveTest, DecodesRepliesAndRefusesBrokenOnes) {
    const struct {
        SimBytes wire;
        SimBytes reply;
        const char* error;
    } cases[] = {
        {{0x0F, 0x0F, 0x01, 0xFF, 0x04}, {0x01, 0xFF}, ""},
        {{0x0F, 0x0F, 0x05, 0x0F, 0xF1, 0x04}, {0x0F, 0xF1}, ""},
        {{0x0F, 0x0F, 0x05, 0x04, 0xFC, 0x04}, {0x04, 0xFC}, ""},
        {{0x0F, 0x0F, 0x05, 0x05, 0xFB, 0x04}, {0x05, 0xFB}, ""},
        {{0x0F, 0x0F, 0x04}, {}, ""},
        {{0x0F, 0x0F, 0x01, 0xFE, 0x04}, {}, "RX wrong checksum"},
        {{0x0F, 0x0F, 0x01, 0x0F, 0xF0, 0x04}, {}, "RX wrong answer"},
        {{0x0E, 0x0F, 0x01, 0xFF, 0x04}, {}, "RX wrong answer"},
        {{0x0F, 0x0E, 0x01, 0xFF, 0x04}, {}, "RX wrong answer"},
        {{0x0F, 0x0F, 0x01, 0xFF}, {}, "RX timeout"},
        {{0x0F, 0x0F, 0x01, 0x05}, {}, "RX timeout"},
        {{0x0F}, {}, "RX timeout"},
        {{}, {}, "RX timeout"},
    };
    for (const auto& c : cases) {
        sim.v24.QueueRawReply(c.wire);
        SimBytes reply;
        EXPECT_EQ(Exchange(reply), c.error) << SimHex(c.wire);
        if (!*c.error) {
            EXPECT_EQ(reply, c.reply) << SimHex(c.wire);
        }
    }
}

// The first reply byte may come up to 2000 ms after the request and a later byte up to 100 ms
// after the one before it; either limit exceeded by 1 ms fails with "RX timeout".
TEST_F(V24ReceiveTest, WaitsTwoSecondsForTheFirstByteAndAFifthForTheNext) {
    const struct {
        SimFault fault;
        int ms;
        const char* error;
    } cases[] = {
        {SimFault::LateFirstByte, 2000, ""},
        {SimFault::LateFirstByte, 2001, "RX timeout"},
        {SimFault::ByteGap, 100, ""},
        {SimFault::ByteGap, 101, "RX timeout"},
    };
    for (const auto& c : cases) {
        sim.faults.Clear();
        sim.faults.On(RequestCount() + 1, c.fault, c.ms);
        // The five seconds let anything still due from the case before arrive and be purged before
        // this request.
        clock.Advance(5000);  // whatever is late from the case before is gone by now
        const auto before = clock.NowMs();
        SimBytes reply;
        EXPECT_EQ(Exchange(reply), c.error) << c.ms;
        if (c.fault == SimFault::LateFirstByte) {
            // The late first byte costs exactly 2000 ms both when it arrives at 2000 and when it
            // misses by 1 ms.
            EXPECT_EQ(clock.NowMs() - before, 2000u);
        }
        if (!*c.error) {
            EXPECT_EQ(reply.size(), 6u);
        }
    }
}

// A decoded reply may hold at most 512 bytes: 511 data bytes plus the checksum pass, and one more
// data byte fails with "RX wrong answer".
TEST_F(V24ReceiveTest, CapsARepliesLength) {
    // 511 data bytes and the checksum: 512 decoded bytes pass.
    SimBytes answer(511, 0x33);
    sim.v24.QueueRawReply(SimEncodeFrame(answer));
    SimBytes reply;
    EXPECT_EQ(Exchange(reply), "");
    EXPECT_EQ(reply.size(), 512u);

    answer.push_back(0x33);
    sim.v24.QueueRawReply(SimEncodeFrame(answer));
    EXPECT_EQ(Exchange(reply), "RX wrong answer");

    // A stream without an end byte ends the same way, long before any time-out.
    sim.faults.On(RequestCount() + 1, SimFault::EndlessStream);
    const auto before = clock.NowMs();
    // The endless stream fails at the same length cap in under 100 ms, and the next request is
    // answered normally, so the rest of the stream is not taken as its reply.
    EXPECT_EQ(Exchange(reply), "RX wrong answer");
    EXPECT_LT(clock.NowMs() - before, 100u);

    // and the next request is answered properly
    EXPECT_EQ(Exchange(reply), "");
    EXPECT_EQ(reply.size(), 6u);
}

// The frames channel logs the decoded request and reply with their byte counts, and the wire
// channel logs the raw reply with its 0F 0F start and 04 end.
TEST_F(V24ReceiveTest, LogsFramesOnTheProgrammersChannels) {
    LogCapture frames(CurrentProg->frames);
    LogCapture wire(CurrentProg->wire);
    SimBytes reply;
    ASSERT_EQ(Exchange(reply), "");
    EXPECT_EQ(frames.Text(), "TX 1: 00\nRX 6: 00 00 02 01 07 F6\n");
    EXPECT_EQ(wire.Text(), "RX: 0F 0F 00 00 02 01 07 F6 04\n");
}

}  // namespace
