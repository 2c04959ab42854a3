#include "objlib/Errors.h"

#include <cstdio>
#include <cstring>

char ErrorText[200];

void FormatText(char* buffer, int size, const char* format, va_list args) {
    if (size <= 0) return;
    std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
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

void FormatPosition(char* buffer, int size, const char* file, int lineNo, const char* message) {
    if (size <= 0) return;
    if (!file) file = "";
    if (!message) message = "";
    char number[24];
    std::snprintf(number, sizeof number, "(%d): ", lineNo);
    const size_t tail = std::strlen(number) + std::strlen(message);
    const size_t room = static_cast<size_t>(size) - 1;
    const size_t length = std::strlen(file);
    const char* mark = "";
    if (length + tail > room) {
        // Keep the end of the file name behind "..."; without room for the
        // mark, the name goes altogether.
        const size_t left = tail < room ? room - tail : 0;
        if (left >= 3) {
            mark = "...";
            file += length - (left - 3);
        } else {
            file += length;
        }
    }
    std::snprintf(buffer, static_cast<size_t>(size), "%s%s%s%s", mark, file, number, message);
}

void ThrowTextAt(const char* file, int lineNo, const char* format, ...) {
    char message[sizeof ErrorText];
    va_list args;
    va_start(args, format);
    FormatText(message, sizeof message, format, args);
    va_end(args);
    char text[sizeof ErrorText];
    FormatPosition(text, sizeof text, file, lineNo, message);
    ThrowErrorText(text);
}
