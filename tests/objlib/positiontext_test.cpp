#include "objlib/PositionText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "objlib/Errors.h"
#include "tests/support/Repeated.h"

namespace {

// Too long for the 199 characters: the file name gives way from its front,
// marked "...", down to its own name and then to its last 40 characters;
// then the message from its end, marked "..." too. The line always stays.
// Cuts in UTF-8 fall between whole characters, so the text can run shorter.
TEST(PositionText, OnePositionKeepsFileAndLine) {
    const std::string path(240, 'p');
    const std::string longMessage = "unknown value '" + std::string(300, 'K') + "'";
    const std::string inner = "s.zyn.c(5): " + std::string(250, 'i');
    const struct {
        std::string file;
        int line;
        std::string message;
        std::string expected;
    } cases[] = {
        {"abc", 7, "bad", "abc(7): bad"},
        {"f", 12345, std::string(185, 'm'), "f(12345): " + std::string(185, 'm')},  // exactly 199
        {path, 12, "'x' is duplicate", "..." + std::string(174, 'p') + "(12): 'x' is duplicate"},
        {"/" + path + "/f.c", 12, "'x' is duplicate", "..." + std::string(170, 'p') + "/f.c(12): 'x' is duplicate"},
        {"a.zyn.cfg", 2, longMessage, "a.zyn.cfg(2): unknown value '" + std::string(167, 'K') + "..."},
        {path, 2, longMessage, "..." + std::string(37, 'p') + "(2): unknown value '" + std::string(136, 'K') + "..."},
        // A position in front of a position: the outer file and line stay.
        {path, 3, inner, "..." + std::string(37, 'p') + "(3): s.zyn.c(5): " + std::string(139, 'i') + "..."},
        {Repeated("ä", 120) + ".c", 7, "'x' is duplicate", "..." + Repeated("ä", 86) + ".c(7): 'x' is duplicate"},
        {"/" + path + "/" + Repeated("𝄞", 40) + ".c", 2, longMessage,
         "..." + Repeated("𝄞", 8) + ".c(2): unknown value '" + std::string(136, 'K') + "..."},
        {"a.zyn.cfg", 2, "unknown value '" + Repeated("€", 100) + "'",
         "a.zyn.cfg(2): unknown value '" + Repeated("€", 55) + "..."},
        {"a.zyn.cfg", 2, "\xFF" + Repeated("é", 100),  // not UTF-8: cut at the byte
         "a.zyn.cfg(2): \xFF" + Repeated("é", 90) + "\xC3..."},
    };
    for (const auto& c : cases) {
        char buffer[200];
        FormatPosition(buffer, sizeof buffer, c.file.c_str(), c.line, c.message.c_str());
        EXPECT_EQ(std::string(buffer), c.expected) << c.file << " " << c.message;
        EXPECT_LE(std::strlen(buffer), 199u);
    }

    // Tiny buffers: the file's end as far as it fits beside the line and the
    // message, else nothing of it; then what fits of the message.
    const struct {
        int size;
        const char* file;
        const char* message;
        const char* expected;
    } small[] = {
        {20, "directory/file.c", "bad", "...y/file.c(7): bad"},
        {17, "directory/file.c", "bad", ".../file.c(7): b"},
        {8, "file.c", "bad", "(7): ba"},
        {4, "file.c", "bad", "(7)"},
        {20, nullptr, nullptr, "(7): "},
        {16, "dir/äöü.c", "bäd", "...öü.c(7): "},
        {14, "dir/äöü.c", "bäd", "...ü.c(7): "},
        {20, "dir/äöü.c", "bäd", "dir/äöü.c(7): b"},
    };
    for (const auto& c : small) {
        char buffer[20];
        FormatPosition(buffer, c.size, c.file, 7, c.message);
        EXPECT_STREQ(buffer, c.expected) << c.size;
    }

    try {
        ThrowTextAt(path.c_str(), 12, "'%s' is duplicate", "x");
    } catch (const char* t) {
        EXPECT_EQ(t, ErrorText);
        EXPECT_EQ(std::string(t), "..." + std::string(174, 'p') + "(12): 'x' is duplicate");
    }
}

// A position in front of a positioned text: the files give way, each from
// its front, down to its own name; every line and the reason stay whole.
TEST(PositionText, NestedPositionsGiveWayInTheirFileNames) {
    const std::string outerFolder = "/home/technician/" + std::string(70, 'o');
    const std::string innerFolder = "/home/technician/" + std::string(120, 'i');
    const std::string deepFolder = "/home/technician/" + std::string(160, 'i');
    const struct {
        std::string outer, inner;
        std::string expected;
    } cases[] = {
        {"s.zyn.cfg", "dup.zyn.c", "s.zyn.cfg(3): dup.zyn.c(2): 'x' is duplicate"},
        // The longer name gives way first, until both are as long.
        {outerFolder + "/s.zyn.cfg", innerFolder + "/dup.zyn.c",
         "...an/" + std::string(70, 'o') + "/s.zyn.cfg(3): ..." + std::string(73, 'i') +
             "/dup.zyn.c(2): 'x' is duplicate"},
        {"s.zyn.cfg", deepFolder + "/dup.zyn.c",
         "s.zyn.cfg(3): ..." + std::string(151, 'i') + "/dup.zyn.c(2): 'x' is duplicate"},
        // Folders alone cannot make room: the names give way down to 40
        // characters, the longest first.
        {outerFolder + "/" + std::string(120, 'S'), innerFolder + "/" + std::string(100, 'D'),
         "..." + std::string(83, 'S') + "(3): ..." + std::string(83, 'D') + "(2): 'x' is duplicate"},
    };
    for (const auto& c : cases) {
        char inner[200];
        FormatPosition(inner, sizeof inner, c.inner.c_str(), 2, "'x' is duplicate");
        char outer[200];
        FormatPosition(outer, sizeof outer, c.outer.c_str(), 3, inner);
        EXPECT_EQ(std::string(outer), c.expected);
        EXPECT_LE(std::strlen(outer), 199u);
    }

    // Three levels, and a long reason: the files go down to their names (at
    // most 40 characters each) before the reason loses its end.
    const std::string reason = "unknown value '" + std::string(150, 'K') + "'";
    char text[200];
    FormatPosition(text, sizeof text, (innerFolder + "/c.zyn.h").c_str(), 9, reason.c_str());
    char middle[200];
    FormatPosition(middle, sizeof middle, (innerFolder + "/b.zyn.c").c_str(), 12345, text);
    char outer[200];
    FormatPosition(outer, sizeof outer, (outerFolder + "/a.zyn.cfg").c_str(), 2, middle);
    EXPECT_EQ(std::string(outer), ".../a.zyn.cfg(2): .../b.zyn.c(12345): .../c.zyn.h(9): unknown value '" +
                                      std::string(127, 'K') + "...");

    // Texts that only look positioned are reasons like any other: the last
    // text formatted with another reason in it (taken for a position, its
    // file would give way or its reason would be the old one), and the last
    // reason formatted.
    FormatPosition(text, sizeof text, (innerFolder + "/dup.zyn.c").c_str(), 2, "'x' is duplicate");
    std::string lookAlike = text;
    lookAlike.replace(lookAlike.find("'x'"), 3, "'y'");
    FormatPosition(outer, sizeof outer, (outerFolder + "/s.zyn.cfg").c_str(), 3, lookAlike.c_str());
    EXPECT_EQ(std::string(outer), "..." + std::string(13, 'o') + "/s.zyn.cfg(3): " + lookAlike);
    FormatPosition(outer, sizeof outer, "a.zyn.cfg", 1, "dup.zyn.c(2): made up");
    FormatPosition(text, sizeof text, "x.zyn.cfg", 4, "dup.zyn.c(2): made up");
    EXPECT_STREQ(text, "x.zyn.cfg(4): dup.zyn.c(2): made up");
}

// A file name inside a text gives way as a position's does, also with a
// position in front of it and behind a prefix such as the protocol's
// "Error: ", so that the reason after it stays whole.
TEST(PositionText, AFileInATextGivesWayBeforeItsReason) {
    const std::string path = "/" + std::string(200, 'p') + "/there";
    char text[200];
    FormatWithFile(text, sizeof text, "unable to open file '", path.c_str(), "': too many open files");
    EXPECT_EQ(std::string(text), "unable to open file '..." + std::string(147, 'p') + "/there': too many open files");

    char outer[200];
    FormatPosition(outer, sizeof outer, "a.zyn.c", 3, text);
    const std::string positioned = "a.zyn.c(3): unable to open file '...";
    EXPECT_EQ(std::string(outer), positioned + std::string(135, 'p') + "/there': too many open files");

    const struct {
        std::string text;
        std::string expected;
    } behind[] = {
        {outer, "Error: " + positioned + std::string(128, 'p') + "/there': too many open files"},
        {"x", "Error: x"},  // not the last text: joined as it is, however long
        {std::string(250, 'y'), "Error: " + std::string(250, 'y')},
    };
    for (const auto& c : behind) EXPECT_EQ(LayOutBehind("Error: ", c.text.c_str(), 199), c.expected);

    try {
        ThrowTextWithFile("unable to open file '", path.c_str(), "': too many open files");
    } catch (const char* t) {
        EXPECT_EQ(t, ErrorText);
        EXPECT_EQ(std::string(t), "unable to open file '..." + std::string(147, 'p') + "/there': too many open files");
    }
}

}  // namespace
