// Image file records: segments, blocks, value look-up, text, the file reader
// with its MD5 trailer and the search by name.
#include "reader/TSegmentFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <functional>
#include <string>
#include <vector>

#include "BixWriter.h"
#include "tests/support/Bounded.h"
#include "tests/support/TempDir.h"
#include "tests/support/Thrown.h"

namespace {

// Builds an 8-bit segment whose blocks keep the given order, unsorted. Each value goes at the end
// of its block, and AddCopy stores a copy of the local block.
TSegment MakeSegment(std::initializer_list<std::pair<std::uint32_t, std::vector<unsigned>>> blocks) {
    TSegment s;
    s.wordSize = 8;
    s.UpdateFormat();
    for (const auto& [start, values] : blocks) {
        TBlock b;
        b.start = start;
        for (unsigned v : values) b.values.Insert(b.values.count, v);
        s.blocks.AddCopy(b);
    }
    return s;
}

std::vector<unsigned> Values(const TBlock& b) { return std::vector<unsigned>(b.values.data, b.values.data + b.values.count); }

std::vector<std::string> Names(const TSegmentFile& f) {
    std::vector<std::string> names;
    for (const TSegment* s : f.segments) names.emplace_back(s->name.c_str());
    return names;
}

TEST(FirmwareSegment, GetValueFollowsListOrder) {
    // The blocks are 10 to 11, then 20, then 15: 11 is the second value of the first block, and 12
    // lies between blocks.
    const TSegment s = MakeSegment({{10, {1, 2}}, {20, {3}}, {15, {4}}});
    unsigned v = 0;
    EXPECT_TRUE(s.GetValue(11, v));
    EXPECT_EQ(v, 2u);
    EXPECT_FALSE(s.GetValue(12, v));  // gap between blocks
    EXPECT_FALSE(s.GetValue(9, v));   // before the first block
    EXPECT_TRUE(s.GetValue(20, v));
    EXPECT_EQ(v, 3u);
    // Held only by a block that stands after one with a higher start.
    EXPECT_FALSE(s.GetValue(15, v));
    EXPECT_FALSE(s.GetValue(21, v));
}

TEST(FirmwareSegment, BlockNearTheTopOfTheAddressSpace) {
    // start + count wraps around 32 bits: the block holds the addresses from
    // its start to the top and nothing below its start.
    TSegment s = MakeSegment({{0xFFFFFFF0u, {}}});
    // 32 values from 0xFFFFFFF0: address 0xFFFFFFFF is the sixteenth, value 0x0F. Address 5 is not
    // found, and End reports the end as the 64-bit 0x100000010.
    TBlock& b = *s.blocks.At(0);
    for (unsigned i = 0; i < 0x20; ++i) b.values.Insert(b.values.count, i);
    unsigned v = 99;
    EXPECT_TRUE(s.GetValue(0xFFFFFFFFu, v));
    EXPECT_EQ(v, 0x0Fu);
    EXPECT_FALSE(s.GetValue(0x05, v));
    EXPECT_EQ(b.End(), 0x100000010ull);
    EXPECT_TRUE(MakeSegment({{0xFFFFFFFFu, {7}}}).GetValue(0xFFFFFFFFu, v));
    EXPECT_EQ(v, 7u);
}

TEST(FirmwareSegment, ReadText) {
    // Text starts at 256 and runs to a 0 value; a missing terminator, no block, a start at 257 or
    // a gap at 257 each give "invalid segment".
    EXPECT_STREQ(MakeSegment({{256, {0x41, 0x42, 0}}}).ReadText().c_str(), "AB");
    // Runs on across adjacent blocks; a value keeps only its low 8 bits.
    EXPECT_STREQ(MakeSegment({{0, {9}}, {256, {0x141}}, {257, {0x42, 0}}}).ReadText().c_str(), "AB");
    EXPECT_STREQ(MakeSegment({{256, {0}}}).ReadText().c_str(), "");
    EXPECT_EQ(Thrown([] { MakeSegment({{256, {0x41, 0x42}}}).ReadText(); }), "invalid segment");
    EXPECT_EQ(Thrown([] { MakeSegment({}).ReadText(); }), "invalid segment");
    EXPECT_EQ(Thrown([] { MakeSegment({{257, {0}}}).ReadText(); }), "invalid segment");
    EXPECT_EQ(Thrown([] { MakeSegment({{256, {0x41}}, {258, {0}}}).ReadText(); }), "invalid segment");
}

TEST(FirmwareSegment, AssignCopiesAndChecksTheWordSize) {
    TSegment s = MakeSegment({{4, {1, 2}}});
    s.name = "code";
    s.firstAddress = 1;
    s.lastAddress = 2;
    s.wordSize = 12;
    // The copy holds its own blocks, a different pointer with the same values. Its bytesPerWord of
    // 2 comes from word size 12, as (12 + 7) / 8; self-assignment keeps the name and blocks, and a
    // word size of 33 is refused.
    TSegment copy(s);
    EXPECT_STREQ(copy.name.c_str(), "code");
    EXPECT_EQ(copy.bytesPerWord, 2);
    EXPECT_EQ(copy.firstAddress, 1u);
    EXPECT_EQ(copy.lastAddress, 2u);
    ASSERT_EQ(copy.blocks.Count(), 1);
    EXPECT_NE(copy.blocks.At(0), s.blocks.At(0));
    EXPECT_EQ(Values(*copy.blocks.At(0)), (std::vector<unsigned>{1, 2}));
    copy.Assign(copy);
    EXPECT_STREQ(copy.name.c_str(), "code");
    EXPECT_EQ(copy.blocks.Count(), 1);
    s.wordSize = 33;
    EXPECT_EQ(Thrown([&] { copy.Assign(s); }), "word size must be between 1 and 32 bits");
}

// The same segment in both stream versions loads to the same values; 0x0400
// stores (word size + 7) / 8 bytes per value, unmasked; 0x0300 always 4.
TEST(FirmwareSegment, ValueWidthFollowsVersionAndWordSize) {
    TempDir dir;
    struct Case {
        std::uint16_t version;
        int wordSize;
        std::uint32_t written;
        unsigned loaded;
        std::size_t valueBytes;
    } cases[] = {
        {0x0400, 8, 0x5A, 0x5A, 1},       {0x0300, 8, 0x5A, 0x5A, 4},
        {0x0400, 12, 0xFFFF, 0xFFFF, 2},  {0x0400, 12, 0x1FFFF, 0xFFFF, 2},
        {0x0300, 12, 0x12345678, 0x12345678, 4},
        {0x0400, 17, 0xABCDEF, 0xABCDEF, 3}, {0x0400, 24, 0xABCDEF, 0xABCDEF, 3},
        {0x0400, 25, 0xFFFFFFFF, 0xFFFFFFFF, 4}, {0x0400, 1, 0xFF, 0xFF, 1},
    };
    // At word size 12 in 0x0400 only two bytes are stored, so 0x1FFFF loads as 0xFFFF, not cut
    // further to 12 bits.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + "/" + std::to_string(c.wordSize));
        const std::string bytes = BixWriter(c.version).Segment("s", c.wordSize).Block(7, {c.written, 0}).Bytes();
        const std::string empty = BixWriter(c.version).Segment("s", c.wordSize).Block(7, {}).Bytes();
        // Two values against none differ by the bytes of two values, for example 2 * 3 for word
        // size 17 in 0x0400 and 2 * 4 in 0x0300.
        EXPECT_EQ(bytes.size() - empty.size(), 2 * c.valueBytes);
        TSegmentFile f;
        f.Load(dir.Write("w.bix", bytes).c_str(), false);
        ASSERT_EQ(f.segments.Count(), 1);
        const TSegment& s = *f.segments.At(0);
        EXPECT_EQ(s.bytesPerWord, static_cast<int>((c.wordSize + 7) / 8));
        ASSERT_EQ(s.blocks.Count(), 1);
        EXPECT_EQ(s.blocks.At(0)->start, 7u);
        EXPECT_EQ(Values(*s.blocks.At(0)), (std::vector<unsigned>{c.loaded, 0}));
    }
}

