// The simulated reader's flash programming, driven with raw frames: what it
// takes, what it records as a violation, the failing page, and the restart
// that leaves the bootloader only with valid firmware.
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "tests/sim/SimFrames.h"
#include "tests/sim/SimReader.h"
#include "tests/sim/SimSerialPort.h"

namespace {

// Each test gets a fresh reader and port, so flash contents, page runs and violations start over
// for every test.
class SimFlashTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::SerialSettings settings;
        settings.baud = 115200;
        // The ASSERT in SetUp stops the test before any frame is written to a port that failed to
        // open.
        ASSERT_TRUE(port.Open("sim", settings));
    }

    // Sends a request frame and returns the decoded answer (without checksum).
    SimBytes Ask(const SimBytes& request) {
        // SimEncodeFrame wraps the request, and the decoder strips the checksum from the answer,
        // so tests compare payloads only.
        const SimBytes frame = SimEncodeFrame(request);
        port.Write(frame.data(), static_cast<int>(frame.size()));
        // A new decoder is made for each call, so any bytes after the first complete frame are
        // dropped with it. If reads stop returning bytes before a frame completes, the empty
        // vector is returned, and that never equals kOk or kRefused.
        SimFrameDecoder decoder;
        unsigned char buffer[256];
        int n;
        while ((n = port.Read(buffer, sizeof buffer, 10)) > 0) {
            for (int i = 0; i < n; ++i) {
                if (decoder.Put(buffer[i]) == SimFrameDecoder::Result::Frame) return decoder.data();
            }
        }
        return {};
    }
    // Builds a page write from two fixed header bytes, the address as three little-endian bytes,
    // then length bytes of fill. For example, 0x3F80 gives 0x80, 0x3F, 0x00. The header does not
    // change with length, which is how the 127-byte case is made.
    SimBytes Page(int address, std::uint8_t fill, size_t length = 128) {
        SimBytes r(5 + length, fill);
        r[0] = 0x02;
        r[1] = 0x80;
        r[2] = static_cast<std::uint8_t>(address);
        r[3] = static_cast<std::uint8_t>(address >> 8);
        r[4] = static_cast<std::uint8_t>(address >> 16);
        return r;
    }
    // The sixteen programming-information bytes run from 0xA0 to 0xAF, so each differs and a test
    // can check that the last one arrived at index 15 as 0xAF.
    SimBytes Start() {
        SimBytes r = {0x08, 0x10, 0, 0, 0};
        for (int i = 0; i < 16; ++i) r.push_back(static_cast<std::uint8_t>(0xA0 + i));
        return r;
    }
    // Only the texts are kept, so a whole list can be compared in one EXPECT_EQ.
    std::vector<std::string> Violations() {
        std::vector<std::string> texts;
        for (const auto& v : sim.Violations()) texts.push_back(v.what);
        return texts;
    }

    // Members are built in declaration order: clock before the scope that takes it, and sim before
    // the port that takes it. Reordering them would hand a constructor an object not yet built.
    platform::FakeClock clock;
    platform::ScopedClock scope{clock};
    SimReader sim{SimDeviceInfo{31, 0x0420, 1, 16}};
    SimSerialPort port{sim};
};

// An answer echoes the command byte, and a refusal adds 0xEE after it.
const SimBytes kOk = {0x02};
const SimBytes kRefused = {0x02, 0xEE};

TEST_F(SimFlashTest, PagesNeedARunAndAPlaceInTheFlash) {
    // Before Start there is no programming information, so even a well-formed page at 0 is
    // refused.
    EXPECT_EQ(Ask(Page(0, 0x11)), kRefused);
    EXPECT_EQ(Ask(Start()), (SimBytes{0x08}));
    EXPECT_EQ(sim.core.programmingInfo[15], 0xAF);
    // 0x40 is not a multiple of 0x80, the spacing that the accepted pages use.
    EXPECT_EQ(Ask(Page(0x40, 0x22)), kRefused);
    EXPECT_EQ(Ask(Page(0x80, 0x33, 127)), kRefused);
    EXPECT_EQ(Ask(Page(0x4000, 0x44)), kRefused);  // a 16 KB flash
    // 0x3F80 is the last 0x80-byte page below the 0x4000 limit, and pages are accepted in any
    // order.
    EXPECT_EQ(Ask(Page(0x3F80, 0x55)), kOk);
    EXPECT_EQ(Ask(Page(0x0000, 0x66)), kOk);
    // Each refused page adds one violation, in the order the pages were sent.
    EXPECT_EQ(Violations(), (std::vector<std::string>{
                                "flash page write at 0x0 without programming information",
                                "flash page write at 0x40 not on a page boundary",
                                "flash page write of wrong length",
                                "flash page write at 0x4000 beyond the flash",
                            }));
    // pages holds the accepted writes in the order they arrived, not sorted.
    EXPECT_EQ(sim.core.flashRun.pages, (std::vector<int>{0x3F80, 0}));
    EXPECT_EQ(sim.core.flash[0x3F80], 0x55);
    EXPECT_EQ(sim.core.flash[0x0000], 0x66);
    // Flash that no page touched reads as 0xFF.
    EXPECT_EQ(sim.core.flash[0x0080], 0xFF);
}

TEST_F(SimFlashTest, TheChosenPageFails) {
    // failPage counts the run's page writes from one. Here the second write, at 0x080, is the one
    // refused, whatever its address.
    sim.core.flashRun.failPage = 2;
    Ask(Start());
    EXPECT_EQ(Ask(Page(0x000, 1)), kOk);
    EXPECT_EQ(Ask(Page(0x080, 2)), kRefused);
    EXPECT_EQ(Ask(Page(0x100, 3)), kOk);
    // A chosen failure leaves the page erased and records no violation, and the run still accepts
    // the next page.
    EXPECT_EQ(sim.core.flash[0x080], 0xFF);
    EXPECT_EQ(sim.core.flashRun.pages, (std::vector<int>{0x000, 0x100}));
    EXPECT_TRUE(Violations().empty());
}

TEST_F(SimFlashTest, RestartLeavesTheBootloaderOnlyWithValidFirmware) {
    Ask(Start());
    // Writes 0x00 to address 0x03F8, taken from the bytes 0xF8, 0x03, 0x00 read little-endian.
    Ask({0x05, 0x01, 0xF8, 0x03, 0x00, 0x00});  // firmware-valid byte 0x00
    EXPECT_EQ(Ask({0x09}), (SimBytes{0x09}));
    // With that byte zero the restart lands back in the bootloader, yet it still counts as a
    // restart.
    EXPECT_EQ(sim.Mode(), SimV24Link::Mode::Bootloader);
    EXPECT_EQ(sim.core.restarts, 1);
    // The restart ended the run.
    EXPECT_EQ(Ask(Page(0, 1)), kRefused);

    // The same write with 0xFF makes the second restart reach normal mode, and the counter shows
    // both restarts.
    Ask({0x05, 0x01, 0xF8, 0x03, 0x00, 0xFF});
    Ask({0x09});
    EXPECT_EQ(sim.Mode(), SimV24Link::Mode::Normal);
    EXPECT_EQ(sim.core.restarts, 2);
}

}  // namespace
