// The three kinds of failure: TCommError (link to the reader), TProgError
// (writing the configuration, programming) and the text error, a char*
// pointing at ErrorText, caught as const char*.
#pragma once

#include <cstdarg>
#include <string>

struct TError {
    char text[200];
};

struct TCommError : TError {};
struct TProgError : TError {};

// Message of the most recent text error.
extern char ErrorText[200];

[[noreturn]] void ThrowCommError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowProgError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The whole text of format and args, however long.
std::string FormatWhole(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// Formats into buffer (size bytes, 0-terminated); a longer text is cut, on a
// whole character when it is valid UTF-8.
void FormatText(char* buffer, int size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
