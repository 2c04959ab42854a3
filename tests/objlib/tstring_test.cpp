/*
 * Checks TString, a text object with public length, capacity and data fields: how its capacity
 * grows, how it turns unsigned numbers into text, how Insert and Erase treat positions and counts
 * out of range, and how assignment, comparison and the TObj header counts behave. It also checks
 * the ProgramDir helpers, which split a path at its last '/' and put a directory set for the whole
 * process in front of names. ProgramDir is shared state, so each test that sets it clears it again
 * with SetProgramDir(nullptr).
 */
#include "objlib/TString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "objlib/ProgramDir.h"

namespace {

TEST(TStringTest, ConstructionAndCapacity) {
    TString empty;
    EXPECT_EQ(empty.length, 0);
    EXPECT_EQ(empty.capacity, 0);
    EXPECT_EQ(empty.data, nullptr);
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_TRUE(TString("") == "");
    // A null pointer builds the same empty string, with no buffer.
    EXPECT_EQ(TString(static_cast<const char*>(nullptr)).capacity, 0);

    TString three("abc");
    // A short string still gets room for 20 characters; "abc" uses 3 of them.
    EXPECT_EQ(three.capacity, 20);
    TString longer("abcdefghijklmnopqrstuvwxy");  // 25
    // At or above that minimum, a new string's capacity equals its length exactly.
    EXPECT_EQ(longer.capacity, 25);
    longer += 'z';
    // One character past a full capacity of 25 adds 20 more: 25 + 20 = 45.
    EXPECT_EQ(longer.capacity, 45);
    EXPECT_TRUE(longer == "abcdefghijklmnopqrstuvwxyz");

    // Past 40 characters a string grows by half its capacity, so a long one
    // built a character at a time is copied only a few times.
    TString built;
    std::vector<int> capacities;
    for (int i = 0; i < 100000; ++i) {
        built += 'x';
        if (capacities.empty() || capacities.back() != built.capacity) capacities.push_back(built.capacity);
    }
    // Steps of 20 up to 40, then half again: 60 * 1.5 = 90 and 90 * 1.5 = 135.
    EXPECT_EQ(std::vector<int>(capacities.begin(), capacities.begin() + 5), (std::vector<int>{20, 40, 60, 90, 135}));
    // Growing by half, fewer than 30 capacity steps reach 100000 characters.
    EXPECT_LT(capacities.size(), 30u);
    EXPECT_EQ(built.length, 100000);
}

TEST(TStringTest, DecimalValues) {
    EXPECT_TRUE(TString(0u) == "0");
    EXPECT_TRUE(TString(4294967295u) == "4294967295");
    EXPECT_TRUE(TString(1000u) == "1000");
}

TEST(TStringTest, InsertBounds) {
    struct Case {
        int pos;
        const char* text;
        int count;
        const char* expect;
    } cases[] = {
        {3, "x", 1, "abcx"},        // at the length: appends
        {4, "x", 1, "abc"},         // past the length: nothing
        {0, "xy", 2, "xyabc"},
        {1, "xyz", 2, "axybc"},
        {1, "x", 0, "abc"},
        {-1, "x", 1, "abc"},        // negative position: nothing
        {1, "x", -5, "abc"},        // negative count: nothing
        {1, nullptr, 1, "abc"},
    };
    // Each case starts from a fresh "abc"; count limits how many bytes of text are taken, so {1,
    // "xyz", 2} inserts only "xy".
    for (const auto& c : cases) {
        TString s("abc");
        s.Insert(c.pos, c.text, c.count);
        EXPECT_TRUE(s == c.expect) << c.pos << " " << c.count << " -> " << s.c_str();
        EXPECT_EQ(s.length, static_cast<int>(std::strlen(c.expect)));
    }
}

TEST(TStringTest, InsertOwnTextIsSafe) {
    TString s("abcdefghijklmnopqrst");  // full at capacity 20: the insert regrows
    // The source is the string's own buffer; the expected text shows that all 20 source bytes were
    // read before the buffer was replaced.
    s.Insert(2, s.data, s.length);
    EXPECT_TRUE(s == "ababcdefghijklmnopqrstcdefghijklmnopqrst");
    TString t("abcd");  // room to spare: the insert moves in place
    // Here the tail shifts right inside the buffer, and the result shows that "cd" was taken as it
    // stood before the shift.
    t.Insert(1, t.data + 2, 2);
    EXPECT_TRUE(t == "acdbcd");
}

TEST(TStringTest, EraseBounds) {
    struct Case {
        int pos, count;
        const char* expect;
    } cases[] = {
        {2, 100, "ab"}, {0, 2, "cdef"}, {5, 1, "abcde"}, {6, 1, "abcdef"},
        {2, 0, "abcdef"}, {2, -3, "abcdef"}, {-1, 2, "abcdef"},
    };
    // A count past the end cuts to the end; a position at the length, or a zero or negative count
    // or position, changes nothing.
    for (const auto& c : cases) {
        TString s("abcdef");
        s.Erase(c.pos, c.count);
        EXPECT_TRUE(s == c.expect) << c.pos << " " << c.count;
    }
    TString s("abc");
    s.Erase(0, 3);
    // Erasing every character releases the buffer, which leaves the same state as a default
    // string.
    EXPECT_EQ(s.data, nullptr);
    EXPECT_EQ(s.capacity, 0);
    EXPECT_TRUE(s == "");
}

TEST(TStringTest, AssignmentAndComparison) {
    TString a("hello");
    const TString& same = a;
    a = same;
    EXPECT_TRUE(a == "hello");
    TString b("x");
    b = a;
    EXPECT_TRUE(b == "hello");
    // "hello" fits in the minimum room, so the copy gets capacity 20 and a buffer of its own.
    EXPECT_EQ(b.capacity, 20);
    EXPECT_NE(b.data, a.data);
    // Comparisons yield 0 or 1, so they are checked as ints.
    EXPECT_EQ(a == "Hello", 0);
    EXPECT_EQ(a != "Hello", 1);
    EXPECT_EQ(TString() == nullptr, 1);  // a null text compares as ""
    EXPECT_EQ(a == nullptr, 0);
}

TEST(TStringTest, ObjectHeaderCounts) {
    const int live = TObj::LiveCount;
    const int last = TObj::LastId;
    {
        TString a("x");
        // Each construction, a copy included, takes the next id after TObj::LastId.
        EXPECT_EQ(a.id, last + 1);
        TString b(a);
        EXPECT_EQ(b.id, last + 2);
        EXPECT_STREQ(b.className, "String");
        EXPECT_EQ(TObj::LiveCount, live + 2);
    }
    // Destroying both strings takes them back off TObj::LiveCount.
    EXPECT_EQ(TObj::LiveCount, live);
}

TEST(ProgramDirTest, DirectoryUsesTheLinuxSeparator) {
    EXPECT_TRUE(DirectoryOf("/opt/tools/zynconfig") == "/opt/tools/");
    EXPECT_TRUE(DirectoryOf("zynconfig") == "");
    EXPECT_TRUE(DirectoryOf("") == "");
    EXPECT_TRUE(DirectoryOf("C:\\Tools\\cfg.exe") == "");  // a backslash is no separator here

    SetProgramDir("/opt/tools/");
    EXPECT_TRUE(ProgramPath("ZYNConfig.log") == "/opt/tools/ZYNConfig.log");
    // Passing nullptr clears the directory, so ProgramPath returns the name unchanged.
    SetProgramDir(nullptr);
    EXPECT_TRUE(ProgramPath("ZYNConfig.log") == "ZYNConfig.log");
}

TEST(ProgramDirTest, RunningProgramHasItsOwnDirectory) {
    GetProgramDirectory();
    ASSERT_GT(ProgramDir.length, 0);
    // GetProgramDirectory fills ProgramDir with the running program's folder, ending in '/'; it is
    // cleared afterwards so that later tests start without one.
    EXPECT_EQ(ProgramDir.data[ProgramDir.length - 1], '/');
    SetProgramDir(nullptr);
}

}  // namespace
