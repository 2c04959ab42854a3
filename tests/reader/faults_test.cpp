// Every fault of the simulated reader, injected into reading, writing and
// disconnecting: each ends in its error text, with the connection as the
// operation leaves it, and no part of the configuration is lost or
// half-written without the error being reported.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "LogCapture.h"
#include "ReaderFixture.h"
#include "reader/DeviceOperations.h"

namespace {

struct FaultCase {
    const char* name;
    SimFault fault;
    int param;
    const char* error;  // "" when the operation still succeeds
};

const FaultCase kFaults[] = {
    {"silence", SimFault::Silence, 0, "RX timeout"},
    {"late first byte", SimFault::LateFirstByte, 2500, "RX timeout"},
    {"first byte late but in time", SimFault::LateFirstByte, 1900, ""},
    {"gap between bytes", SimFault::ByteGap, 150, "RX timeout"},
    {"wrong checksum", SimFault::WrongChecksum, 0, "RX wrong checksum"},
    {"wrong start byte", SimFault::WrongStartByte, 0, "RX wrong answer"},
    {"reply one byte short", SimFault::ShortReply, 0, "communication failed"},
    {"reply one byte long", SimFault::LongReply, 0, "communication failed"},
    {"endless byte stream", SimFault::EndlessStream, 0, "RX wrong answer"},
    {"reply dripping without end", SimFault::Drip, 20, "RX timeout"},
    {"link loss", SimFault::LinkLoss, 0, "RX timeout"},
    {"stale duplicate reply", SimFault::StaleDuplicate, 0, ""},
};

class FaultTest : public ReaderFixture, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override { Connect(); }
    int Base() { return RequestCount(); }
};

TEST_P(FaultTest, ReadConfigurationReportsAndDisconnects) {
    const FaultCase& c = GetParam();
    const int faulty = 5;  // the fifth block, 512 to 575
    sim.faults.On(Base() + faulty, c.fault, c.param);
    LogCapture log(ProtocolLog, LogLevelInfo);
    const auto before = clock.NowMs();
    const bool valid = ReadConfiguration();
    const auto config = sim.Config();
    if (!*c.error) {
        EXPECT_TRUE(valid);
        EXPECT_NE(CurrentProg, nullptr);
        EXPECT_EQ(0, std::memcmp(ConfigImage + 256, config.data() + 256, 768));
        return;
    }
    EXPECT_FALSE(valid);
    EXPECT_EQ(CurrentProg, nullptr);
    EXPECT_TRUE(log.Contains(std::string("Reading configuration:  33%") + c.error + "\n")) << log.Text();
    EXPECT_FALSE(log.Contains("Product type")) << log.Text();
    // What was read before the fault is the reader's; nothing after it was read.
    EXPECT_EQ(0, std::memcmp(ConfigImage + 256, config.data() + 256, 4 * 64));
    for (int i = 576; i < 1024; ++i) ASSERT_EQ(ConfigImage[i], 0xFF) << i;
    if (c.fault == SimFault::LinkLoss) {
        EXPECT_LT(clock.NowMs() - before, 2000u);  // a dead line is not waited for
    }
    if (c.fault == SimFault::Drip) {  // bytes that keep coming do not stretch the wait
        EXPECT_LE(clock.NowMs() - before, static_cast<std::uint64_t>(TProgV24::kReplyLimitMs));
    }
}

TEST_P(FaultTest, WriteConfigurationStopsAtTheFaultAndSaysSo) {
    const FaultCase& c = GetParam();
    ASSERT_TRUE(ReadConfiguration());
    const auto old = sim.Config();
    for (int i = 262; i < 1008; ++i) ConfigImage[i] = static_cast<unsigned char>(~ConfigImage[i]);
    const int faulty = 7;  // the block at 640
    sim.faults.On(Base() + faulty, c.fault, c.param);
    std::string error = "none";
    try {
        WriteConfiguration();
    } catch (const TCommError& e) {
        error = e.text;
    }
    ASSERT_NE(CurrentProg, nullptr);  // the connection stays
    const auto config = sim.Config();
    if (!*c.error) {
        EXPECT_EQ(error, "none");
        EXPECT_EQ(0, std::memcmp(ConfigImage + 256, config.data() + 256, 752));
        return;
    }
    EXPECT_EQ(error, c.error);
    // The blocks before the fault are written, the ones after it untouched.
    EXPECT_EQ(0, std::memcmp(ConfigImage + 256, config.data() + 256, 6 * 64));
    EXPECT_EQ(0, std::memcmp(old.data() + 704, config.data() + 704, 1008 - 704));
    EXPECT_EQ(sim.RequestsOf(0x05).size(), 7u);
}

TEST_P(FaultTest, RestartFailureKeepsTheConnection) {
    const FaultCase& c = GetParam();
    for (int step = 1; step <= 3; ++step) {  // read 1016, write 1008, restart
        ResetGlobals();
        sim.v24.SetMode(SimV24Link::Mode::Bootloader);
        sim.faults.Clear();
        if (c.fault == SimFault::LinkLoss) {
            if (step > 1) break;  // the line stays dead
        }
        Connect();
        sim.faults.On(Base() + step, c.fault, c.param);
        LogCapture log(ProtocolLog, LogLevelInfo);
        std::string error;
        try {
            Disconnect(true);
        } catch (const TCommError& e) {
            error = e.text;
        }
        EXPECT_EQ(error, c.error) << "step " << step;
        if (*c.error) {
            EXPECT_NE(CurrentProg, nullptr) << "step " << step;
            EXPECT_FALSE(log.Contains("OK")) << log.Text();
        } else {
            EXPECT_EQ(CurrentProg, nullptr);
            EXPECT_EQ(log.Text(), "Disconnecting: OK\n");
        }
        clock.Advance(5000);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const ::testing::TestParamInfo<FaultCase>& param) {
                             std::string name;
                             for (const char* p = param.param.name; *p; ++p) {
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             }
                             return name;
                         });

TEST_F(ReaderFixture, FaultsFromARequestOnLastUntilCleared) {
    Connect();
    sim.faults.From(RequestCount() + 2, SimFault::WrongChecksum);
    EXPECT_NO_THROW(CurrentProg->GetDeviceType());
    for (int i = 0; i < 3; ++i) EXPECT_THROW(CurrentProg->GetDeviceType(), TCommError);
    sim.faults.Clear();
    EXPECT_NO_THROW(CurrentProg->GetDeviceType());
}

}  // namespace
