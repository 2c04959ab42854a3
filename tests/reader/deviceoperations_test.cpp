// Reading, writing and disconnecting a reader through the device operations,
// against the simulated reader over an in-process port.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "LogCapture.h"
#include "ReaderFixture.h"
#include "platform/Beep.h"
#include "reader/ConfigMemory.h"
#include "reader/DeviceOperations.h"

namespace {

// Sounds nothing and keeps each beep's kind in order, so a test can check which beeps, if any,
// were asked for.
struct RecordingBeeper : platform::Beeper {
    std::vector<platform::BeepKind> beeps;
    void Beep(platform::BeepKind kind) override { beeps.push_back(kind); }
};

// Every test begins connected; Connect itself makes three requests, which is why
// RequestsSinceConnect skips three and the unconnected tests still count three.
class DeviceOperationsTest : public ReaderFixture {
protected:
    void SetUp() override { Connect(); }

    // The requests made since the connect.
    std::vector<SimBytes> RequestsSinceConnect() {
        std::vector<SimBytes> list;
        const auto all = sim.Requests();
        for (size_t i = 3; i < all.size(); ++i) list.push_back(all[i].bytes);
        return list;
    }

    // Compares image and reader memory over the half-open range from..to; to must not be below
    // from, since the size is cast to size_t.
    bool ImageMatchesReader(int from, int to) {
        const auto config = sim.Config();
        return std::memcmp(ConfigImage + from, config.data() + from, static_cast<size_t>(to - from)) == 0;
    }
};

TEST_F(DeviceOperationsTest, ReadConfigurationFillsTheImageAndReports) {
    LogCapture log(ProtocolLog, LogLevelInfo);
    // Filling with 0x11 first shows which bytes the read wrote from the reader and which it set
    // itself.
    std::memset(ConfigImage, 0x11, sizeof ConfigImage);
    ASSERT_TRUE(ReadConfiguration());
    EXPECT_TRUE(ImageMatchesReader(256, 1024));
    // Bytes 0 to 255 are not read from the reader but set to 0xFF.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(ConfigImage[i], 0xFF) << i;
    EXPECT_EQ(log.Text(),
              "Reading configuration: 100%\nProduct type: ZYN Sarnet (V3)\nFirmware: V4.20GM\n"
              "Bootloader: V1.02\nSize of flash: 32 kBytes\n");
    // Twelve reads of 64 bytes cover 256 to 1023; after block i the percentage is i*100/12
    // truncated, so block 1 gives 8 and block 7 gives 58.
    EXPECT_EQ(log.Percentages("Reading configuration: "),
              (std::vector<int>{0, 8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91, 100}));
    const auto requests = RequestsSinceConnect();
    ASSERT_EQ(requests.size(), 13u);
    for (int i = 0; i < 12; ++i) {
        // A read request is 0x04, length 0x40, address low and high byte, then 0; for i = 1 the
        // address 320 is 0x0140, sent as 0x40 0x01.
        const unsigned address = 256 + 64 * static_cast<unsigned>(i);
        EXPECT_EQ(requests[static_cast<size_t>(i)],
                  (SimBytes{0x04, 0x40, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8), 0}));
    }
    EXPECT_EQ(requests[12], SimBytes{0x00});
    // The read keeps the connection open.
    EXPECT_NE(CurrentProg, nullptr);
}

