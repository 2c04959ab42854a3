// Programming image files into the simulated reader over V24: what is sent,
// in which order, what the reader holds afterwards, the checks that come
// before any write, and the firmware-valid byte after every failure.
#include "reader/ProgramImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BixWriter.h"
#include "LogCapture.h"
#include "ReaderFixture.h"
#include "reader/DeviceOperations.h"
#include "tests/support/Bounded.h"
#include "tests/support/TempDir.h"

namespace {

// Each value is (i * 7 + seed) & 0xFF, so Ramp(3, 9) gives 9, 16, 23.
std::vector<std::uint32_t> Ramp(std::uint32_t count, std::uint32_t seed = 0) {
    std::vector<std::uint32_t> v(count);
    for (std::uint32_t i = 0; i < count; ++i) v[i] = (i * 7 + seed) & 0xFF;
    return v;
}

// A firmware image for product type 31 with code blocks (start, values).
BixWriter Firmware(std::initializer_list<std::pair<std::uint32_t, std::vector<std::uint32_t>>> code,
                   std::uint8_t compatibility = 31) {
    // Sixteen programming-info entries, 0x30 to 0x3F, in format 2; these are the bytes the start
    // request (0x08) carries. The default compatibility 31 matches the product type of the readers
    // these tests set up.
    std::vector<std::uint32_t> info;
    for (std::uint32_t i = 0; i < 16; ++i) info.push_back(0x30 + i);
    BixWriter w;
    w.FlashInfo(2, compatibility, "Test firmware", info);
    w.Segment("code");
    for (const auto& [start, values] : code) w.Block(start, values);
    return w;
}

struct Outcome {
    std::string error;  // "" on success
    std::string kind;   // "prog", "comm" or "text"
};

class ProgramTest : public ReaderFixture {
protected:
    // Reading the configuration first puts its requests in the log. base marks where they end, so
    // Sent, Addresses and ValidByteWrites see only the programming run.
    void SetUp() override {
        Connect();
        ASSERT_TRUE(ReadConfiguration());
        base = RequestCount();
    }

    // A reader of another kind, connected and read afresh.
    void Reconnect(const SimDeviceInfo& info, int bootloader = 0x0102) {
        // Freeing and clearing CurrentProg before SetUp lets Connect build a fresh connection to
        // the reader with the new device info and bootloader version; base is taken again.
        delete CurrentProg;
        CurrentProg = nullptr;
        sim.core.SetDeviceInfo(info);
        sim.core.bootloaderVersion = bootloader;
        SetUp();
    }

    // Each call rewrites the image to the same path and keeps the path for log checks. Each of the
    // three caught types maps to its kind, and any other exception escapes to the test.
    Outcome Program(const BixWriter& image, bool checkFlashSize = true) {
        path = dir.Write("image.bix", image.Bytes());
        try {
            ProgramImage(path.c_str(), checkFlashSize);
        } catch (const TProgError& e) {
            return {e.text, "prog"};
        } catch (const TCommError& e) {
            return {e.text, "comm"};
        } catch (const char* text) {
            return {text, "text"};
        }
        return {"", ""};
    }

    // The requests of the run, from the first one after connecting.
    std::vector<SimBytes> Sent() {
        std::vector<SimBytes> sent;
        const auto all = sim.Requests();
        for (size_t i = static_cast<size_t>(base); i < all.size(); ++i) sent.push_back(all[i].bytes);
        return sent;
    }
    // Addresses of the sent requests of command.
    std::vector<int> Addresses(std::uint8_t command) {
        std::vector<int> at;
        for (const auto& r : Sent()) {
            // Bytes 2 to 4 hold a 24-bit address, low byte first, as Header builds it: 1008 is
            // 0x3F0, sent as F0 03 00.
            if (r[0] == command) at.push_back(r[2] | r[3] << 8 | r[4] << 16);
        }
        return at;
    }
    // The values written to the firmware-valid byte, in order.
    std::vector<int> ValidByteWrites() {
        std::vector<int> values;
        for (const auto& r : Sent()) {
            // Only one-byte writes to 1016 (F8 03) count, so an EEPROM page that merely covers
            // 1016 is not taken for a valid-byte write. Byte 5 is the value after the five header
            // bytes.
            if (r[0] == 0x05 && r[1] == 1 && (r[2] | r[3] << 8) == 1016) values.push_back(r[5]);
        }
        return values;
    }

