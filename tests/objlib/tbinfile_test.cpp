/*
 * Tests the binary reader TBinFile and the list TValList that loads from it, using small files
 * written into a temporary folder. The TBinFile constructor checks a four-byte header and sets
 * readVersion from it. Every byte read, header included, also goes into the file's md5 context, so
 * the tests compare that digest with the MD5 of the bytes consumed so far. TValList::Load reads a
 * four-byte count and then that many items of a given width. The list also grows by Insert and can
 * be built as a byte frame from a leading byte and further values.
 */
#include "objlib/TBinFile.h"

#include <gtest/gtest.h>

#include <functional>

#include "tests/support/Bounded.h"
#include "tests/support/TempDir.h"
#include "objlib/TValList.h"
#include "tests/support/Thrown.h"

namespace {

// Each int keeps only its low byte, so 0 becomes a real zero byte inside the string rather than
// ending it.
std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int x : b) s += static_cast<char>(x);
    return s;
}

// MD5Final is called on the caller's context, which is spent afterwards; a test that keeps reading
// must finalise a copy of f.md5 instead.
std::string Digest(MD5Context& ctx) {
    unsigned char d[16];
    MD5Final(d, ctx);
    return std::string(reinterpret_cast<char*>(d), 16);
}

std::string DigestOf(const std::string& bytes) {
    MD5Context ctx;
    MD5Init(ctx);
    MD5Update(ctx, bytes.data(), static_cast<unsigned>(bytes.size()));
    return Digest(ctx);
}

TEST(TBinFileTest, Header) {
    TempDir dir;
    struct Case {
        std::string bytes;
        const char* error;  // null: opens
        int version;
    } cases[] = {
        {Bytes({0xFE, 0xAF, 0x00, 0x03}), nullptr, 0x0300},
        {Bytes({0xFE, 0xAF, 0x00, 0x04}), nullptr, 0x0400},
        {Bytes({0xFE, 0xAF, 0x00, 0x05}), "file version is not valid or not supported", 0},
        {Bytes({0xAF, 0xFE, 0x00, 0x03}), "invalid file", 0},
        {Bytes({0xFE, 0xAF, 0x00}), "read error in file '%s'", 0},
        {"", "read error in file '%s'", 0},
    };
    // Numbers the files so that each case reads a file of its own.
    int i = 0;
    for (const auto& c : cases) {
        const std::string path = dir.Write(std::to_string(i++) + ".bin", c.bytes);
        if (!c.error) {
            TBinFile f(path.c_str());
            EXPECT_EQ(f.readVersion, c.version);
            EXPECT_EQ(Digest(f.md5), DigestOf(c.bytes));
        } else {
            std::string expect = c.error;
            // Only texts containing %s carry the path, which replaces that placeholder before
            // AsErrorText gives the form that Thrown reports.
            if (expect.find("%s") != std::string::npos) expect.replace(expect.find("%s"), 2, path);
            EXPECT_EQ(Thrown([&] { TBinFile f(path.c_str()); }), AsErrorText(expect));
        }
    }
    const std::string missing = dir.Path("missing");
    EXPECT_EQ(Thrown([&] { TBinFile f(missing.c_str()); }), AsErrorText("unable to open file '" + missing + "'"));
    EXPECT_EQ(Thrown([&] { TBinFile f(""); }), "no file name given");
    // A folder's path fails with the same text as a missing file.
    EXPECT_EQ(Thrown([&] { TBinFile f(dir.Path("").c_str()); }),
              AsErrorText("unable to open file '" + dir.Path("") + "'"));
}

