// Messages with the place they belong to: "file(line): message". A message
// that carries a position may get another one in front of it, as when an
// import names a script with an error:
//   "s.zyn.cfg(3): dup.zyn.c(2): 'x' is duplicate"
#pragma once

#include <cstddef>
#include <string>

// "file(line): message" into buffer (size bytes, 0-terminated). A message
// that is the last text formatted here is taken as its parts, so that the
// whole is laid out as one chain of positions in front of one reason.
// When the whole is too long, the file names give way first: each loses
// characters from its front, marked "...", down to its own name (the part
// after the last "/"), and then down to its last 40 characters; only then
// does the reason lose its end, marked "...". Line numbers stay whole, and
// in valid UTF-8 every cut falls between whole characters.
void FormatPosition(char* buffer, int size, const char* file, int lineNo, const char* message);

// head, file and reason as one text into buffer (size bytes, 0-terminated),
// the file giving way as a position's does, then the reason's end:
//   "unable to open file '.../x.zyn.h': too many open files"
// Remembered as the last text, like a position.
void FormatWithFile(char* buffer, int size, const char* head, const char* file, const char* reason);

// The text error of FormatWithFile.
[[noreturn]] void ThrowTextWithFile(const char* head, const char* file, const char* reason);

// prefix in front of text. When text is the last text formatted here, the
// whole is laid out again within room bytes, its file names giving way to
// the prefix as to a position in front; any other text is joined as it is.
std::string LayOutBehind(const char* prefix, const char* text, size_t room);

// The text error "file(line): message" (FormatPosition), the message
// formatted from format.
[[noreturn]] void ThrowTextAt(const char* file, int lineNo, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
