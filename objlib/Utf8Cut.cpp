/*
 * Checks text for well-formed UTF-8 and moves a cut position off continuation bytes, so that a
 * prefix or suffix of valid text never splits a character. Text that is not valid UTF-8 is cut at
 * the position exactly as given.
 */
#include "objlib/Utf8Cut.h"

namespace {

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed sequence at text[i], or 0.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 and F0 raise the lowest allowed second byte to refuse overlong forms; ED stops below
        // the surrogates, and F4 stops at U+10FFFF.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence that would run past the end of the text is invalid.
    if (text.size() - i < length) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (!IsContinuation(byte(i + k))) return 0;
    }
    return length;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit) {
    if (limit >= text.size()) return text.size();
    if (!IsValidUtf8(text)) return limit;
    while (limit > 0 && IsContinuation(static_cast<unsigned char>(text[limit]))) --limit;
    return limit;
}

std::size_t Utf8SuffixStart(std::string_view text, std::size_t from) {
    if (from >= text.size()) return text.size();
    if (!IsValidUtf8(text)) return from;
    while (from < text.size() && IsContinuation(static_cast<unsigned char>(text[from]))) ++from;
    return from;
}