// Each case first restores a default reader (standard device information, bootloader 0x0102, no
// flash-size answer, a valid setup), then applies its own change last so it overrides those
// defaults.
TEST_F(DeviceOperationsTest, ReadConfigurationJudgesWhatTheReaderHolds) {
    const struct {
        const char* name;
        std::function<void(SimReader&)> prepare;
        bool valid;
        std::vector<std::string> lines;  // expected in the protocol
        std::vector<std::string> absent;
    } cases[] = {
        {"product 33", [](SimReader& s) { s.core.SetDeviceInfo({33, 0x0420, 1, 32}); }, false,
         {"Product type: Unknown product type 33\n"}, {"Firmware:"}},
        {"product 53", [](SimReader& s) { s.core.SetDeviceInfo({53, 0x0420, 1, 32}); }, false,
         {"Unknown product type 53\n"}, {}},
        {"product 61", [](SimReader& s) { s.core.SetDeviceInfo({61, 0x0420, 4, 32}); }, true,
         {"Product type: ZYN Dorva (Fast,V3)\nFirmware: V4.20RQ\n"}, {}},
        {"product 20", [](SimReader& s) { s.core.SetDeviceInfo({20, 0x0420, 9, 32}); }, true,
         {"ZYN Pelmo (V2.5)\nFirmware: V4.20 (Unknown Variant)N\n"}, {}},
        {"firmware 9.99", [](SimReader& s) { s.core.SetDeviceInfo({31, 0x0999, 1, 32}); }, true,
         {"Firmware: V9.99GM\n"}, {}},
        {"firmware 9.9A", [](SimReader& s) { s.core.SetDeviceInfo({31, 0x099A, 1, 32}); }, false,
         {"Firmware: Unknown\n"}, {"Bootloader:"}},
        {"firmware 3.FF",
         [](SimReader& s) { s.core.SetDeviceInfo({31, 0x03FF, 1, 16}); }, false,
         {"Size of flash: 16 kBytes\nThe firmware version of this device does not support a configuration.\n"}, {}},
        {"old firmware, old bootloader",
         [](SimReader& s) {
             // Firmware 0x0408 lies below V4.09 and bootloader 0x0101 below V1.02, so the flash
             // size stays unknown, yet the read still counts as valid.
             s.core.SetDeviceInfo({31, 0x0408, 1, 32});
             s.core.bootloaderVersion = 0x0101;
         },
         true, {"Bootloader: V1.01\nSize of flash: Unknown. At least firmware V4.09 or bootloader V1.02 is required.\n"},
         {}},
        {"old firmware asks the bootloader",
         [](SimReader& s) {
             // A flash byte of 0xFF with firmware below 4.09 sends the read to the bootloader,
             // whose answer of 20 is reported as invalid.
             s.core.SetDeviceInfo({31, 0x0408, 1, 0xFF});
             s.core.flashSizeAnswer = 20;
         },
         true, {"Size of flash: Invalid\n"}, {}},
        {"firmware 4.09 reads byte 1012", [](SimReader& s) { s.core.SetDeviceInfo({31, 0x0409, 1, 0xFF}); }, true,
         {"Size of flash: Invalid\n"}, {}},
        {"no magic",
         [](SimReader& s) {
             s.core.config[258] = 0;
             // Renewing the checksum after the change keeps the checksum test passing, so the
             // magic or version check is the one that fails; the bad checksum case flips a bit of
             // byte 700 without renewing it.
             s.core.RenewSetupChecksum();
         },
         false, {"The device contains no configuration data.\n"}, {}},
        {"bad checksum", [](SimReader& s) { s.core.config[700] ^= 1; }, false,
         {"The device contains no valid configuration data.\n"}, {}},
        {"version 2",
         [](SimReader& s) {
             s.core.config[260] = 2;
             s.core.RenewSetupChecksum();
         },
         false, {"The device contains configuration data (V2), which is not supported by this program.\n"}, {}},
    };
    for (const auto& c : cases) {
        SimReader& reader = sim;
        {
            // The reader's core is changed only under its mutex, and the lock is released before
            // ReadConfiguration sends requests to it.
            std::lock_guard<std::mutex> lock(reader.mutex);
            reader.core.SetDeviceInfo(SimDeviceInfo());
            reader.core.bootloaderVersion = 0x0102;
            reader.core.flashSizeAnswer = -1;
            reader.core.FillValidSetup();
            c.prepare(reader);
        }
        LogCapture log(ProtocolLog, LogLevelInfo);
        // Product codes 33 and 53, firmware 0x099A and 0x03FF, and the three setup faults give
        // false; every other case is still a usable read.
        EXPECT_EQ(ReadConfiguration(), c.valid) << c.name;
        for (const auto& line : c.lines) EXPECT_TRUE(log.Contains(line)) << c.name << ":\n" << log.Text();
        for (const auto& piece : c.absent) EXPECT_FALSE(log.Contains(piece)) << c.name << ":\n" << log.Text();
        // Even a rejected read leaves the connection in place.
        EXPECT_NE(CurrentProg, nullptr) << c.name;
    }
    // Only firmware below 4.09 asked the bootloader for the flash size, and
    // only when the bootloader knows the command.
    EXPECT_EQ(sim.RequestsOf(0x0B).size(), 2u);
}