    TempDir dir;
    std::string path;
    int base = 0;
};

SimBytes Header(std::uint8_t command, int length, int address) {
    return {command, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(address),
            static_cast<std::uint8_t>(address >> 8), static_cast<std::uint8_t>(address >> 16)};
}

TEST_F(ProgramTest, SmallImageRunsInOrderAndEndsValid) {
    LogCapture log(ProtocolLog, LogLevelDebug);
    const auto code = Ramp(0x800);
    EXPECT_EQ(Program(Firmware({{0, code}})).error, "");

    const auto sent = Sent();
    // For a 0x800-byte image the run sends 20 requests: the product-type read at 1008, the 0x00
    // write to 1016, the start request, 16 pages of 128 bytes and the final 0xFF write.
    ASSERT_EQ(sent.size(), 1u + 1 + 1 + 16 + 1);
    EXPECT_EQ(sent[0], Header(0x04, 1, 1008));
    EXPECT_EQ(sent[1], (SimBytes{0x05, 1, 0xF8, 0x03, 0x00, 0x00}));
    SimBytes start = Header(0x08, 16, 0);
    for (int i = 0; i < 16; ++i) start.push_back(static_cast<std::uint8_t>(0x30 + i));
    EXPECT_EQ(sent[2], start);
    for (int page = 0; page < 16; ++page) {
        SimBytes expected = Header(0x02, 128, page * 128);
        for (int i = 0; i < 128; ++i) expected.push_back(static_cast<std::uint8_t>(code[static_cast<size_t>(page * 128 + i)]));
        EXPECT_EQ(sent[static_cast<size_t>(3 + page)], expected) << page;
    }
    EXPECT_EQ(sent.back(), (SimBytes{0x05, 1, 0xF8, 0x03, 0x00, 0xFF}));

    for (std::uint32_t a = 0; a < 0x800; ++a) ASSERT_EQ(sim.core.flash[a], code[a]) << a;
    // Flash after the image keeps 0xFF, so nothing beyond the image was written.
    EXPECT_EQ(sim.core.flash[0x800], 0xFF);
    EXPECT_EQ(sim.Config()[1016], 0xFF);
    EXPECT_TRUE(sim.Violations().empty());

    EXPECT_TRUE(log.Contains(AsLogged({"Programming Image Test firmware (" + path + "): \n"}))) << log.Text();
    EXPECT_TRUE(log.Contains("Last address required: 2047\nSize is ok in every case\nProgramming: ")) << log.Text();
    // One percentage is logged before each page and one at the end, with page k giving k * 100 /
    // 16 rounded down: 1 gives 6, 3 gives 18, 16 gives 100.
    EXPECT_EQ(log.Percentages("Programming: "),
              (std::vector<int>{0, 6, 12, 18, 25, 31, 37, 43, 50, 56, 62, 68, 75, 81, 87, 93, 100}));
    EXPECT_TRUE(log.Contains("Programming: 100%\n")) << log.Text();

    // With the firmware valid, disconnecting with restart leaves the simulated link in Normal
    // mode.
    Disconnect(true);
    EXPECT_EQ(sim.Mode(), SimV24Link::Mode::Normal);
}

TEST_F(ProgramTest, OnlyPagesWithValuesAreSentAndGapsAreFilled) {
    // Pages go out only where a block has a value. 0x10 falls in page 0, the pair at 0x17F
    // straddles pages 0x100 and 0x180, and 0x7F80 starts a page of its own; nothing is sent for
    // the pages between.
    EXPECT_EQ(Program(Firmware({{0x10, {1, 2}}, {0x17F, {3, 4}}, {0x7F80, {5}}})).error, "");
    EXPECT_EQ(Addresses(0x02), (std::vector<int>{0x000, 0x100, 0x180, 0x7F80}));
    const auto sent = Sent();
    const SimBytes& first = sent[3];
    for (int i = 0; i < 128; ++i) {
        // Page bytes follow the five header bytes, and every byte the image does not give is 0xFF.
        const std::uint8_t expect = i == 0x10 ? 1 : i == 0x11 ? 2 : 0xFF;
        EXPECT_EQ(first[static_cast<size_t>(5 + i)], expect) << i;
    }
    // 0x17F is the last byte (index 127) of page 0x100; the next value opens page 0x180 and is
    // followed by fill.
    EXPECT_EQ(sent[4][5 + 127], 3);
    EXPECT_EQ(sent[5][5], 4);
    EXPECT_EQ(sent[5][6], 0xFF);
}

// Where the code ends decides the size checks; all of them come before the
// first write.
TEST_F(ProgramTest, SizeChecks) {
    struct Case {
        const char* name;
        std::uint32_t last;  // last code address
        SimDeviceInfo reader;
        int bootloader;
        int flashSizeAnswer;
        bool checkFlashSize;
        const char* error;     // "" on success
        const char* logged;    // a piece of the log
    } cases[] = {
        {"0x3FFF", 0x3FFF, {31, 0x0420, 1, 16}, 0x0102, -1, true, "", "Size is ok in every case\n"},
        {"0x4000 on 32 KB", 0x4000, {31, 0x0420, 1, 32}, 0x0102, -1, true, "",
         "The selected image requires the large type of flash (32 kByte)\nChecking size of flash: 32 kBytes OK\n"},
        {"0x7FFF on 32 KB", 0x7FFF, {31, 0x0420, 1, 32}, 0x0102, -1, true, "", "32 kBytes OK\n"},
        {"0x4000 on 16 KB", 0x4000, {31, 0x0420, 1, 16}, 0x0102, -1, true,
         "Image will not fit into memory of this device!", "Checking size of flash: 16 kBytes "},
        {"0x8000", 0x8000, {31, 0x0420, 1, 32}, 0x0102, -1, true, "Image violates 32-kByte boundary!",
         "Last address required: 32768\n"},
        {"0xFFFFFFFF", 0xFFFFFFFF, {31, 0x0420, 1, 32}, 0x0102, -1, true, "Image violates 32-kByte boundary!", ""},
        {"size unknown", 0x4000, {31, 0x0408, 1, 32}, 0x0101, -1, true,
         "Unknown. Need at least firmware V4.09 or bootloader V1.02\n", "Checking size of flash: "},
        {"size invalid", 0x4000, {31, 0x0408, 1, 32}, 0x0102, 20, true, "Invalid size of flash!", ""},
        {"size asked", 0x4000, {31, 0x0408, 1, 32}, 0x0102, 32, true, "", "32 kBytes OK\n"},
        {"no check", 0x4000, {31, 0x0408, 1, 32}, 0x0101, -1, false, "",
         "(32 kByte)\nNo check for flash size is performed\nProgramming: "},
    };
    // A last address of 0x3FFF needs no check, 0x4000 to 0x7FFF need a reader of 32 KB, and 0x8000
    // and above are refused outright. On firmware 0x0408 the size is known only with bootloader
    // 0x0102, where an answer of 20 is invalid and 32 passes; checkFlashSize false skips the
    // check.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reconnect(c.reader, c.bootloader);
        sim.core.flashSizeAnswer = c.flashSizeAnswer;
        LogCapture log(ProtocolLog, LogLevelDebug);
        // Two values starting at c.last - 1 put the second one, 0xBB, exactly at c.last; for
        // 0xFFFFFFFF the block starts at 0xFFFFFFFE.
        const Outcome outcome = Program(Firmware({{c.last - 1, {0xAA, 0xBB}}}), c.checkFlashSize);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        if (*c.error) {
            EXPECT_EQ(outcome.kind, "prog");
            // A refused size means no write, start or page request at all.
            EXPECT_TRUE(Addresses(0x05).empty());
            EXPECT_TRUE(Addresses(0x08).empty());
            EXPECT_TRUE(Addresses(0x02).empty());
        } else {
            // The last page sent holds c.last, at its address rounded down to 128: 0x7FFF gives
            // 0x7F80.
            EXPECT_EQ(Addresses(0x02).back(), static_cast<int>(c.last & ~127u));
            EXPECT_EQ(sim.core.flash[c.last], 0xBB);
            EXPECT_EQ(sim.Config()[1016], 0xFF);
        }
        EXPECT_TRUE(sim.Violations().empty());
    }
}

