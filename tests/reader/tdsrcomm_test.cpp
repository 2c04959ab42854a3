// The 9600-baud port of the configuration-mode start: line reading with its
// time-outs, single bytes, a closed port, and the COM port names.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "LogCapture.h"
#include "ReaderFixture.h"
#include "reader/PortName.h"
#include "reader/TDSRComm.h"

namespace {

// Each test starts with the simulated V24 link in normal mode and the port open with one stop bit;
// the ASSERT ends a test at once if that open fails, so no test runs against a closed port by
// accident.
class TDSRCommTest : public ReaderFixture {
protected:
    void SetUp() override {
        sim.v24.SetMode(SimV24Link::Mode::Normal);
        ASSERT_TRUE(port.Open(kSimPortPath, kOneStopBit));
    }

    // The reader sends text, arriving ms from now.
    void Send(const std::string& text, std::uint64_t ms = 0) {
        // The delay becomes an absolute arrival time, the clock's milliseconds plus ms, scaled by
        // 1,000,000: at 1000 ms with ms = 250 the bytes arrive at 1,250,000,000.
        sim.v24.SendRaw(SimBytes(text.begin(), text.end()), (clock.NowMs() + ms) * 1000000ull);
    }

    // The 81-byte buffer holds an 80-character line and its terminator, and the '#' fill means the
    // returned string holds only what RXLine wrote up to its terminator; on an expected failure
    // the buffer is not read and "" comes back.
    std::string Line(bool expected = true) {
        char out[81];
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(port.RXLine(out), expected);
        return expected ? std::string(out) : std::string();
    }

    TDSRComm port;
};

// The settings are the ones the fixture's port layer recorded on the last open, so the second open
// must replace them with two stop bits.
TEST_F(TDSRCommTest, OpensAt9600WithTheChosenStopBits) {
    EXPECT_EQ(ports.lastSettings.baud, 9600);
    EXPECT_EQ(ports.lastSettings.stopBits, 1);
    EXPECT_TRUE(ports.lastSettings.rts);
    EXPECT_FALSE(ports.lastSettings.dtr);
    EXPECT_TRUE(port.Open(kSimPortPath, kTwoStopBits));  // reopening closes first
    EXPECT_EQ(ports.lastSettings.stopBits, 2);
}

TEST_F(TDSRCommTest, ReadsLinesUpToTheirCarriageReturn) {
    Send("QXA123\r\nABC\r");
    EXPECT_EQ(Line(), "QXA123");
    // The stray line feed after the first carriage return must not start the second line.
    EXPECT_EQ(Line(), "ABC");  // the line feed before it is skipped
    Send(std::string(100, 'a') + "\r");
    // The 100-character line is cut to 80; since the lone carriage return then gives "", the 20
    // extra characters and their carriage return were dropped rather than read as the next line.
    EXPECT_EQ(Line(), std::string(80, 'a'));
    Send("\r");
    EXPECT_EQ(Line(), "");
}

// The first byte may come 450 ms after the call but not 600; a pause of 250 ms inside a line is
// allowed but 400 is not; a line feed 200 ms in does not restart the pause timer, so the next byte
// at 400 still fails.
TEST_F(TDSRCommTest, LineTimeOuts) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::uint64_t>> pieces;  // text and when it arrives
        bool complete;
    } cases[] = {
        {"silence", {}, false},
        {"first byte in time", {{"QXA\r", 450}}, true},
        {"first byte late", {{"QXA\r", 600}}, false},
        {"short pause", {{"QXA", 0}, {"1\r", 250}}, true},
        {"long pause", {{"QXA", 0}, {"1\r", 400}}, false},
        {"line feeds are no activity", {{"QXA", 0}, {"\n", 200}, {"1\r", 400}}, false},
    };
    for (const auto& c : cases) {
        // Late pieces of the case before arrive during these 2000 ms, and the flush then discards
        // them, so each case starts with an empty receive side.
        clock.Advance(2000);  // the rest of the case before has arrived ...
        port.FlushRX();       // ... and is gone
        for (const auto& piece : c.pieces) Send(piece.first, piece.second);
        const auto before = clock.NowMs();
        char out[81];
        EXPECT_EQ(port.RXLine(out), c.complete) << c.name;
        if (!c.complete) {
            // A line that does not complete must be given up within one second.
            EXPECT_LT(clock.NowMs() - before, 1000u) << c.name;
        }
    }
}

