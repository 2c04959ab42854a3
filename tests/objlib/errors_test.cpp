#include "objlib/Errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ErrorsTest, KindsAreCaughtByTheirOwnHandlers) {
    try {
        ThrowCommError("lost %d", 7);
    } catch (TError& e) {
        EXPECT_STREQ(e.text, "lost 7");
    }
    try {
        ThrowProgError("Failed!");
    } catch (TCommError&) {
        FAIL() << "a TProgError must not reach a TCommError handler";
    } catch (TProgError& e) {
        EXPECT_STREQ(e.text, "Failed!");
    }
    try {
        ThrowCommError("x");
    } catch (TProgError&) {
        FAIL();
    } catch (TCommError&) {
    }
    try {
        ThrowText("text %s", "error");
    } catch (TError&) {
        FAIL() << "the text error is not a TError";
    } catch (const char* text) {
        EXPECT_STREQ(text, "text error");
        EXPECT_EQ(text, ErrorText);
    }
}

TEST(ErrorsTest, SecondTextErrorOverwritesTheFirst) {
    const char* first = nullptr;
    try {
        ThrowText("first");
    } catch (const char* t) {
        first = t;
    }
    try {
        ThrowText("second");
    } catch (const char*) {
    }
    EXPECT_STREQ(first, "second");
}

TEST(ErrorsTest, LongMessagesAreCutAt199) {
    const std::string exact(199, 'x');
    try {
        ThrowCommError("%s", exact.c_str());
    } catch (TCommError& e) {
        EXPECT_EQ(std::string(e.text), exact);
    }
    const std::string tooLong(500, 'y');
    try {
        ThrowProgError("%s", tooLong.c_str());
    } catch (TProgError& e) {
        EXPECT_EQ(std::string(e.text), std::string(199, 'y'));
    }
    try {
        ThrowText("%s", tooLong.c_str());
    } catch (const char* t) {
        EXPECT_EQ(std::string(t), std::string(199, 'y'));
    }
}

TEST(ErrorsTest, TextErrorMayQuoteThePreviousOne) {
    try {
        ThrowText("inner");
    } catch (const char*) {
        try {
            ThrowText("outer: %s", ErrorText);
        } catch (const char* t) {
            EXPECT_STREQ(t, "outer: inner");
        }
    }
}

// Too long for the 199 characters: the file name gives way from its front,
// marked "...", down to its last 40 characters; then the message from its
// end, marked "..." too. The file and the line always stay.
TEST(ErrorsTest, PositionMessagesKeepFileAndLine) {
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
        {"a.zyn.cfg", 2, longMessage, "a.zyn.cfg(2): unknown value '" + std::string(167, 'K') + "..."},
        {path, 2, longMessage, "..." + std::string(37, 'p') + "(2): unknown value '" + std::string(136, 'K') + "..."},
        // A position in front of a position: the outer file and line stay.
        {path, 3, inner, "..." + std::string(37, 'p') + "(3): s.zyn.c(5): " + std::string(139, 'i') + "..."},
    };
    for (const auto& c : cases) {
        char buffer[200];
        FormatPosition(buffer, sizeof buffer, c.file.c_str(), c.line, c.message.c_str());
        EXPECT_EQ(std::string(buffer), c.expected) << c.file << " " << c.message;
        EXPECT_LE(std::strlen(buffer), 199u);
    }

    // Tiny buffers: the file's end as far as it fits beside the line, else
    // nothing of it; then what fits of the message.
    const struct {
        int size;
        const char* file;
        const char* message;
        const char* expected;
    } small[] = {
        {20, "directory/file.c", "bad", "...tory/file.c(7): "},
        {8, "file.c", "bad", "(7): ba"},
        {4, "file.c", "bad", "(7)"},
        {20, nullptr, nullptr, "(7): "},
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

}  // namespace