TEST(TBinFileTest, WordsIntsAndStrings) {
    TempDir dir;
    // After the header: 0x34 0x12 is the word 0x1234, read low byte first; FE FF FF FF is the int
    // -2; 'A' 'B' 0 is a terminated string; and a final 'A' 'B' with no terminator cuts the second
    // string short.
    const std::string bytes =
        Bytes({0xFE, 0xAF, 0x00, 0x04, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF, 0x41, 0x42, 0x00, 0x41, 0x42});
    TBinFile f(dir.Write("w", bytes).c_str());
    EXPECT_EQ(f.ReadWord(), 0x1234);
    EXPECT_EQ(f.ReadInt(), -2);
    TString s("old");
    s.Load(f);
    EXPECT_TRUE(s == "AB");
    // Finalises a copy so that f.md5 keeps running. At this point 13 bytes have been read: 4 of
    // header, 2 for the word, 4 for the int and 3 for the string.
    MD5Context copy = f.md5;
    EXPECT_EQ(Digest(copy), DigestOf(bytes.substr(0, 13)));
    // The file ends inside the next string: the characters read so far stay.
    const std::string readError = AsErrorText("read error in file '" + dir.Path("w") + "'");
    EXPECT_EQ(Thrown([&] { s.Load(f); }), readError);
    EXPECT_TRUE(s == "AB");
    // The failed load still fed its two bytes into the digest, so the digest now covers the whole
    // file.
    EXPECT_EQ(Digest(f.md5), DigestOf(bytes));
    EXPECT_EQ(Thrown([&] { f.ReadWord(); }), readError);
}

struct ListCase {
    int version;
    int width;
    std::string body;
    // These are the expected results of loading the same body into a list of unsigned int and into
    // a list of unsigned char.
    std::vector<unsigned> words;  // as TValList<unsigned int>
    std::vector<unsigned> bytes;  // as TValList<unsigned char>
};

TEST(TValListTest, StreamForms) {
    TempDir dir;
    // With width 3, the bytes 1 2 3 give 0x030201 in an unsigned int but only 0x01 in an unsigned
    // char, because the narrow list keeps the low byte. A version-3 file reads four bytes per item
    // even when the width is 1. A count of 0 or of FF FF FF FF both yield an empty list.
    const ListCase cases[] = {
        {4, 2, Bytes({2, 0, 0, 0, 0x34, 0x12, 0xCD, 0xAB}), {0x1234, 0xABCD}, {0x34, 0xCD}},
        {4, 1, Bytes({1, 0, 0, 0, 0x99}), {0x99}, {0x99}},
        {4, 3, Bytes({1, 0, 0, 0, 1, 2, 3}), {0x030201}, {0x01}},
        {4, 4, Bytes({1, 0, 0, 0, 1, 2, 3, 0x84}), {0x84030201}, {0x01}},
        {3, 1, Bytes({2, 0, 0, 0, 0x34, 0x12, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}), {0x1234, 0xFFFFFFFF}, {0x34, 0xFF}},
        {4, 2, Bytes({0, 0, 0, 0}), {}, {}},
        {4, 2, Bytes({0xFF, 0xFF, 0xFF, 0xFF}), {}, {}},
    };
    int i = 0;
    for (const auto& c : cases) {
        // A trailing 0x5A after each body lets the test see that Load stopped exactly at the end
        // of the list.
        const std::string bytes = Bytes({0xFE, 0xAF, 0x00, c.version}) + c.body + Bytes({0x5A});
        const std::string path = dir.Write(std::to_string(i++) + ".bin", bytes);
        {
            TBinFile f(path.c_str());
            TValList<unsigned int> list;
            list.Load(f, c.width);
            EXPECT_EQ(std::vector<unsigned>(list.data, list.data + list.count), c.words) << i;
            unsigned char next;
            f.ReadItem(&next, 1);
            EXPECT_EQ(next, 0x5A) << "consumed exactly the list, case " << i;
        }
        {
            TBinFile f(path.c_str());
            TValList<unsigned char> list;
            list.Load(f, c.width);
            EXPECT_EQ(std::vector<unsigned>(list.data, list.data + list.count), c.bytes) << i;
        }
    }
}

