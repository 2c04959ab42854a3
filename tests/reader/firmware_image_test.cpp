// Flash image records and the table of image files: each file loads or ends
// in its text error, with the file closed and no record left behind.
#include "reader/TFlashImage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "BixFixtures.h"
#include "tests/support/Bounded.h"
#include "tests/support/TempDir.h"
#include "tests/support/Thrown.h"

namespace {

// Counts this process's open descriptors by listing /proc/self/fd. Any handle the walk itself
// holds is counted the same way in every call, so two counts can be compared.
int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

std::string WithPath(const char* message, const std::string& path) {
    std::string text = message;
    const auto at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, path);
    return AsErrorText(text);
}

// The pointer from At is dereferenced at once, so the block must exist; the copy keeps the values
// in block order.
std::vector<unsigned> Values(const TSegment& s, int block) {
    const TBlock& b = *s.blocks.At(block);
    return std::vector<unsigned>(b.values.data, b.values.data + b.values.count);
}

// Each case loads its file either through the TFlashImage constructor or through
// TSegmentFile::Load. The object lives only inside the lambda, so it is gone by the time the
// counts are compared, whether it threw or not, and both counts must be back where they were.
TEST(FirmwareImage, FixtureTable) {
    TempDir dir;
    for (const BixCase& c : BixCases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Write(c.name + ".bix", c.bytes);
        const int descriptors = OpenDescriptors();
        const std::int32_t live = TObj::LiveCount;
        const std::string error = Thrown([&] {
            if (c.loader == BixCase::kFlashImage) {
                TFlashImage image(c.verify, path.c_str());
            } else {
                TSegmentFile file;
                file.Load(path.c_str(), c.verify);
            }
        });
        // A case without an error text must load, and "(nothing thrown)" is what Thrown returns
        // then.
        EXPECT_EQ(error, c.error ? WithPath(c.error, path) : "(nothing thrown)");
        EXPECT_EQ(OpenDescriptors(), descriptors);
        EXPECT_EQ(TObj::LiveCount, live);
    }
}

TEST(FirmwareImage, FileNameErrors) {
    TempDir dir;
    const std::string missing = dir.Path("missing.bix");
    EXPECT_EQ(Thrown([&] { TFlashImage image(false, missing.c_str()); }),
              AsErrorText("unable to open file '" + missing + "'"));
    // An empty name gets its own text, not passed through AsErrorText, while a folder path fails
    // just like a missing file.
    EXPECT_EQ(Thrown([&] { TFlashImage image(false, ""); }), "no file name given");
    EXPECT_EQ(Thrown([&] { TFlashImage image(false, dir.Path("").c_str()); }),
              AsErrorText("unable to open file '" + dir.Path("") + "'"));
}

TEST(FirmwareImage, FirmwareFieldsAreTheSameInBothVersions) {
    TempDir dir;
    // Both stream versions of the same firmware must give identical fields; a firmware image
    // leaves the application code segment without blocks.
    for (std::uint16_t version : {0x0300, 0x0400}) {
        SCOPED_TRACE(version);
        TFlashImage image(false, dir.Write("f.bix", GoodFirmware(version).Bytes()).c_str());
        EXPECT_EQ(image.infoFormat, 2);
        EXPECT_EQ(image.info1, 4);
        EXPECT_EQ(image.info2, 20);
        EXPECT_EQ(image.compatibility, 31);
        EXPECT_STREQ(image.description.c_str(), "Firmware V4.20");
        EXPECT_EQ(image.progInfoLength, 16);
        for (int i = 0; i < 16; ++i) EXPECT_EQ(image.progInfo[i], i + 1);
        EXPECT_STREQ(image.codeSegment.name.c_str(), "code");
        ASSERT_EQ(image.codeSegment.blocks.Count(), 2);
        EXPECT_EQ(Values(image.codeSegment, 0), (std::vector<unsigned>{0x0C, 0x94, 0x34, 0x00}));
        EXPECT_EQ(image.codeSegment.blocks.At(1)->start, 0x100u);
        EXPECT_STREQ(image.eepromSegment.name.c_str(), "eeprom");
        EXPECT_EQ(Values(image.eepromSegment, 0), (std::vector<unsigned>{1, 2, 3}));
        EXPECT_EQ(image.appcodeSegment.blocks.Count(), 0);
    }
}

TEST(FirmwareImage, ProgrammingInfoByFormat) {
    TempDir dir;
    struct Case {
        std::uint8_t format;
        std::vector<std::uint32_t> info;
        int length;
    } cases[] = {
        {1, {}, 0},
        {1, {9, 9, 9}, 0},  // present but not read
        {3, {0x101, 2, 3, 4, 5, 6, 7, 8}, 8},
        {3, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 8},
    };
    // Format 1 reads no programming info even when it is present. Format 3 takes at most eight
    // entries, so ten are cut to eight, and each entry keeps its low byte, so 0x101 gives 1.
    for (const Case& c : cases) {
        TFlashImage image(false, dir.Write("p.bix", BixWriter().FlashInfo(c.format, 31, "d", c.info).Segment("code")
                                                       .Bytes()).c_str());
        EXPECT_EQ(image.progInfoLength, c.length);
        for (int i = 0; i < 16; ++i) {
            // Of the 16 bytes, those past the length stay 0.
            EXPECT_EQ(image.progInfo[i], i < c.length ? (c.info[static_cast<size_t>(i)] & 0xFF) : 0u) << i;
        }
    }
}