TEST(FirmwareSegment, LoadKeepsFieldsAndOrder) {
    TempDir dir;
    BixWriter w(0x0300);
    // The first segment has an empty name and a block with value count -4, which loads as an empty
    // block. The second has no blocks but still gets bytesPerWord 2 from word size 16. The third
    // keeps first address 0xFFFFFFFF and its blocks in file order, 0x80000000 before 3.
    w.Segment("", 8, 5, 6).Block(1, {}).ValueCount(-4);
    w.Segment("code", 16, 0x100, 0x1FF).BlockCount(0);
    w.Segment("code", 32, 0xFFFFFFFF, 0).Block(0x80000000u, {0xDEADBEEF}).Block(3, {1, 2, 3});
    TSegmentFile f;
    f.Load(dir.Write("a.bix", w.Bytes()).c_str(), false);
    ASSERT_EQ(f.segments.Count(), 3);
    const TSegment& empty = *f.segments.At(0);
    EXPECT_STREQ(empty.name.c_str(), "");
    EXPECT_EQ(empty.firstAddress, 5u);
    ASSERT_EQ(empty.blocks.Count(), 1);
    EXPECT_EQ(empty.blocks.At(0)->values.count, 0);
    EXPECT_EQ(f.segments.At(1)->blocks.Count(), 0);
    EXPECT_EQ(f.segments.At(1)->bytesPerWord, 2);
    const TSegment& code = *f.segments.At(2);
    EXPECT_EQ(code.firstAddress, 0xFFFFFFFFu);
    EXPECT_EQ(code.wordSize, 32);
    ASSERT_EQ(code.blocks.Count(), 2);
    EXPECT_EQ(code.blocks.At(0)->start, 0x80000000u);
    EXPECT_EQ(Values(*code.blocks.At(0)), (std::vector<unsigned>{0xDEADBEEF}));
    EXPECT_EQ(Values(*code.blocks.At(1)), (std::vector<unsigned>{1, 2, 3}));
}

