// Where a text may be cut so that no character is split. A text that is not
// valid UTF-8 as a whole is cut at the byte asked for.
#pragma once

#include <cstddef>
#include <string_view>

// True when text is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// The length of the longest prefix of text of at most limit bytes that ends
// on a whole character.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit);

// The first character start at or after byte from; text.size() past the end.
std::size_t Utf8SuffixStart(std::string_view text, std::size_t from);
