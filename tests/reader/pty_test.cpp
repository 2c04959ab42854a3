// The whole V24 path over a real pseudo-terminal: the simulated reader linked
// as a COM port, identified and switched into its bootloader at 9600 baud,
// then read, written and restarted at 115200 baud.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "LogCapture.h"
#include "platform/Clock.h"
#include "reader/ConfigMemory.h"
#include "reader/ConfigModeStart.h"
#include "reader/DeviceOperations.h"
#include "reader/PortName.h"
#include "reader/ReaderConnect.h"
#include "reader/TDSRComm.h"
#include "reader/TProgV24.h"
#include "tests/sim/SimComPort.h"
#include "tests/sim/SimReader.h"
#include "tests/support/Bounded.h"

namespace {

// The fixture links the SimReader to a pseudo-terminal as COM port 7. It also resets the tool's
// global configuration state for each test.
class PtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim.core.FillValidSetup(3);
        ASSERT_TRUE(port.Open(7));
        // ConfigImage and SecretCount are globals of the tool; clearing them keeps one test's
        // reads from showing up in the next.
        std::memset(ConfigImage, 0, sizeof ConfigImage);
        SecretCount = 0;
    }
    void TearDown() override {
        // A test may leave a connection in the global CurrentProg. Deleting it before the port
        // closes releases the line first, and nulling it keeps the later nullptr checks
        // meaningful.
        delete CurrentProg;
        CurrentProg = nullptr;
        port.Close();
    }

    // Waits (a little real time) until the reader is in mode.
    bool WaitForMode(SimV24Link::Mode mode) {
        // Polls every 5 ms of real time for up to 5 s, because the reader runs beside the tool and
        // changes mode on its own thread.
        const auto until = platform::NowMs() + 5000;
        while (sim.Mode() != mode && platform::NowMs() < until) platform::SleepMs(5);
        return sim.Mode() == mode;
    }

    void ConnectBootloader() {
        auto* prog = new TProgV24;
        // CurrentProg is set before Connect so that TearDown deletes it even when Connect throws.
        CurrentProg = prog;
        try {
            prog->Connect(FormatPortName(7));
        } catch (const TCommError& e) {
            // FAIL returns only from this helper, so each caller must check CurrentProg itself
            // before going on.
            FAIL() << e.text;
        }
    }

    SimReader sim;
    // port is declared after sim, which it takes, so it is built after it.
    SimComPort port{sim, "zyn_pty_test"};
};

TEST_F(PtyTest, IdentifiesEntersReadsWritesAndRestarts) {
    sim.v24.SetMode(SimV24Link::Mode::Normal);
    // FormatPortName(7) resolves to com7 inside the port's own directory.
    ASSERT_EQ(std::string(FormatPortName(7)), (port.Dir() / "com7").string());

    TDSRComm text;
    ASSERT_TRUE(text.Open(FormatPortName(7), kOneStopBit));
    text.FlushRX();
    // In normal mode the reader answers "\rx\r" with its identity line.
    text.Write("\rx\r", 3);
    char line[81];
    ASSERT_TRUE(text.RXLine(line));
    EXPECT_STREQ(line, "QXA4.20GM");
    text.Write("\r", 1);
    // This text sequence moves the normal-mode reader into its bootloader. The test waits for that
    // before closing the text link, so the bootloader connection finds the port free.
    text.Write("KpWd\r", 5);
    text.Write("YEil\r", 5);
    ASSERT_TRUE(WaitForMode(SimV24Link::Mode::Bootloader));
    text.Close();

    ConnectBootloader();
    ASSERT_NE(CurrentProg, nullptr);
    ASSERT_TRUE(ReadConfiguration());
    auto config = sim.Config();
    // Compares the 768 bytes from offset 256 onward in the tool's image and in the reader's.
    EXPECT_EQ(0, std::memcmp(ConfigImage + 256, config.data() + 256, 768));

    // Each byte gets the low 8 bits of its offset; for example, 412 (0x19C) gives 0x9C.
    for (int i = 412; i < 1008; ++i) ConfigImage[i] = static_cast<unsigned char>(i);
    SetConfigWord(kCfgKeyRate, 0x1234);
    // The checksum word is set last, after the key rate, so it covers every change. The check
    // after the write compares 752 bytes, up to offset 1008.
    SetConfigWord(256, ConfigChecksum());
    WriteConfiguration();
    config = sim.Config();
    EXPECT_EQ(0, std::memcmp(ConfigImage + 256, config.data() + 256, 752));

    // Disconnect(true) restarts the reader into normal mode and clears CurrentProg.
    Disconnect(true);
    EXPECT_EQ(CurrentProg, nullptr);
    EXPECT_TRUE(WaitForMode(SimV24Link::Mode::Normal));
    EXPECT_EQ(sim.core.restarts, 1);

    // The streamed text is evaluated only when the expectation fails, so front() runs only when a
    // violation exists.
    EXPECT_TRUE(sim.Violations().empty()) << sim.Violations().front().what;
    // Every bootloader request must have arrived at 115200 baud.
    for (const auto& request : sim.Requests()) EXPECT_EQ(request.baud, 115200) << SimHex(request.bytes);
}

TEST_F(PtyTest, TheToolHoldsThePortAlone) {
    ConnectBootloader();
    TDSRComm other;
    // A second open fails while the tool holds the port, and the same open succeeds once the tool
    // is deleted.
    EXPECT_FALSE(other.Open(FormatPortName(7), kOneStopBit));
    delete CurrentProg;
    CurrentProg = nullptr;
    EXPECT_TRUE(other.Open(FormatPortName(7), kOneStopBit));
}