TEST_F(DeviceOperationsTest, WriteConfigurationWritesTheSetupRecordInFourteenBlocks) {
    ASSERT_TRUE(ReadConfiguration());
    for (int i = 262; i < 1008; ++i) ConfigImage[i] = static_cast<unsigned char>(i * 13);
    // The word at 256 is set to ConfigChecksum() of the edited image, so the record written
    // carries a checksum matching its new bytes.
    SetConfigWord(256, ConfigChecksum());
    std::memset(ConfigImage + 1008, 0x00, 16);  // never leaves the image
    // A snapshot of the reader before the write; only its bytes from 1008 on are compared
    // afterwards.
    const auto deviceInfo = sim.Config();
    const size_t before = RequestsSinceConnect().size();
    LogCapture log(ProtocolLog, LogLevelInfo);

    WriteConfiguration();

    EXPECT_EQ(log.Text(), "Writing configuration: 100%\n");
    // The blocks are 11 of 64 bytes from 256 and 3 of 16 from 960, 752 bytes in all; the
    // percentage is bytes written times 100 over 752, truncated, so 128 gives 17 and 736 gives 97.
    EXPECT_EQ(log.Percentages("Writing configuration: "),
              (std::vector<int>{0, 8, 17, 25, 34, 42, 51, 59, 68, 76, 85, 93, 95, 97, 100}));
    const auto requests = RequestsSinceConnect();
    ASSERT_EQ(requests.size() - before, 14u);
    for (size_t i = 0; i < 14; ++i) {
        const SimBytes& r = requests[before + i];
        // Block 11 goes to 960 and block 13 to 992; a write request is 0x05, the size, a
        // three-byte little-endian address, then the data.
        const unsigned address = i < 11 ? 256 + 64 * static_cast<unsigned>(i) : 960 + 16 * static_cast<unsigned>(i - 11);
        const unsigned size = i < 11 ? 64 : 16;
        ASSERT_EQ(r.size(), 5 + size);
        EXPECT_EQ(r[0], 0x05);
        EXPECT_EQ(r[1], size);
        EXPECT_EQ(r[2] | r[3] << 8 | r[4] << 16, static_cast<int>(address));
    }
    EXPECT_TRUE(ImageMatchesReader(256, 1008));
    const auto config = sim.Config();
    // The 16 bytes from 1008 on are as before the write, although the image held zeros there.
    EXPECT_TRUE(std::equal(config.begin() + 1008, config.end(), deviceInfo.begin() + 1008));
    // The simulated reader noted no protocol violation during the writes.
    EXPECT_TRUE(sim.Violations().empty());
}

TEST_F(DeviceOperationsTest, SecretsTravelOnlyWhenThereAreSome) {
    ASSERT_TRUE(ReadConfiguration());
    // What the reader holds as secrets is never read; the image has 0xFF there.
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        std::memset(sim.core.config, 0x42, 64);
    }
    // With SecretCount 0 the secret block is not written: only the fourteen setup writes go out,
    // and the reader keeps 0x42.
    SecretCount = 0;
    WriteConfiguration();
    EXPECT_TRUE(sim.RequestsOf(0x05).size() == 14u);
    EXPECT_EQ(sim.Config()[10], 0x42);

    SecretCount = 3;
    std::memset(ConfigImage + 2, 0xFF, 62);
    // Three secrets in bytes 2 to 4 and 0xFF in the rest of the 62 bytes; a fifteenth write then
    // sends 64 bytes to address 0, whose first two bytes hold ChecksumOf over bytes 2 to 63, low
    // byte first.
    ConfigImage[2] = 1;
    ConfigImage[3] = 2;
    ConfigImage[4] = 3;
    LogCapture log(ProtocolLog, LogLevelInfo);
    WriteConfiguration();
    const auto writes = sim.RequestsOf(0x05);
    ASSERT_EQ(writes.size(), 14u + 15u);
    EXPECT_EQ(SimBytes(writes.back().bytes.begin(), writes.back().bytes.begin() + 5), (SimBytes{0x05, 0x40, 0, 0, 0}));
    const auto config = sim.Config();
    EXPECT_EQ(config[2], 1);
    EXPECT_EQ(config[5], 0xFF);
    EXPECT_EQ(config[0] | config[1] << 8, static_cast<int>(ChecksumOf(ConfigImage + 2, 62)));
    EXPECT_EQ(log.Text(), "Writing configuration: 100%\nWriting secrets: 100%\n");
    // The secrets go out in one block, so their progress shows only 0 and 100.
    EXPECT_EQ(log.Percentages("Writing secrets: "), (std::vector<int>{0, 100}));
}

TEST_F(DeviceOperationsTest, AReadForgetsSecretsThatTheImageNoLongerHolds) {
    SecretCount = 5;  // from a script compiled before connecting
    // The read leaves 0xFF in bytes 0 to 63 of the image and so resets SecretCount to 0; the next
    // write then sends no secret block.
    ASSERT_TRUE(ReadConfiguration());
    EXPECT_EQ(SecretCount, 0);
    {
        std::lock_guard<std::mutex> lock(sim.mutex);
        std::memset(sim.core.config, 0x42, 64);
    }
    WriteConfiguration();
    EXPECT_EQ(sim.RequestsOf(0x05).size(), 14u);
    const auto config = sim.Config();
    for (int i = 0; i < 64; ++i) ASSERT_EQ(config[static_cast<size_t>(i)], 0x42) << i;
}

