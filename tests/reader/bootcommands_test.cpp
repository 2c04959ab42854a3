// The bootloader commands: the reply length that each accepts (one table),
// the values taken from replies, and the requests as the reader decoded them.
#include <gtest/gtest.h>

#include <functional>

#include "LogCapture.h"
#include "ReaderFixture.h"
#include "reader/TProg.h"
#include "tests/sim/SimFrames.h"

namespace {

class BootCommandsTest : public ReaderFixture {
protected:
    // Every test starts with a V24 programmer already connected, so the requests Connect made are
    // counted before the body runs.
    void SetUp() override { Connect(); }

    // Answers the next request with a frame whose reply is length bytes long
    // (the answer's length - 1 bytes and the checksum).
    void NextReplyLength(int length) {
        // Length 5 queues the four payload bytes 0x40 to 0x43, and the frame adds the checksum;
        // length 1 queues no payload at all.
        SimBytes answer(static_cast<size_t>(length - 1));
        for (size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>(0x40 + i);
        sim.v24.QueueRawReply(SimEncodeFrame(answer));
    }
};

// Each row expects no error where the command accepts the length and "communication failed"
// otherwise. Version takes 5 or 6, device type 1 and 9, and a read takes its byte count plus 6.
// Write and restart take 2, and flash size takes 4.
TEST_F(BootCommandsTest, EachCommandAcceptsExactlyItsReplyLengths) {
    unsigned char buffer[64];
    const unsigned char data[16] = {};
    const struct {
        const char* command;
        std::function<void()> run;
        int length;
        bool accepted;
    } cases[] = {
        {"version", [] { CurrentProg->GetBootloaderVersion(); }, 4, false},
        {"version", [] { CurrentProg->GetBootloaderVersion(); }, 5, true},
        {"version", [] { CurrentProg->GetBootloaderVersion(); }, 6, true},
        {"device type", [] { CurrentProg->GetDeviceType(); }, 1, true},
        {"device type", [] { CurrentProg->GetDeviceType(); }, 9, true},
        {"read 64", [&] { BootReadMemory(256, 64, buffer); }, 69, false},
        {"read 64", [&] { BootReadMemory(256, 64, buffer); }, 70, true},
        {"read 64", [&] { BootReadMemory(256, 64, buffer); }, 71, false},
        {"read 1", [&] { BootReadMemory(1016, 1, buffer); }, 7, true},
        {"read 1", [&] { BootReadMemory(1016, 1, buffer); }, 6, false},
        {"write", [&] { BootWriteMemory(960, 16, data); }, 1, false},
        {"write", [&] { BootWriteMemory(960, 16, data); }, 2, true},
        {"write", [&] { BootWriteMemory(960, 16, data); }, 3, false},
        {"restart", [] { BootRestart(); }, 1, false},
        {"restart", [] { BootRestart(); }, 2, true},
        {"restart", [] { BootRestart(); }, 3, false},
        {"flash size", [] { BootGetFlashSize(); }, 3, false},
        {"flash size", [] { BootGetFlashSize(); }, 4, true},
        {"flash size", [] { BootGetFlashSize(); }, 5, false},
    };
    for (const auto& c : cases) {
        NextReplyLength(c.length);
        std::string error;
        try {
            c.run();
        } catch (const TCommError& e) {
            error = e.text;
        }
        EXPECT_EQ(error, c.accepted ? "" : "communication failed") << c.command << " with " << c.length;
        // This runs after every row, failed ones too, so the next row always starts in bootloader
        // mode.
        sim.v24.SetMode(SimV24Link::Mode::Bootloader);  // back from a restart
    }
}

TEST_F(BootCommandsTest, TakesItsValuesFromTheReply) {
    sim.v24.QueueRawReply(SimEncodeFrame({0, 0, 0x0A, 0x01}));  // 5 bytes: no device type
    EXPECT_EQ(CurrentProg->GetDeviceType(), 0);
    sim.v24.QueueRawReply(SimEncodeFrame({0, 0, 0x0A, 0x01, 9}));
    // A fifth payload byte makes a 6-byte reply, and that byte comes back as the device type.
    EXPECT_EQ(CurrentProg->GetDeviceType(), 9);
    sim.v24.QueueRawReply(SimEncodeFrame({0, 0, 0x0A, 0x01}));
    // Bytes 2 and 3 give the version low byte first: 0x0A, 0x01 makes 0x010A.
    EXPECT_EQ(CurrentProg->GetBootloaderVersion(), 0x010A);
    // Nothing is queued for this call or for the read below, so the simulated reader answers from
    // its own state.
    EXPECT_EQ(BootGetFlashSize(), 32);

    sim.core.config[300] = 0x5A;
    unsigned char byte = 0;
    BootReadMemory(300, 1, &byte);
    EXPECT_EQ(byte, 0x5A);
}

TEST_F(BootCommandsTest, SendsTheRequestsAsSpecified) {
    unsigned char data[16];
    for (int i = 0; i < 16; ++i) data[i] = static_cast<unsigned char>(0xF0 + i);
    // Counting starts here so that the requests Connect made in SetUp are skipped.
    const int before = RequestCount();
    BootWriteMemory(960, 16, data);
    unsigned char buffer[64];
    BootReadMemory(256, 64, buffer);
    BootRestart();
    // After the command byte come the length (0x10 = 16), the address low byte first (960 =
    // 0x03C0), a zero byte, and then the data.
    SimBytes write = {0x05, 0x10, 0xC0, 0x03, 0x00};
    write.insert(write.end(), data, data + 16);
    EXPECT_EQ(Request(before + 1), write);
    // The read uses the same layout: 64 is 0x40, and 256 = 0x0100 is sent as 0x00, 0x01.
    EXPECT_EQ(Request(before + 2), (SimBytes{0x04, 0x40, 0x00, 0x01, 0x00}));
    EXPECT_EQ(Request(before + 3), (SimBytes{0x09}));
    EXPECT_TRUE(sim.Violations().empty());
}

TEST_F(BootCommandsTest, ContactBootloaderAsksTwiceAndShowsTheVersionInHex) {
    sim.core.bootloaderVersion = 0x010A;
    sim.core.deviceType = 12;
    LogCapture progress(CurrentProg->progress);
    const int before = RequestCount();
    // Both requests are the single byte 0x00. The version 0x010A is logged as V1.0A, in hex with
    // the high byte first.
    EXPECT_EQ(CurrentProg->ContactBootloader(), 12);
    EXPECT_EQ(RequestCount(), before + 2);
    EXPECT_EQ(Request(before + 1), SimBytes{0x00});
    EXPECT_EQ(Request(before + 2), SimBytes{0x00});
    EXPECT_EQ(progress.Text(), "Contacting bootloader: \nFound bootloader V1.0A\nDevice type is 12\n");
}

}  // namespace
