/*
 * Checks ProtocolLog writing through a memory list box and a stamped log file. Text builds up in a
 * pending line. The list shows that line in place as it grows, and the file gets a stamped copy
 * only when "\n" ends it. "\b" removes the last character and "\r" discards the pending line. The
 * level filter, the 300-item list, the 200-character list line and the 2000-character file line
 * are each bounded separately. The fixture wires the global sinks in SetUp and unwires them in
 * TearDown, so no test sees another test's wiring.
 */
#include "objlib/LogChannel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/Clock.h"
#include "tests/support/Repeated.h"
#include "tests/support/TempDir.h"

namespace {

// ProtocolLog wired to a memory list box and a log file in a temporary folder,
// as the main dialog wires it; a fake clock makes the time stamps fixed.
class LogTest : public ::testing::Test {
protected:
    // Resetting LogSinks first drops anything left by an earlier test. NewLine then gives the list
    // its empty current item, which is why an untouched list reads {""}.
    void SetUp() override {
        LogSinks = TLogSinks();
        LogSinks.listBox.listBox = &list;
        LogSinks.listBox.line.clear();
        LogSinks.listBox.NewLine();
        LogSinks.listBox.on = true;
        LogSinks.file.path = dir.Path("ZYNConfig.log");
        LogSinks.file.stamp = true;
        LogSinks.file.on = true;
        ProtocolLog.sinks = &LogSinks;
        ProtocolLog.level = 3;
    }
    // ProtocolLog and LogSinks are globals that outlive the fixture. Their pointer to this
    // fixture's list must be cleared before the list is destroyed.
    void TearDown() override {
        ProtocolLog.sinks = nullptr;
        ProtocolLog.level = 0;
        LogSinks = TLogSinks();
    }
    // When the log file does not exist, the failed stream inserts nothing, so this returns "".
    std::string File() {
        std::ifstream in(dir.Path("ZYNConfig.log"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    // Members are built in declaration order, so clock exists before scope installs it and is
    // still alive when scope is destroyed.
    platform::FakeClock clock;
    platform::ScopedClock scope{clock};
    TMemoryListView list;
    TempDir dir;
};

// This is what LogTimestamp gives under the fake clock (see the Format test below).
const std::string kStamp = "09.12.26 08:47:46 ";

// The four "\b" remove "  0%" and " 50%" replaces it in the same list item. The file gets nothing
// until "\n" ends the line, and after that a new empty item is selected.
TEST_F(LogTest, ProgressLineIsRewrittenInPlace) {
    LogInfo(&ProtocolLog, "Programming: ");
    LogInfo(&ProtocolLog, "  0%%");
    LogInfo(&ProtocolLog, "\b\b\b\b%3d%%", 50);
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.items.back(), "Programming:  50%");
    EXPECT_EQ(File(), "");
    LogInfo(&ProtocolLog, "\n");
    EXPECT_EQ(File(), kStamp + "Programming:  50%\n");
    EXPECT_EQ(list.items, (std::vector<std::string>{"Programming:  50%", ""}));
    EXPECT_EQ(list.selected, 1);
}

TEST_F(LogTest, ControlCharactersSplitAndRestartLines) {
    LogInfo(&ProtocolLog, "a\nb\n");
    EXPECT_EQ(list.items, (std::vector<std::string>{"a", "b", ""}));
    LogInfo(&ProtocolLog, "xy");
    // The "\r" throws away the pending "xyabc", so only "def" reaches the list and the file.
    LogInfo(&ProtocolLog, "abc\rdef\n");
    EXPECT_EQ(list.items, (std::vector<std::string>{"a", "b", "def", ""}));
    EXPECT_EQ(File(), kStamp + "a\n" + kStamp + "b\n" + kStamp + "def\n");
}

TEST_F(LogTest, BackspaceOnAnEmptyLineChangesNothing) {
    LogInfo(&ProtocolLog, "\b");
    EXPECT_EQ(list.items, (std::vector<std::string>{""}));
    LogInfo(&ProtocolLog, "x\b");
    // "x\b" leaves the line empty again. A "\b" with nothing pending is simply ignored.
    EXPECT_EQ(list.items, (std::vector<std::string>{""}));
    EXPECT_TRUE(LogSinks.listBox.line.empty());
}

TEST_F(LogTest, ListKeepsAtMost300Items) {
    for (int i = 0; i < 350; ++i) LogInfo(&ProtocolLog, "line %d\n", i);
    EXPECT_EQ(list.items.size(), 300u);
    EXPECT_EQ(list.items[298], "line 349");
    EXPECT_EQ(list.items.front(), "line 51");
}

TEST_F(LogTest, TextBeyond200CharactersIsDroppedFromTheListLineOnly) {
    LogInfo(&ProtocolLog, "%s", std::string(195, 'x').c_str());
    // With 195 characters shown, "abcdef" does not appear in the list at all, yet the file line
    // below keeps all 201 characters.
    LogInfo(&ProtocolLog, "abcdef");
    EXPECT_EQ(list.items.back(), std::string(195, 'x'));
    LogInfo(&ProtocolLog, "\n");
    EXPECT_EQ(File(), kStamp + std::string(195, 'x') + "abcdef\n");
}

TEST_F(LogTest, LevelsFilter) {
    LogDebug(&ProtocolLog, "debug\n");
    LogError(&ProtocolLog, "error\n");
    LogPrint(&ProtocolLog, 2, "two\n");
    EXPECT_EQ(list.items, (std::vector<std::string>{"error", "two", ""}));
    // Level 0 with no sinks. Neither this channel nor CommErrorLog, which the fixture never wires,
    // adds a list item.
    TLogChannel silent;  // no sinks, level 0
    LogError(&silent, "nothing\n");
    LogError(&CommErrorLog, "nothing\n");
    EXPECT_EQ(list.items.size(), 3u);
}

TEST_F(LogTest, HexDumpEightBytesALine) {
    const unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Ten bytes fill one line of eight and start a second with "08 09". A count of zero adds
    // nothing.
    LogHexDump(&ProtocolLog, bytes, 10);
    const unsigned char ab = 0xAB;
    LogHexDump(&ProtocolLog, &ab, 1);
    LogHexDump(&ProtocolLog, bytes, 0);
    EXPECT_EQ(list.items, (std::vector<std::string>{"00 01 02 03 04 05 06 07", "08 09", "AB", ""}));
}

// A message cut to 200 characters keeps its line end and, in UTF-8, ends on
// a whole character; text that is not UTF-8 is cut at the byte.
TEST_F(LogTest, LongMessageKeepsItsLineEnd) {
    // Message text is cut at 199 bytes, and the line end is kept. Worked cuts: 99 "é" make 198
    // bytes, and 66 "€" make 198. With no line end in the "€" case, "next" continues the same file
    // line. Leading 0xFF bytes make the text not UTF-8, so it is cut at byte 199: 2 + 98*2 + 1.
    const struct {
        std::string message;
        std::string file;
    } cases[] = {
        {std::string(300, 'z') + "\n", kStamp + std::string(199, 'z') + "\n" + kStamp + "next\n"},
        {Repeated("é", 150) + "\n", kStamp + Repeated("é", 99) + "\n" + kStamp + "next\n"},
        {Repeated("€", 100), kStamp + Repeated("€", 66) + "next\n"},
        {"\xFF\xFF" + Repeated("é", 150) + "\n", kStamp + "\xFF\xFF" + Repeated("é", 98) + "\xC3\n" + kStamp + "next\n"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty file, so File() shows only that case's lines.
        std::filesystem::remove(dir.Path("ZYNConfig.log"));
        LogInfo(&ProtocolLog, "%s", c.message.c_str());
        LogInfo(&ProtocolLog, "next\n");
        EXPECT_EQ(File(), c.file);
    }
}

TEST_F(LogTest, FileSinkSwitchesAndUnopenableFile) {
    LogSinks.file.on = false;
    LogInfo(&ProtocolLog, "off\n");
    EXPECT_EQ(File(), "");
    LogSinks.file.on = true;
    const std::string path = LogSinks.file.path;
    // Opening a directory as the log file fails. The line is dropped with no error, and the next
    // line goes to the restored path.
    LogSinks.file.path = dir.Path("");  // a directory: the line is lost silently
    LogInfo(&ProtocolLog, "lost\n");
    LogSinks.file.path = path;
    LogInfo(&ProtocolLog, "kept\n");
    EXPECT_EQ(File(), kStamp + "kept\n");
}

// A pending line stops at 2000 characters; in UTF-8 it ends on a whole
// character, and nothing after the first that does not fit is taken.
TEST_F(LogTest, FileLineIsBoundedAt2000Characters) {
    // 30 pieces of 100 make 3000 characters, but the file line stops at 2000.
    for (int i = 0; i < 30; ++i) LogInfo(&ProtocolLog, "%s", std::string(100, 'q').c_str());
    LogInfo(&ProtocolLog, "\n");
    EXPECT_EQ(File(), kStamp + std::string(2000, 'q') + "\n");

    std::filesystem::remove(dir.Path("ZYNConfig.log"));
    for (int i = 0; i < 19; ++i) LogInfo(&ProtocolLog, "%s", std::string(100, 'q').c_str());
    LogInfo(&ProtocolLog, "%s", std::string(99, 'q').c_str());
    // After 1999 characters, the 3-byte "€" does not fit. The "a" after it is not taken either,
    // even though one byte would still fit.
    LogInfo(&ProtocolLog, "€a");
    LogInfo(&ProtocolLog, "\n");
    EXPECT_EQ(File(), kStamp + std::string(1999, 'q') + "\n");
}

// The stamp comes from the installed clock, so it is fixed while ScopedClock holds the fake one.
TEST(LogTimestampTest, Format) {
    platform::FakeClock clock;
    platform::ScopedClock scope(clock);
    EXPECT_STREQ(LogTimestamp(), "09.12.26 08:47:46 ");
}

}  // namespace