TEST(FirmwareSegment, FindIsExactAndFindNextGoesOn) {
    TempDir dir;
    BixWriter w;
    for (const char* n : {"Code", "code", "eeprom", "code", "codes"}) w.Segment(n);
    TSegmentFile f;
    f.Load(dir.Write("f.bix", w.Bytes()).c_str(), false);
    // Find matches the whole name, case included, so "Code" is at 0 and neither "cod" nor "codes"
    // matches "code". FindNext goes on after the last hit; past the end it gives -1 and leaves
    // findPos at 5, the count, and SetFindName resets findPos to 0 without searching.
    EXPECT_EQ(f.Find("code"), 1);
    EXPECT_EQ(f.FindNext(), 3);
    EXPECT_EQ(f.FindNext(), -1);
    EXPECT_EQ(f.findPos, 5);
    EXPECT_EQ(f.FindNext(), -1);
    EXPECT_EQ(f.Find("Code"), 0);
    EXPECT_EQ(f.Find("cod"), -1);
    EXPECT_EQ(f.Find(""), -1);
    f.SetFindName("eeprom");
    EXPECT_EQ(f.findPos, 0);
    EXPECT_EQ(f.FindNext(), 2);
}

TEST(FirmwareSegment, FileinfoSegmentsAreDropped) {
    TempDir dir;
    BixWriter w;
    // Neither fileinfo segments nor MD5 trailers become segments in either verify mode, so Find
    // cannot reach them.
    w.Segment("fileinfo").Block(0, {1});
    w.Segment("a");
    w.Segment("fileinfo");
    w.Segment("b");
    w.Md5Trailer();
    const std::string path = dir.Write("f.bix", w.Bytes());
    for (bool verify : {false, true}) {
        TSegmentFile f;
        f.Load(path.c_str(), verify);
        EXPECT_EQ(Names(f), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(f.Find("fileinfo"), -1);
    }
    // Nothing but trailers: the list is empty and owns no array.
    TSegmentFile f;
    f.Load(dir.Write("t.bix", BixWriter().Md5Trailer().Md5Trailer().Bytes()).c_str(), true);
    EXPECT_EQ(f.segments.Count(), 0);
    EXPECT_EQ(f.segments.Capacity(), 0);
}

// The digest covers every byte before the trailer, the count included, and
// never the trailer itself: a changed data byte or digest byte is caught.
TEST(FirmwareSegment, Md5TrailerCoversEverythingBeforeIt) {
    TempDir dir;
    BixWriter w;
    w.Segment("code").Block(0, {1, 2, 3});
    w.Md5Trailer();
    const std::string bytes = w.Bytes();
    TSegmentFile ok;
    ok.Load(dir.Write("m.bix", bytes).c_str(), true);
    EXPECT_EQ(Names(ok), (std::vector<std::string>{"code"}));

    // Offset 8 is the first character of the name, and the writer's "value" fields are the three
    // data values followed by the 16 digest bytes, 20 offsets in all.
    std::vector<std::size_t> offsets = {8};  // first character of the name
    for (const BixWriter::Field& f : w.Fields()) {
        if (f.name == "value") offsets.push_back(f.offset);  // the data, then the 16 digest bytes
    }
    ASSERT_EQ(offsets.size(), 1u + 3 + 16);
    for (std::size_t i : offsets) {
        std::string changed = bytes;
        // Flipping the low bit at any of them is caught only when verifying; without verifying,
        // the file still loads its one segment.
        changed[i] = static_cast<char>(changed[i] ^ 0x01);
        const std::string p = dir.Write("c.bix", changed);
        EXPECT_EQ(Thrown([&] { TSegmentFile f; f.Load(p.c_str(), true); }), "MD5 value is not valid") << i;
        TSegmentFile unverified;
        unverified.Load(p.c_str(), false);
        EXPECT_EQ(unverified.segments.Count(), 1);
    }
}

TEST(FirmwareSegment, EveryCutOfAFileIsAReadError) {
    TempDir dir;
    for (std::uint16_t version : {0x0300, 0x0400}) {
        BixWriter w(version);
        w.Segment("flashinfo").Block(0, {1, 2, 3}).Text(256, "hi");
        w.Segment("code", 12).Block(0, {0x123, 0x456});
        w.Md5Trailer();
        const std::string bytes = w.Bytes();
        // Every cut, from the empty file to one that lacks only the last digest byte, gives the
        // same read error in either version and either verify mode.
        for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
            const std::string path = dir.Write("cut.bix", bytes.substr(0, cut));
            for (bool verify : {false, true}) {
                EXPECT_EQ(Thrown([&] { TSegmentFile f; f.Load(path.c_str(), verify); }),
                          AsErrorText("read error in file '" + path + "'"))
                    << version << " cut " << cut << " verify " << verify;
            }
        }
    }
}

