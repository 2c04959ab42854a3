// The V24 programmer's connect, the receive purge before each request, and
// the serial port's line-error report.
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "ReaderFixture.h"
#include "reader/TComm.h"
#include "reader/TProgV24.h"

namespace {

// TryConnect installs a fresh TProgV24 as CurrentProg and turns a thrown TCommError into its text,
// "" meaning the connect succeeded.
class TProgV24Test : public ReaderFixture {
protected:
    // Connects and returns the error text, "" on success.
    std::string TryConnect(const char* path) {
        // The programmer from an earlier call in the same test is deleted first; its destructor
        // closes its port, as the last test checks.
        delete CurrentProg;
        auto* prog = new TProgV24;
        CurrentProg = prog;
        try {
            prog->Connect(path);
            return "";
        } catch (const TCommError& error) {
            return error.text;
        }
    }
};

// Connect returns the device type, 7, after a fixed progress log; the port is opened at 115200
// baud with one stop bit, RTS on and DTR off; three requests go out, those at index 1 and 2 being
// 00 02 and 00.
TEST_F(TProgV24Test, ConnectOpensAtTheBootloadersSpeedAndShakesHands) {
    auto* prog = new TProgV24;
    CurrentProg = prog;
    LogCapture progress(prog->progress);
    const auto before = clock.NowMs();
    EXPECT_EQ(prog->Connect(kSimPortPath), 7);
    EXPECT_EQ(progress.Text(), std::string("Open port ") + kSimPortPath +
                                   " at 115200 baud\nContacting processor: OK\nContacting bootloader: \n"
                                   "Found bootloader V1.02\nDevice type is 7\n");
    EXPECT_EQ(ports.lastSettings.baud, 115200);
    EXPECT_EQ(ports.lastSettings.stopBits, 1);
    EXPECT_TRUE(ports.lastSettings.rts);
    EXPECT_FALSE(ports.lastSettings.dtr);
    // Exactly 300 ms passes because the simulated replies come without delay; the only wait is the
    // pause after opening.
    EXPECT_EQ(clock.NowMs() - before, 300u);  // the pause after opening
    ASSERT_EQ(RequestCount(), 3);
    EXPECT_EQ(Request(1), (SimBytes{0x00, 0x02}));
    EXPECT_EQ(Request(2), SimBytes{0x00});
    EXPECT_TRUE(sim.Violations().empty());
}

// Every request from the first on is left unanswered: three handshakes, each given 2000 ms, make
// 300 + 3 × 2000 = 6300 ms, after which Connect throws "communication failed".
TEST_F(TProgV24Test, ConnectGivesUpAfterThreeSilentHandshakes) {
    sim.faults.From(1, SimFault::Silence);
    auto* prog = new TProgV24;
    CurrentProg = prog;
    LogCapture progress(prog->progress);
    const auto before = clock.NowMs();
    std::string error;
    try {
        prog->Connect(kSimPortPath);
    } catch (const TCommError& e) {
        error = e.text;
    }
    EXPECT_EQ(error, "communication failed");
    EXPECT_TRUE(progress.Contains("Contacting processor: ...")) << progress.Text();
    EXPECT_EQ(RequestCount(), 3);
    EXPECT_EQ(clock.NowMs() - before, 300u + 3 * 2000u);
}

// A wrong checksum on the first request and an endless stream on the second are each retried, so
// Connect still succeeds after five requests.
TEST_F(TProgV24Test, HandshakeSurvivesTwoBrokenReplies) {
    sim.faults.On(1, SimFault::WrongChecksum);
    sim.faults.On(2, SimFault::EndlessStream);
    EXPECT_EQ(TryConnect(kSimPortPath), "");
    EXPECT_EQ(RequestCount(), 5);  // three handshakes, two version requests
}

// A refused open and a path that does not exist give the same message with the path, and no
// request is sent.
TEST_F(TProgV24Test, ConnectReportsAPortThatDoesNotOpen) {
    ports.refuseOpen = true;
    EXPECT_EQ(TryConnect(kSimPortPath), std::string("unable to open port ") + kSimPortPath);
    EXPECT_EQ(TryConnect("/nonexistent/zyn-port"), "unable to open port /nonexistent/zyn-port");
    EXPECT_EQ(RequestCount(), 0);
}

// The reply to the read at 256 comes 2500 ms late, after the 2000 ms time-out; it arrives during
// the next second, and the read at 320 must still return bytes 320 to 383 of the configuration, so
// received bytes are purged before each request.
TEST_F(TProgV24Test, AReplyAfterItsTimeOutIsNotTakenForTheNext) {
    Connect();
    unsigned char block[64];
    const int first = RequestCount() + 1;
    sim.faults.On(first, SimFault::LateFirstByte, 2500);
    std::string error;
    try {
        BootReadMemory(256, 64, block);
    } catch (const TCommError& e) {
        error = e.text;
    }
    EXPECT_EQ(error, "RX timeout");
    clock.Advance(1000);  // the late reply to 256 has arrived by now
    BootReadMemory(320, 64, block);
    const auto config = sim.Config();
    EXPECT_EQ(0, std::memcmp(block, config.data() + 320, 64));

    // A reply that comes twice: the copy is gone before the next request.
    sim.faults.On(RequestCount() + 1, SimFault::StaleDuplicate);
    BootReadMemory(384, 64, block);
    BootReadMemory(448, 64, block);
    EXPECT_EQ(0, std::memcmp(block, config.data() + 448, 64));
}

// All three line-error bits are set at once; the log holds break, frame and overrun in that order,
// with no separators between the messages.
TEST_F(TProgV24Test, LineErrorsAreLoggedInTheirFixedOrder) {
    Connect();
    LogCapture errors(CommErrorLog);
    ports.pendingLineErrors = platform::kLineOverrun | platform::kLineFrame | platform::kLineBreak;
    CurrentProg->GetDeviceType();
    EXPECT_EQ(errors.Text(), "CE_BREAK: Break detectedCE_FRAME: Frame-ErrorCE_OVERRUN: Overrun-Error");
}

// A programmer that never connected throws "RX timeout" without the clock moving, so no time-out
// is waited for on a closed port.
TEST_F(TProgV24Test, AProgrammerWithoutAPortSendsNothingAndTimesOut) {
    TProgV24 prog;
    const auto before = clock.NowMs();
    std::string error;
    try {
        prog.GetDeviceType();
    } catch (const TCommError& e) {
        error = e.text;
    }
    EXPECT_EQ(error, "RX timeout");
    EXPECT_EQ(clock.NowMs(), before);  // a closed port is not waited on
}

// After the link is lost, the next request's failed write only goes to the error log, whose text
// must begin with the WriteFile message; the caller sees "RX timeout" instead.
TEST_F(TProgV24Test, AWriteOnADeadLineIsLoggedOnly) {
    Connect();
    sim.faults.On(RequestCount() + 1, SimFault::LinkLoss);
    EXPECT_THROW(CurrentProg->GetDeviceType(), TCommError);
    LogCapture errors(CommErrorLog);
    std::string error;
    try {
        CurrentProg->GetDeviceType();
    } catch (const TCommError& e) {
        error = e.text;
    }
    EXPECT_EQ(error, "RX timeout");
    EXPECT_EQ(errors.Text().rfind("WriteFile: Fehler 5", 0), 0u) << errors.Text();
}

// CurrentProg is set to nullptr after the delete so it does not point to a deleted programmer.
TEST_F(TProgV24Test, DestructorClosesThePort) {
    Connect();
    EXPECT_TRUE(ports.portOpen);
    delete CurrentProg;
    CurrentProg = nullptr;
    EXPECT_FALSE(ports.portOpen);
}

}  // namespace
