#include "objlib/Utf8Cut.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Cut, ValidTextIsWellFormedUtf8Only) {
    const struct {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain", true},
        {"ä € 𝄞 \xF4\x8F\xBF\xBF", true},  // two, three and four bytes; U+10FFFF
        {"\x80", false},                   // a continuation without a start
        {"\xC3", false},                   // a start without its continuation
        {"\xE2\x82", false},
        {"\xE2\x82" "a", false},
        {"\xC0\x80", false},          // overlong forms
        {"\xE0\x9F\xBF", false},
        {"\xF0\x8F\xBF\xBF", false},
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\xFF", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

// A cut moves to the start of the character that it would split: a prefix
// back, a suffix forward. Text that is not valid UTF-8 is cut where asked.
TEST(Utf8Cut, CutsFallBetweenWholeCharacters) {
    const struct {
        std::string text;
        size_t at, prefix, suffix;
    } cases[] = {
        {"abc", 1, 1, 1},
        {"abc", 3, 3, 3},
        {"abc", 9, 3, 3},
        {"aä", 2, 1, 3},     // inside ä
        {"aäb", 3, 3, 3},    // after ä
        {"€x", 1, 0, 3},     // inside €, at each of its bytes
        {"€x", 2, 0, 3},
        {"𝄞", 3, 0, 4},
        {"x𝄞y", 1, 1, 1},
        {"x𝄞y", 4, 1, 5},
        {"\xFF" "ä", 2, 2, 2},  // not UTF-8
        {"ä\xE2\x82", 1, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8PrefixLength(c.text, c.at), c.prefix) << c.text << " " << c.at;
        EXPECT_EQ(Utf8SuffixStart(c.text, c.at), c.suffix) << c.text << " " << c.at;
    }
}

}  // namespace