TEST(FirmwareImage, CompatibilityTakesTheLowByte) {
    TempDir dir;
    BixWriter w(0x0300);
    // In this hand-built flashinfo, the low bytes of 0x101, 0x1FF and 0x200 give format 1, info1
    // 0xFF and info2 0. The low byte of 0x123 at 16 gives compatibility 0x23, and the text at 256
    // is the description.
    w.Segment("flashinfo").Block(0, {0x101, 0x1FF, 0x200}).Block(16, {0x123}).Text(256, "x");
    w.Segment("code");
    TFlashImage image(false, dir.Write("c.bix", w.Bytes()).c_str());
    EXPECT_EQ(image.infoFormat, 1);
    EXPECT_EQ(image.info1, 0xFF);
    EXPECT_EQ(image.info2, 0);
    EXPECT_EQ(image.compatibility, 0x23);
    EXPECT_EQ(image.codeSegment.blocks.Count(), 0);
}

TEST(FirmwareImage, ApplicationImage) {
    TempDir dir;
    BixWriter w;
    // An appinfo segment makes an application image: compatibility stays 0 and programming info is
    // empty. Of the two appcode segments, the first, with word size 16, is the one taken.
    w.Segment("appinfo").Block(16, {0x80}).Text(256, "Door app");
    w.Segment("appcode", 16).Block(0x10, {0x1234});
    w.Segment("appcode").Block(0, {1});
    w.Segment("eeprom").Block(0, {1});  // no firmware image: not taken
    TFlashImage image(false, dir.Write("a.bix", w.Bytes()).c_str());
    EXPECT_EQ(image.compatibility, 0);
    EXPECT_STREQ(image.description.c_str(), "Door app");
    EXPECT_EQ(image.codeSegment.blocks.Count(), 0);
    EXPECT_EQ(image.eepromSegment.blocks.Count(), 0);
    EXPECT_EQ(image.progInfoLength, 0);
    for (unsigned char b : image.progInfo) EXPECT_EQ(b, 0);
    EXPECT_EQ(image.appcodeSegment.wordSize, 16);
    EXPECT_EQ(Values(image.appcodeSegment, 0), (std::vector<unsigned>{0x1234}));
}

TEST(FirmwareImage, BothMarkersAndRepeatedSegments) {
    TempDir dir;
    BixWriter w;
    // With both markers, compatibility comes from flashinfo and the description from appinfo,
    // which stands first. For code and eeprom the first segment of each name wins, even the eeprom
    // segment that comes before flashinfo.
    w.Segment("appinfo").Block(16, {0x80}).Text(256, "from appinfo");
    w.Segment("eeprom").Block(0, {1});
    w.FlashInfo(1, 57, "from flashinfo");
    w.Segment("code").Block(0, {0xAA});
    w.Segment("code").Block(0, {0xBB});
    w.Segment("eeprom").Block(0, {2});
    TFlashImage image(false, dir.Write("b.bix", w.Bytes()).c_str());
    EXPECT_EQ(image.compatibility, 57);
    EXPECT_STREQ(image.description.c_str(), "from appinfo");
    EXPECT_EQ(Values(image.codeSegment, 0), (std::vector<unsigned>{0xAA}));
    EXPECT_EQ(Values(image.eepromSegment, 0), (std::vector<unsigned>{1}));
}

// The fuzz target's seeds are the table's files; with ZYN_IMAGE_CORPUS set to
// a folder the table is written there.
TEST(FirmwareImage, SeedCorpusMatchesTheTable) {
    // With the variable set, the table is written out first, each file named after its case; each
    // temporary stream closes at the end of its statement, before the comparison reads the file
    // back.
    if (const char* out = std::getenv("ZYN_IMAGE_CORPUS")) {
        for (const BixCase& c : BixCases()) std::ofstream(std::string(out) + "/" + c.name, std::ios::binary) << c.bytes;
    }
    const std::filesystem::path corpus = std::filesystem::path(ZYN_TEST_DATA) / "../../fuzz/corpus/image_fuzz";
    for (const BixCase& c : BixCases()) {
        std::ifstream in(corpus / c.name, std::ios::binary);
        const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // A file missing from the corpus fails through is_open, not only through the comparison.
        EXPECT_TRUE(in.is_open() && stored == c.bytes) << c.name << " differs from the table";
    }
}

}  // namespace