TEST_F(ProgramTest, IncompatibleReaderGetsNoWrite) {
    EXPECT_EQ(Program(Firmware({{0, {1}}}, 57)).error, "Device is not compatible!");
    // A compatibility of 57 against a reader of type 31 stops the run right after the product-type
    // read.
    EXPECT_EQ(Sent(), (std::vector<SimBytes>{Header(0x04, 1, 1008)}));
}

// The product type is read from the reader, not taken from the image of its memory.
TEST_F(ProgramTest, ProductTypeComesFromTheReader) {
    // The local configuration image says 57, yet the run goes on, because the type read from the
    // reader is 31.
    ConfigImage[1008] = 57;
    EXPECT_EQ(Program(Firmware({{0, {1}}}, 31)).error, "");
}

TEST_F(ProgramTest, EepromContents) {
    BixWriter w = Firmware({{0, {0x11}}});
    // EEPROM blocks at 0x10 (three bytes) and at 0x3F0 (sixteen bytes, 1008 to 1023, covering the
    // valid byte).
    w.Segment("eeprom").Block(0x10, {1, 2, 3}).Block(0x3F0, Ramp(16, 9));
    EXPECT_EQ(Program(w).error, "");
    EXPECT_EQ(Addresses(0x02), (std::vector<int>{0}));
    // The firmware-valid byte: 0x00 first, 0x00 inside the last EEPROM page, 0xFF at the end.
    EXPECT_EQ(Addresses(0x05), (std::vector<int>{1016, 0, 960, 1016}));
    EXPECT_EQ(ValidByteWrites(), (std::vector<int>{0x00, 0xFF}));
    // EEPROM goes out in 64-byte pages, and the request before the last one is the page at 960,
    // covering 960 to 1023. It carries 0x00 at the valid byte instead of the image's value, 9 at
    // 1008 (Ramp(16, 9)[0]), and 0xFF at 960, where the image has no value.
    const auto sent = Sent();
    const SimBytes& last = sent[sent.size() - 2];
    EXPECT_EQ(last[5 + (1016 - 960)], 0x00);
    EXPECT_EQ(last[5 + (1008 - 960)], Ramp(16, 9)[0]);
    EXPECT_EQ(last[5], 0xFF);
    const auto config = sim.Config();
    EXPECT_EQ(config[0x10], 1);
    EXPECT_EQ(config[0x12], 3);
    // 0x13 lies just past the three values and ends as 0xFF.
    EXPECT_EQ(config[0x13], 0xFF);
    EXPECT_EQ(config[1016], 0xFF);
}