TEST_F(PtyTest, ALostLinkEndsTheReadAtOnce) {
    ConnectBootloader();
    {
        // Faults are set under sim.mutex because the reader handles requests on its own thread.
        // The loss hits the third request after those already made.
        std::lock_guard<std::mutex> lock(sim.mutex);
        sim.faults.On(static_cast<int>(sim.core.requests.size()) + 3, SimFault::LinkLoss);
    }
    LogCapture log(ProtocolLog, LogLevelInfo);
    const auto before = platform::NowMs();
    EXPECT_FALSE(ReadConfiguration());
    EXPECT_LT(platform::NowMs() - before, 1500u);  // no 2 s wait for a hung-up line
    EXPECT_EQ(CurrentProg, nullptr);
    // The log shows the progress reached before the loss, followed by the timeout.
    EXPECT_TRUE(log.Contains("Reading configuration:  16%RX timeout\n")) << log.Text();
}

TEST_F(PtyTest, APortThatNeverStopsSendingIsNoReader) {
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        sim.v24.SetMode(SimV24Link::Mode::Normal);
        // A paced reader that sends text without end and answers neither x nor v must not be taken
        // for a reader.
        sim.v24.options.paced = true;
        sim.v24.options.endlessText = true;
        sim.v24.options.answersX = false;
        sim.v24.options.answersV = false;
    }
    LogCapture log(ProtocolLog, LogLevelInfo);
    const auto before = platform::NowMs();
    EXPECT_FALSE(ConnectV24(7, 50));
    const auto took = platform::NowMs() - before;
    // Detection gives up within 8 s of real time, and the reader never enters its bootloader.
    EXPECT_LT(took, 8000u);
    EXPECT_EQ(log.Text(), AsLogged({std::string("Open port ") + FormatPortName(7) + " ", "OK\n"}) +
                              "Detecting V24 device:\nNo device found.\nConnecting to device: "
                              "communication failed\n");
    EXPECT_EQ(CurrentProg, nullptr);
    EXPECT_EQ(sim.v24.bootloaderEntries, 0);
}

// A peer that answers with the start of a frame and then one byte every
// 20 ms, never an end: each request gives up 3 s after it went out.
TEST_F(PtyTest, APeerThatDripsBytesHoldsARequestForItsLimitOnly) {
    ConnectBootloader();
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        // From the next request on, every answer drips one byte each 20 ms.
        sim.faults.From(static_cast<int>(sim.core.requests.size()) + 1, SimFault::Drip, 20);
    }
    std::string error;
    const auto before = platform::NowMs();
    try {
        CurrentProg->GetDeviceType();
    } catch (const TCommError& e) {
        error = e.text;
    }
    const auto took = platform::NowMs() - before;
    // The failure surfaces as an RX timeout thrown from GetDeviceType.
    EXPECT_EQ(error, "RX timeout");
    EXPECT_LT(took, 5000u);  // ending it at 512 bytes would take 10 s
}

TEST_F(PtyTest, AV24ConnectToADrippingPeerEndsInTime) {
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        sim.v24.SetMode(SimV24Link::Mode::Normal);
        sim.v24.options.paced = true;
        // Dripping starts with the first request, after text-mode detection and the
        // configuration-mode start have succeeded, so only the handshake fails.
        sim.faults.From(1, SimFault::Drip, 20);
    }
    LogCapture log(ProtocolLog, LogLevelInfo);
    const auto before = platform::NowMs();
    EXPECT_FALSE(ConnectV24(7, 200));
    EXPECT_LT(platform::NowMs() - before, 15000u);
    EXPECT_TRUE(log.Contains("Found ZYN reader.\nStarting configuration mode: OK\nConnecting to device: "
                             "communication failed\n"))
        << log.Text();
    EXPECT_EQ(sim.Requests().size(), 3u);  // the three handshake attempts
    EXPECT_EQ(CurrentProg, nullptr);
}

TEST_F(PtyTest, ANodeWithoutPermissionPointsToTheReadme) {
    // Root can open a node with mode 0, so the refusal cannot be produced when running as root.
    if (::geteuid() == 0) GTEST_SKIP() << "root opens whatever the mode";
    ASSERT_EQ(::chmod(port.pty.Path().c_str(), 0), 0);
    const std::string name = FormatPortName(7);
    const std::string refused =
        "Open port " + name + " Unable to open port " + name + "\nNo permission to open " + name +
        "; see the README on device access.\n";
    LogCapture log(ProtocolLog, LogLevelInfo);
    EXPECT_FALSE(ConnectV24(7, 0));
    StartConfigModeSerial(name.c_str(), 0);
    // Both connect paths log the same refusal, once each.
    EXPECT_EQ(log.Text(), refused + refused);
}

TEST_F(PtyTest, BytesAtTheWrongSpeedAreLost) {
    // The bootloader listens at 115200 baud; a tool at 9600 is not understood.
    TDSRComm text;
    ASSERT_TRUE(text.Open(FormatPortName(7), kOneStopBit));
    // A frame holding one zero byte, sent by the text link at its own speed, which the comment
    // above puts at 9600 baud.
    const auto frame = EncodeV24Frame(reinterpret_cast<const unsigned char*>("\0"), 1);
    text.Write(reinterpret_cast<const char*>(frame.data()), static_cast<int>(frame.size()));
    char byte;
    // No answer byte comes back.
    EXPECT_EQ(text.ReadByte(&byte), 0);
    const auto until = platform::NowMs() + 2000;
    while (sim.Violations().empty() && platform::NowMs() < until) platform::SleepMs(5);
    ASSERT_FALSE(sim.Violations().empty());
    EXPECT_NE(sim.Violations().front().what.find("at 9600 baud"), std::string::npos);
    EXPECT_TRUE(sim.Requests().empty());
}

}  // namespace
