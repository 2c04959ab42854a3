// The three kinds of failure: TCommError (link to the reader), TProgError
// (writing the configuration, programming) and the text error, a char*
// pointing at ErrorText, caught as const char*.
#pragma once

#include <cstdarg>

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

// Formats into buffer (size bytes, 0-terminated); a longer text is cut.
void FormatText(char* buffer, int size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

// "file(line): message" into buffer (size bytes, 0-terminated). When that is
// too long, the file name loses characters from its front, marked "...",
// but keeps at least its last 40 characters (the mark included); then the
// message loses its end, marked "..." where there is room. The file and the
// line thus always stay, also in front of a message that carries a position
// of its own.
void FormatPosition(char* buffer, int size, const char* file, int lineNo, const char* message);

// The text error "file(line): message" (FormatPosition), the message
// formatted from format.
[[noreturn]] void ThrowTextAt(const char* file, int lineNo, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