// Without code nothing is started in the flash, but the run still marks the
// firmware invalid until its EEPROM pages are written.
TEST_F(ProgramTest, EepromOnlyImage) {
    LogCapture log(ProtocolLog, LogLevelInfo);
    BixWriter w = Firmware({});
    // 130 bytes need three EEPROM pages, at 0, 64 and 128, logged as 0, 33, 66 and 100 percent.
    w.Segment("eeprom").Block(0, Ramp(130));
    EXPECT_EQ(Program(w).error, "");
    EXPECT_TRUE(Addresses(0x08).empty());
    EXPECT_TRUE(Addresses(0x02).empty());
    EXPECT_EQ(Addresses(0x05), (std::vector<int>{1016, 0, 64, 128, 1016}));
    EXPECT_EQ(ValidByteWrites(), (std::vector<int>{0x00, 0xFF}));
    EXPECT_EQ(log.Percentages("Configuring: "), (std::vector<int>{0, 33, 66, 100}));
    EXPECT_FALSE(log.Contains("Programming: "));
}

TEST_F(ProgramTest, FailingPageLeavesTheReaderInItsBootloader) {
    // The failing page is the third one sent, at 256, so pages 0, 128 and 256 are the only ones
    // out.
    sim.core.flashRun.failPage = 3;
    EXPECT_EQ(Program(Firmware({{0, Ramp(0x400)}})).error, "Failed!");
    EXPECT_EQ(Addresses(0x02), (std::vector<int>{0, 128, 256}));
    // The valid byte keeps the 0x00 written before the pages.
    EXPECT_EQ(sim.Config()[1016], 0x00);
    ASSERT_NE(CurrentProg, nullptr);  // the connection stays

    LogCapture log(ProtocolLog, LogLevelInfo);
    // Without valid firmware, the disconnect warns, makes no restart and leaves the link in
    // Bootloader mode.
    Disconnect(true);
    EXPECT_TRUE(log.Contains("WARNING: The device contains no valid firmware.\n")) << log.Text();
    EXPECT_EQ(sim.core.restarts, 0);
    EXPECT_EQ(sim.Mode(), SimV24Link::Mode::Bootloader);
}

// With the eight-page image used here, requests 4 to 11 are the pages, so 8 is the fifth page and
// 12 the final valid-byte write.
struct RunFault {
    const char* name;
    int request;  // 1 read 1008, 2 write 1016, 3 start, 4... pages, 12 the last write
    SimFault fault;
    const char* error;
};

class ProgramFaultTest : public ProgramTest, public ::testing::WithParamInterface<RunFault> {};

// A lost line cannot be reconnected, so each case has a reader of its own.
TEST_P(ProgramFaultTest, FailuresDuringTheRunLeaveTheFirmwareInvalid) {
    const RunFault& c = GetParam();
    sim.faults.On(base + c.request, c.fault);
    EXPECT_EQ(Program(Firmware({{0, Ramp(0x400)}})).error, c.error);
    // Whichever request fails, even the final 0xFF write, the byte stays 0x00 and the reader stays
    // in its bootloader.
    EXPECT_EQ(sim.Config()[1016], 0x00);
    EXPECT_EQ(sim.Mode(), SimV24Link::Mode::Bootloader);
}