TEST(TValListTest, StreamErrors) {
    TempDir dir;
    // The count is 3 items of two bytes, but only three bytes follow, so the first item, 1, loads
    // and the second runs out.
    const std::string path = dir.Write("t", Bytes({0xFE, 0xAF, 0x00, 0x04, 3, 0, 0, 0, 1, 0, 2}));
    const std::string readError = AsErrorText("read error in file '" + path + "'");
    TBinFile f(path.c_str());
    TValList<unsigned int> list;
    EXPECT_EQ(Thrown([&] { list.Load(f, 2); }), readError);
    EXPECT_EQ(list.count, 1);  // what was loaded before the failure stays
    EXPECT_EQ(list.data[0], 1u);
    // A width of 0, 5, -1 or 1 << 30 each throws the same read error as a short file; the file is
    // rewritten for every width.
    for (int width : {0, 5, -1, 1 << 30}) {
        TBinFile g(dir.Write("w", Bytes({0xFE, 0xAF, 0x00, 0x04, 1, 0, 0, 0, 7, 7, 7, 7, 7, 7})).c_str());
        TValList<unsigned char> l;
        EXPECT_EQ(Thrown([&] { l.Load(g, width); }), AsErrorText("read error in file '" + dir.Path("w") + "'"))
            << width;
    }
}

TEST(TValListTest, InsertGrowthAndAssign) {
    TValList<unsigned char> list;
    // There is no storage before the first Insert, which then reserves 10000 slots at once.
    EXPECT_EQ(list.capacity, 0);
    list.Insert(0, 1);
    EXPECT_EQ(list.capacity, 10000);
    list.Insert(1, 3);
    list.Insert(1, 2);
    // Out-of-range indexes are clamped rather than refused, so the five inserts end up in the
    // order 0 to 4.
    list.Insert(50, 4);  // past the end: appended
    list.Insert(-3, 0);  // negative: prepended
    EXPECT_EQ(std::vector<unsigned char>(list.data, list.data + list.count),
              (std::vector<unsigned char>{0, 1, 2, 3, 4}));
    // This fills the list to 10001 items, one past the first 10000 slots, which forces the first
    // growth.
    for (int i = 5; i < 10001; ++i) list.Insert(i, static_cast<unsigned char>(i));
    EXPECT_EQ(list.capacity, 20000);
    EXPECT_EQ(list.data[10000], static_cast<unsigned char>(10000));
    for (int i = 10001; i < 20001; ++i) list.Insert(i, static_cast<unsigned char>(i));
    EXPECT_EQ(list.capacity, 40000);  // from 10000 on, each growth doubles

    TValList<unsigned int> five, copy;
    for (unsigned v = 0; v < 5; ++v) five.Insert(five.count, v);
    copy.Assign(five);
    // Assign sizes the copy to exactly the source's count, and the next Insert then grows it from
    // 5 to 10005 slots.
    EXPECT_EQ(copy.capacity, 5);
    copy.Insert(copy.count, 5);
    EXPECT_EQ(copy.capacity, 10005);
    // Assigning a list to itself keeps all six items.
    copy.Assign(copy);
    EXPECT_EQ(copy.count, 6);
    TValList<unsigned int> empty;
    copy.Assign(empty);
    EXPECT_EQ(copy.count, 0);
    EXPECT_EQ(copy.capacity, 0);
}

TEST(TValListTest, RequestFrames) {
    const unsigned char data[3] = {7, 8, 9};
    // Expected bytes: the first argument, then 64 as one byte, then 0x0123C0 as three bytes low
    // first.
    TValList<unsigned char> header(0x04, 64, 0x0123C0);
    EXPECT_EQ(std::vector<unsigned char>(header.data, header.data + header.count),
              (std::vector<unsigned char>{0x04, 0x40, 0xC0, 0x23, 0x01}));
    // This uses the same layout with 3 and then 960, which is 0x03C0, written as C0 03 00,
    // followed by the three data bytes.
    TValList<unsigned char> write(0x05, 3, 960, data);
    EXPECT_EQ(std::vector<unsigned char>(write.data, write.data + write.count),
              (std::vector<unsigned char>{0x05, 3, 0xC0, 0x03, 0x00, 7, 8, 9}));
    TValList<unsigned char> two;
    two.Insert(0, 0x02);
    // Expected bytes: the leading byte, followed by the bytes of the given list.
    TValList<unsigned char> handshake(0x00, two);
    EXPECT_EQ(std::vector<unsigned char>(handshake.data, handshake.data + handshake.count),
              (std::vector<unsigned char>{0x00, 0x02}));
}

}  // namespace
