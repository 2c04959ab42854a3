// The simulated reader itself, driven with raw bytes through its in-process
// port: what it records, what it refuses, and how it changes mode.
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "tests/sim/SimFrames.h"
#include "tests/sim/SimReader.h"
#include "tests/sim/SimSerialPort.h"

namespace {

class SimReaderTest : public ::testing::Test {
protected:
    void SetUp() override { Open(115200); }

    void Open(int baud) {
        platform::SerialSettings settings;
        settings.baud = baud;
        ASSERT_TRUE(port.Open("sim", settings));
    }
    void Write(const SimBytes& bytes) { port.Write(bytes.data(), static_cast<int>(bytes.size())); }
    void Text(const std::string& text) { Write(SimBytes(text.begin(), text.end())); }
    SimBytes ReadAll() {
        SimBytes got;
        unsigned char buffer[256];
        int n;
        while ((n = port.Read(buffer, sizeof buffer, 10)) > 0) got.insert(got.end(), buffer, buffer + n);
        return got;
    }
    // Sends a request frame and returns the decoded answer (without checksum).
    SimBytes Ask(const SimBytes& request) {
        Write(SimEncodeFrame(request));
        SimBytes wire = ReadAll();
        SimFrameDecoder decoder;
        for (auto b : wire) {
            if (decoder.Put(b) == SimFrameDecoder::Result::Frame) return decoder.data();
        }
        return {};
    }

    platform::FakeClock clock;
    platform::ScopedClock scope{clock};
    SimReader sim;
    SimSerialPort port{sim};
};

TEST_F(SimReaderTest, RecordsAndRefusesWhatBreaksTheProtocol) {
    SimBytes bad = SimEncodeFrame({0x00});
    bad[3] ^= 0x01;  // the checksum
    Write(bad);
    EXPECT_TRUE(ReadAll().empty());

    SimBytes write = {0x05, 0x10, 0xFC, 0x03, 0x00};  // 16 bytes at 1020
    write.resize(5 + 16, 0xAB);
    EXPECT_EQ(Ask(write), (SimBytes{0x05, 0xEE}));
    EXPECT_EQ(Ask({0x04, 0x40, 0x00, 0x01}), (SimBytes{0x04, 0xEE}));  // a byte short
    EXPECT_EQ(Ask({0x05, 0x02, 0x00, 0x01, 0x00, 0x11}), (SimBytes{0x05, 0xEE}));
    EXPECT_EQ(Ask({0x42}), (SimBytes{0x42, 0xEE}));
    EXPECT_EQ(sim.core.config[1020], 0xFF);  // nothing written

    const auto violations = sim.Violations();
    ASSERT_EQ(violations.size(), 5u);
    EXPECT_EQ(violations[0].what, "frame: bad checksum");
    EXPECT_EQ(violations[1].what, "memory write of 16 bytes at 1020 outside the memory");
    EXPECT_EQ(violations[2].what, "memory read of wrong length");
    EXPECT_EQ(violations[3].what, "memory write of wrong length");
    EXPECT_EQ(violations[4].what, "unknown command 0x42");
    EXPECT_EQ(sim.Requests().size(), 4u);  // the frame with the bad checksum is not a request
}

TEST_F(SimReaderTest, AnswersEveryCommandWithItsLength) {
    SimBytes page = {0x02, 0x80, 0x80, 0x00, 0x00};
    page.resize(5 + 128, 0x3C);
    SimBytes start = {0x08, 0x10, 0, 0, 0};
    start.resize(5 + 16, 0x01);
    const struct {
        SimBytes request;
        size_t answer;  // the reply the tool sees has one byte more
    } cases[] = {
        {{0x00}, 5}, {{0x00, 0x02}, 5}, {start, 1}, {{0x04, 0x40, 0x00, 0x01, 0x00}, 69},
        {{0x05, 0x01, 0x00, 0x01, 0x00, 0x00}, 1}, {page, 1}, {{0x0B}, 3}, {{0x09}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(Ask(c.request).size(), c.answer) << SimHex(c.request);
    EXPECT_EQ(sim.core.flash[0x80], 0x3C);
    EXPECT_EQ(sim.core.flash[0x7F], 0xFF);
    EXPECT_EQ(sim.core.programmingInfo, SimBytes(16, 0x01));
    EXPECT_TRUE(sim.Violations().empty());
}

TEST_F(SimReaderTest, RestartReturnsToNormalOperationAndItsText) {
    Ask({0x05, 0x01, 0xF0, 0x03, 0x00, 0xFF});  // 0xFF to 1008
    EXPECT_EQ(sim.core.config[1008], 0xFF);
    Ask({0x09});
    EXPECT_EQ(sim.Mode(), SimV24Link::Mode::Normal);
    EXPECT_EQ(sim.core.config[1008], 31);

    port.Close();
    Open(9600);
    sim.v24.options.answersX = false;  // a reader that wants waking first
    Text("\rx\r");
    EXPECT_TRUE(ReadAll().empty());
    Text("\x80\x80\x80!!!\rv\r");
    const SimBytes line = ReadAll();
    EXPECT_EQ(std::string(line.begin(), line.end()), "QXA4.20GM\r\n");
    Text("KpWd\rYEil\r");
    EXPECT_EQ(sim.Mode(), SimV24Link::Mode::Bootloader);
    EXPECT_EQ(sim.v24.bootloaderEntries, 1);

    // At the wrong speed nothing is understood.
    Ask({0x00});
    EXPECT_EQ(sim.Violations().back().what, "5 bytes at 9600 baud while the reader listens at 115200");
}

TEST_F(SimReaderTest, PacedBytesTakeTheirTimeOnTheLine) {
    sim.v24.options.paced = true;
    const auto before = clock.NowMs();
    EXPECT_EQ(Ask({0x04, 0x40, 0x00, 0x01, 0x00}).size(), 69u);
    // 10 bytes out, 74 back, 86.8 us each: 7.3 ms, and the 10 ms that
    // ReadAll waits in vain at the end.
    const auto elapsed = clock.NowMs() - before - 10;
    EXPECT_GE(elapsed, 7u);
    EXPECT_LE(elapsed, 9u);
}

}  // namespace
