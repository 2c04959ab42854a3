#include "objlib/Errors.h"

#include <gtest/gtest.h>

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

// In a buffer of 20 bytes (19 characters): the file name gives way first,
// from its front and marked "...", then, only when "(line): reason" alone is
// too long, the end of the reason.
TEST(ErrorsTest, PositionMessagesKeepLineAndReason) {
    const struct {
        const char* file;
        int line;
        const char* message;
        const char* expected;
    } cases[] = {
        {"abc", 7, "bad", "abc(7): bad"},
        {"directory/file.c", 7, "bad", "...y/file.c(7): bad"},
        {"directory/file.c", 7, "duplicate x", "...(7): duplicate x"},   // room for the mark only
        {"directory/file.c", 7, "duplicate 'x'", "(7): duplicate 'x'"},  // not even for the mark
        {"f", 7, "0123456789abcdefghij", "(7): 0123456789abcd"},
        {"ten-chars.", 12345, "", "ten-chars.(12345): "},  // exactly 19
        {nullptr, 1, nullptr, "(1): "},
    };
    for (const auto& c : cases) {
        char buffer[20];
        FormatPosition(buffer, sizeof buffer, c.file, c.line, c.message);
        EXPECT_STREQ(buffer, c.expected) << (c.file ? c.file : "null") << " " << (c.message ? c.message : "null");
    }

    const std::string path(240, 'p');
    try {
        ThrowTextAt(path.c_str(), 12, "'%s' is duplicate", "x");
    } catch (const char* t) {
        EXPECT_EQ(t, ErrorText);
        EXPECT_EQ(std::string(t), "..." + std::string(174, 'p') + "(12): 'x' is duplicate");
    }
}

}  // namespace
