#include "objlib/Errors.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "objlib/Utf8Cut.h"

char ErrorText[200];

void FormatText(char* buffer, int size, const char* format, va_list args) {
    if (size <= 0) return;
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
    if (needed >= size) {
        // Cut on a whole character: the cut depends on the whole text.
        std::vector<char> whole(static_cast<size_t>(needed) + 1);
        std::vsnprintf(whole.data(), whole.size(), format, again);
        buffer[Utf8PrefixLength(std::string_view(whole.data(), static_cast<size_t>(needed)),
                                static_cast<size_t>(size) - 1)] = '\0';
    }
    va_end(again);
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