// A short reply to a page shows as "Failed!", while a lost line or silence shows as "RX timeout".
INSTANTIATE_TEST_SUITE_P(Faults, ProgramFaultTest,
                         ::testing::Values(RunFault{"StartLost", 3, SimFault::LinkLoss, "RX timeout"},
                                           RunFault{"LinkLostAtTheFifthPage", 8, SimFault::LinkLoss, "RX timeout"},
                                           RunFault{"ShortReplyToAPage", 6, SimFault::ShortReply, "Failed!"},
                                           RunFault{"SilentPage", 5, SimFault::Silence, "RX timeout"},
                                           RunFault{"LastWriteLost", 12, SimFault::LinkLoss, "RX timeout"}),
                         [](const auto& param) { return std::string(param.param.name); });

// Blocks must stand in ascending order without overlapping, or the run is
// refused before anything is sent.
TEST_F(ProgramTest, UnsortedImagesAreRefusedBeforeAnyRequest) {
    struct Case {
        const char* name;
        BixWriter image;
        const char* error;
    } cases[] = {
        {"descending", Firmware({{0x4000, {1}}, {0, Ramp(16)}}), "Image blocks overlap or are not in ascending order!"},
        {"overlapping", Firmware({{0, Ramp(16)}, {15, {1}}}), "Image blocks overlap or are not in ascending order!"},
        {"wrapping", Firmware({{0xFFFFFFF0u, Ramp(32)}}), "Image block runs past the end of the address space!"},
        {"eeprom descending",
         [] {
             BixWriter w = Firmware({{0, {1}}});
             w.Segment("eeprom").Block(64, {1}).Block(0, {2});
             return w;
         }(),
         "Image blocks overlap or are not in ascending order!"},
    };
    // In "overlapping", 16 values from 0 end at 15, where the next block starts; in "wrapping", 32
    // values from 0xFFFFFFF0 run past 0xFFFFFFFF. Every case is a prog error raised before even
    // the product-type read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = Program(c.image);
        EXPECT_EQ(outcome.error, c.error);
        EXPECT_EQ(outcome.kind, "prog");
        EXPECT_TRUE(Sent().empty());
    }
}

// Empty blocks hold nothing and do not hide the code that follows them.
TEST_F(ProgramTest, EmptyBlocksAreIgnored) {
    // If they counted, the empty blocks at 0x7000 and 0x20 would break the ascending order and add
    // pages; only pages 0 and 0x100 go out.
    EXPECT_EQ(Program(Firmware({{0x7000, {}}, {0, {1, 2}}, {0x20, {}}, {0x100, {3}}})).error, "");
    EXPECT_EQ(Addresses(0x02), (std::vector<int>{0, 0x100}));
    EXPECT_EQ(sim.core.flash[0x001], 2);
    EXPECT_EQ(sim.core.flash[0x100], 3);
}

TEST_F(ProgramTest, BadFileSendsNothing) {
    // A wrong magic number and an image without a flashinfo segment both throw a plain text and
    // send nothing.
    for (const BixWriter& w : {Firmware({{0, {1}}}).Magic(0x1234), BixWriter().Segment("code")}) {
        const Outcome outcome = Program(w);
        EXPECT_EQ(outcome.kind, "text");
        EXPECT_TRUE(Sent().empty());
    }
    const std::string missing = dir.Path("none.bix");
    EXPECT_EQ(Program(BixWriter().Magic(0)).error, "invalid file");
    // The missing file is programmed directly, since Program always writes its file first;
    // ADD_FAILURE fires if nothing is thrown.
    try {
        ProgramImage(missing.c_str(), true);
        ADD_FAILURE();
    } catch (const char* text) {
        EXPECT_EQ(std::string(text), AsErrorText("unable to open file '" + missing + "'"));
    }
    BixWriter truncated = Firmware({{0, {1}}});
    // The first 40 bytes of a valid file end in a read error.
    path = dir.Write("cut.bix", truncated.Bytes().substr(0, 40));
    try {
        ProgramImage(path.c_str(), true);
        ADD_FAILURE();
    } catch (const char* text) {
        EXPECT_EQ(std::string(text), AsErrorText("read error in file '" + path + "'"));
    }
    EXPECT_TRUE(Sent().empty());
}

TEST_F(ProgramTest, NotConnected) {
    // With no connection the run fails with a prog error.
    delete CurrentProg;
    CurrentProg = nullptr;
    const Outcome outcome = Program(Firmware({{0, {1}}}));
    EXPECT_EQ(outcome.error, "Not connected.");
    EXPECT_EQ(outcome.kind, "prog");
}

}  // namespace
