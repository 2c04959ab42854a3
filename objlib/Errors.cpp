/*
 * Formats printf-style messages into the fixed 200-byte text of a TCommError, a TProgError or
 * ErrorText, and throws it. Every path gets the full text from FormatWhole and then cuts it in
 * FormatText on a whole character.
 */
#include "objlib/Errors.h"

#include <cstdio>
#include <cstring>

#include "objlib/Utf8Cut.h"

char ErrorText[200];

std::string FormatWhole(const char* format, va_list args) {
    va_list again;
    // The copy is needed because the first vsnprintf, which only measures the text, consumes args.
    va_copy(again, args);
    const int needed = std::vsnprintf(nullptr, 0, format, args);
    std::string whole;
    // A negative result (an encoding error) or an empty text leaves the string empty.
    if (needed > 0) {
        whole.resize(static_cast<size_t>(needed));
        // The extra byte gives vsnprintf room for its terminator.
        std::vsnprintf(whole.data(), whole.size() + 1, format, again);
    }
    va_end(again);
    return whole;
}

void FormatText(char* buffer, int size, const char* format, va_list args) {
    if (size <= 0) return;
    // Cut on a whole character: the cut depends on the whole text.
    const std::string whole = FormatWhole(format, args);
    const size_t length = Utf8PrefixLength(whole, static_cast<size_t>(size) - 1);
    std::memcpy(buffer, whole.data(), length);
    buffer[length] = '\0';
}

void ThrowCommError(const char* format, ...) {
    TCommError error;
    va_list args;
    va_start(args, format);
    FormatText(error.text, sizeof error.text, format, args);
    va_end(args);
    throw error;
}

void ThrowProgError(const char* format, ...) {
    TProgError error;
    va_list args;
    va_start(args, format);
    FormatText(error.text, sizeof error.text, format, args);
    va_end(args);
    throw error;
}

namespace {

[[noreturn]] void ThrowErrorText(const char* text) {
    std::memcpy(ErrorText, text, sizeof ErrorText);
    // The thrown value points into the global buffer, so it stays valid after this frame unwinds.
    throw static_cast<char*>(ErrorText);
}

}  // namespace

void ThrowText(const char* format, ...) {
    // Format first into a buffer of our own: an argument may point into ErrorText.
    char text[sizeof ErrorText];
    va_list args;
    va_start(args, format);
    FormatText(text, sizeof text, format, args);
    va_end(args);
    ThrowErrorText(text);
}