TEST(FirmwareSegment, SegmentsBeforeAnErrorStay) {
    TempDir dir;
    BixWriter w;
    w.Segment("a").Block(0, {1});
    // Segment b declares three values but holds two, so its read runs off the end. "a", read
    // before it, stays in the list, and "b" is not added.
    w.Segment("b").Block(0, {1, 2}).ValueCount(3);
    const std::string path = dir.Write("e.bix", w.Bytes());
    TSegmentFile f;
    EXPECT_EQ(Thrown([&] { f.Load(path.c_str(), false); }), AsErrorText("read error in file '" + path + "'"));
    EXPECT_EQ(Names(f), (std::vector<std::string>{"a"}));
}

TEST(FirmwareSegment, SaveWritesTheLoadedForm) {
    TempDir dir;
    BixWriter w;
    w.Segment("code", 12, 1, 2).Block(5, {0x123, 0xFFF}).Block(9, {});
    const std::string bytes = w.Bytes();
    const std::string path = dir.Write("in.bix", bytes);
    TSegmentFile f;
    f.Load(path.c_str(), false);

    // The TBinFile is opened on the input only to get a header object; its stream is then swapped
    // for a new output file, written as version 0x0400.
    TBinFile out(path.c_str());  // a header to stand on, then redirect to a new file
    std::fclose(out.file);
    const std::string outPath = dir.Path("out.bin");
    out.file = std::fopen(outPath.c_str(), "wb");
    out.writeVersion = 0x0400;
    f.segments.At(0)->Save(out);
    std::fclose(out.file);
    // Cleared after closing so the object does not point at a closed stream.
    out.file = nullptr;
    std::ifstream in(outPath, std::ios::binary);
    const std::string written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The saved segment equals the input after its first 8 bytes, the empty block at 9 included.
    EXPECT_EQ(written, bytes.substr(8));
}

}  // namespace