TEST_F(DeviceOperationsTest, WithoutAConnectionNothingIsSent) {
    // Deleting and nulling CurrentProg is how these tests leave the reader unconnected.
    delete CurrentProg;
    CurrentProg = nullptr;
    std::string error;
    try {
        // WriteConfiguration reports the missing connection by throwing TProgError, whereas
        // Disconnect below only logs it.
        WriteConfiguration();
    } catch (const TProgError& e) {
        error = e.text;
    }
    EXPECT_EQ(error, "Not connected.");
    LogCapture log(ProtocolLog, LogLevelInfo);
    Disconnect(true);
    EXPECT_EQ(log.Text(), "Not connected.\n");
    // Neither call sent a request; the three counted came from the connect.
    EXPECT_EQ(RequestCount(), 3);
}

TEST_F(DeviceOperationsTest, DisconnectWithoutRestartLeavesTheReaderAlone) {
    LogCapture log(ProtocolLog, LogLevelInfo);
    // Without restart the connection is dropped and the port closed, but nothing is sent, so the
    // reader stays in its bootloader.
    Disconnect(false);
    EXPECT_EQ(CurrentProg, nullptr);
    EXPECT_EQ(log.Text(), "Disconnecting: OK\n");
    EXPECT_EQ(RequestCount(), 3);
    EXPECT_FALSE(ports.portOpen);
    EXPECT_EQ(sim.Mode(), SimV24Link::Mode::Bootloader);
}

TEST_F(DeviceOperationsTest, DisconnectRestartsAReaderWithValidFirmware) {
    RecordingBeeper beeper;
    platform::ScopedBeeper beep(beeper);
    LogCapture log(ProtocolLog, LogLevelInfo);
    Disconnect(true);
    EXPECT_EQ(CurrentProg, nullptr);
    EXPECT_EQ(log.Text(), "Disconnecting: OK\n");
    // The restart reads one byte at 0x03F8 (1016), writes 0xFF to the byte at 0x03F0 (1008), then
    // sends 0x09; the reader restarts once and is back in normal mode.
    EXPECT_EQ(RequestsSinceConnect(), (std::vector<SimBytes>{{0x04, 0x01, 0xF8, 0x03, 0x00},
                                                             {0x05, 0x01, 0xF0, 0x03, 0x00, 0xFF},
                                                             {0x09}}));
    EXPECT_EQ(sim.core.restarts, 1);
    EXPECT_EQ(sim.Mode(), SimV24Link::Mode::Normal);
    EXPECT_EQ(sim.Config()[1008], 31);  // the firmware writes its device information anew
    // A successful restart gives no beep.
    EXPECT_TRUE(beeper.beeps.empty());
}

TEST_F(DeviceOperationsTest, DisconnectKeepsAReaderWithoutValidFirmwareInItsBootloader) {
    // A zero at 1016 makes the one-byte read judge the firmware invalid, so the write and restart
    // requests are skipped and only an error beep sounds.
    sim.core.config[1016] = 0x00;
    RecordingBeeper beeper;
    platform::ScopedBeeper beep(beeper);
    LogCapture log(ProtocolLog, LogLevelInfo);
    Disconnect(true);
    EXPECT_EQ(CurrentProg, nullptr);
    EXPECT_EQ(log.Text(),
              "WARNING: The device contains no valid firmware.\n"
              "  - Therefore the device has not been restarted\n"
              "  - The device will remain in configuration mode\n"
              "  - It is save to unplug the device\n"
              "Disconnecting: OK\n");
    EXPECT_EQ(beeper.beeps, std::vector<platform::BeepKind>{platform::BeepKind::Error});
    EXPECT_EQ(RequestsSinceConnect().size(), 1u);
    EXPECT_EQ(sim.core.restarts, 0);
}

// Known codes are 20 to 23, 30 to 41 and 50 to 61, except 33 and 53; each code from 50 to 61 gives
// the same entry as the code 20 lower, so 61 and 41 share a model, and 53, like 33, has none.
TEST(ProductTypeTest, TwoRangesNameTheSameModels) {
    for (int code = 0; code < 256; ++code) {
        const TProductType* type = FindProductType(code);
        const bool known = (code >= 20 && code <= 23) || (code >= 30 && code <= 41 && code != 33) ||
                           (code >= 50 && code <= 61 && code != 53);
        EXPECT_EQ(type != nullptr, known) << code;
        if (code >= 50 && code <= 61) {
            EXPECT_EQ(type, FindProductType(code - 20)) << code;
        }
    }
    // Variant 8 has the text "X", while variant 0 gets the unknown-variant text.
    EXPECT_STREQ(FirmwareVariantText(8), "X");
    EXPECT_STREQ(FirmwareVariantText(0), " (Unknown Variant)");
}

}  // namespace
