/*
 * Checks the error helpers in objlib/Errors.h. ThrowCommError raises a TCommError that a TError
 * handler also catches, and a TProgError never reaches a TCommError handler. ThrowText throws a
 * plain const char* that points at the shared ErrorText buffer, so each new text error overwrites
 * the last one. Every message is cut at 199 bytes, and in UTF-8 the cut moves back to the start of
 * a character.
 */
#include "objlib/Errors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/Repeated.h"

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
        // The thrown pointer is ErrorText itself and not a copy, which is why the next test can
        // see it change.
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
    // first still points at the shared buffer, so after the second throw it reads the second
    // message.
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

    // In UTF-8 the cut falls before a character that would not fit whole;
    // text that is not UTF-8 is cut at the byte.
    const struct {
        std::string text, expected;
    } cases[] = {
        {Repeated("ä", 150), Repeated("ä", 99)},
        {"xy" + Repeated("€", 100), "xy" + Repeated("€", 65)},
        {Repeated("𝄞", 60), Repeated("𝄞", 49)},
        {Repeated("ä", 150) + "\xFF", Repeated("ä", 99) + "\xC3"},
    };
    for (const auto& c : cases) {
        try {
            ThrowCommError("%s", c.text.c_str());
        } catch (TCommError& e) {
            EXPECT_EQ(std::string(e.text), c.expected);
        }
        try {
            ThrowText("%s", c.text.c_str());
        } catch (const char* t) {
            EXPECT_EQ(std::string(t), c.expected);
        }
    }
}

TEST(ErrorsTest, TextErrorMayQuoteThePreviousOne) {
    try {
        ThrowText("inner");
    } catch (const char*) {
        try {
            // Passing ErrorText as an argument while ErrorText itself is the target still yields
            // "outer: inner".
            ThrowText("outer: %s", ErrorText);
        } catch (const char* t) {
            EXPECT_STREQ(t, "outer: inner");
        }
    }
}

}  // namespace