// The reader sends a paced stream with no carriage return and no pause: both the flush and the
// line read must stop after about a second instead of waiting for silence.
TEST_F(TDSRCommTest, BytesWithoutEndStopFlushAndLineAfterOneSecond) {
    {
        // The simulator's options are changed only while holding sim.mutex.
        std::lock_guard<std::mutex> lock(sim.mutex);
        sim.v24.options.paced = true;  // 9600 baud: a byte every 1.04 ms, never a pause
        sim.v24.options.endlessText = true;
    }
    LogCapture protocol(port.protocol, LogLevelInfo);
    auto before = clock.NowMs();
    port.FlushRX();
    EXPECT_GE(clock.NowMs() - before, 1000u);
    EXPECT_LE(clock.NowMs() - before, 1031u);

    before = clock.NowMs();
    char out[81];
    EXPECT_FALSE(port.RXLine(out));
    EXPECT_GE(clock.NowMs() - before, 1000u);
    EXPECT_LE(clock.NowMs() - before, 1050u);
    // The log line names 500, while the measured wait is at least 1000 ms.
    EXPECT_TRUE(protocol.Contains("RXLine Timeout (500)")) << protocol.Text();

    // Once the stream stops, lines are read as before.
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        sim.v24.options.endlessText = false;
    }
    port.FlushRX();
    Send("QXA1\r");
    EXPECT_EQ(Line(), "QXA1");
}

// With nothing sent, ReadByte returns 0 after 30 to 32 ms; a byte due at 20 ms comes within that
// wait and is returned with 1.
TEST_F(TDSRCommTest, ReadByteWaitsThirtyMilliseconds) {
    char byte = 0;
    auto before = clock.NowMs();
    EXPECT_EQ(port.ReadByte(&byte), 0);
    EXPECT_GE(clock.NowMs() - before, 30u);
    EXPECT_LE(clock.NowMs() - before, 32u);
    Send("x", 20);
    EXPECT_EQ(port.ReadByte(&byte), 1);
    EXPECT_EQ(byte, 'x');
    Send("abc");
    before = clock.NowMs();
    // The flush plus one empty 30 ms read must stay within 70 ms, and the three bytes sent before
    // must be gone.
    port.FlushRX();
    EXPECT_EQ(port.ReadByte(&byte), 0);
    EXPECT_LE(clock.NowMs() - before, 70u);
}

// The three written bytes reach the simulator as two text lines, "" and "x", and the reader's
// answer line is read back through the same port.
TEST_F(TDSRCommTest, WritesReachTheReader) {
    EXPECT_EQ(port.Write("\rx\r", 3), 3);
    EXPECT_EQ(Line(), "QXA4.20GM");
    EXPECT_EQ(sim.TextLines(), (std::vector<std::string>{"", "x"}));
    EXPECT_TRUE(sim.Violations().empty());
}

// Only the first Close succeeds; after it every call reports failure (-1 or false) and nothing
// reaches the simulator.
TEST_F(TDSRCommTest, AClosedPortRefusesEverything) {
    EXPECT_TRUE(port.Close());
    EXPECT_FALSE(port.Close());
    EXPECT_EQ(port.Write("!", 1), -1);
    char byte;
    EXPECT_EQ(port.ReadByte(&byte), -1);
    unsigned char buffer[TDSRComm::kBufferSize];
    EXPECT_EQ(port.ReadAvailable(buffer), -1);
    char out[81];
    EXPECT_FALSE(port.RXLine(out));
    EXPECT_TRUE(sim.TextLines().empty());
}

// Numbers 0, -1 and 257 are refused with nullptr and leave the shared buffer alone; 9 and 10
// become /dev/ttyS8 and /dev/ttyS9, and 256 becomes com256 inside the directory named by
// ZYN_PORT_DIR.
TEST(PortNameTest, FormatsTheDeviceNodeOfEachComPort) {
    const auto dir = std::filesystem::temp_directory_path() / "zyn_portname_test";
    ::setenv("ZYN_PORT_DIR", dir.c_str(), 1);
    std::strcpy(PortNameBuffer, "untouched");
    for (int n : {0, -1, 257}) {
        EXPECT_EQ(FormatPortName(n), nullptr) << n;
        EXPECT_STREQ(PortNameBuffer, "untouched");
    }
    EXPECT_STREQ(FormatPortName(9), "/dev/ttyS8");
    // The result is the shared PortNameBuffer itself, so each call overwrites the text of the one
    // before.
    EXPECT_EQ(FormatPortName(10), PortNameBuffer);
    EXPECT_STREQ(PortNameBuffer, "/dev/ttyS9");
    EXPECT_EQ(std::string(FormatPortName(256)), (dir / "com256").string());
    ::unsetenv("ZYN_PORT_DIR");
}

}  // namespace
