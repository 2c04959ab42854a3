// The whole job from the Connect command on: connect, read the
// configuration, change and write it, disconnect with restart. Over the
// simulated USB bus (HID and driver bootloaders, after each kind's
// configuration-mode entry) and over V24 on a real pseudo-terminal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "UsbFixture.h"
#include "reader/ConfigMemory.h"
#include "reader/DeviceOperations.h"
#include "reader/ReaderConnect.h"
#include "tests/sim/SimComPort.h"

namespace {

// Reads, changes one setup byte, writes, and restarts; the reader must hold
// the change and have left its bootloader.
void ReadWriteRestart(SimReader& sim) {
    ASSERT_TRUE(ReadConfiguration());
    const auto before = sim.Config();
    EXPECT_EQ(std::memcmp(ConfigImage + 256, before.data() + 256, 768), 0);
    ConfigImage[kCfgV24Byte] ^= 0x5A;
    SetConfigWord(kCfgSetupChecksum, ConfigChecksum());
    WriteConfiguration();
    const auto after = sim.Config();
    EXPECT_EQ(after[kCfgV24Byte], before[kCfgV24Byte] ^ 0x5A);
    EXPECT_EQ(std::memcmp(ConfigImage + 256, after.data() + 256, 752), 0);
    Disconnect(true);
    EXPECT_EQ(CurrentProg, nullptr);
    EXPECT_TRUE(sim.Violations().empty());
}

class EndToEndUsbTest : public UsbFixture {};

TEST_F(EndToEndUsbTest, EveryTransportAfterItsKindsEntry) {
    const struct {
        const char* name;
        SimUsbKind kind;
        SimBootPath boot;
    } cases[] = {
        {"RD on HID", SimUsbKind::HidRD, SimBootPath::Hid},
        {"keyboard LEDs on HID", SimUsbKind::Keyboard, SimBootPath::Hid},
        {"SF on the driver", SimUsbKind::HidSF, SimBootPath::Driver},
        {"CDC on the driver", SimUsbKind::Cdc, SimBootPath::Driver},
        {"FTDI on HID", SimUsbKind::Ftdi, SimBootPath::Hid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SimUsbBus caseBus;
        SimUsbInstall install(caseBus);
        LogCapture caseLog(ProtocolLog, LogLevelInfo);
        SimUsbReader& reader = caseBus.Add(c.kind);
        reader.bootPath = c.boot;
        reader.refuseNormalFeature = c.kind == SimUsbKind::Keyboard;  // the LED signal
        ASSERT_TRUE(ConnectUSB(200));
        EXPECT_EQ(reader.entries, 1);
        ReadWriteRestart(reader.sim);
        EXPECT_EQ(reader.GetState(), SimUsbReader::State::Normal);
        EXPECT_EQ(reader.sim.core.restarts, 1);
        EXPECT_TRUE(caseLog.Contains("Product type: ZYN Sarnet (V3)\nFirmware: V4.20GM\nBootloader: V1.02\n"
                                     "Size of flash: 32 kBytes\nWriting configuration: 100%\nDisconnecting: OK\n"));
        EXPECT_EQ(caseBus.liveHidHandles, 0);
    }
}

class EndToEndPtyTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim.core.FillValidSetup(5);
        sim.v24.SetMode(SimV24Link::Mode::Normal);
        std::memset(ConfigImage, 0, sizeof ConfigImage);
        SecretCount = 0;
        ASSERT_TRUE(port.Open(4));
    }
    void TearDown() override {
        delete CurrentProg;
        CurrentProg = nullptr;
        port.Close();
    }

    SimReader sim;
    SimComPort port{sim, "zyn_e2e"};
};

TEST_F(EndToEndPtyTest, ConnectReadWriteRestartOverV24) {
    LogCapture log(ProtocolLog, LogLevelInfo);
    ASSERT_TRUE(ConnectV24(4, 50)) << log.Text();
    EXPECT_TRUE(log.Contains("Found ZYN reader.\nStarting configuration mode: OK\nConnecting to device: OK\n"));
    ReadWriteRestart(sim);
    // The restart reply comes before the reader leaves its bootloader.
    const auto until = platform::NowMs() + 5000;
    while (sim.Mode() != SimV24Link::Mode::Normal && platform::NowMs() < until) platform::SleepMs(5);
    EXPECT_EQ(sim.Mode(), SimV24Link::Mode::Normal);
    EXPECT_EQ(sim.RequestsOf(0x09).size(), 1u);
}

}  // namespace
