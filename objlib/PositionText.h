// Messages with the place they belong to: "file(line): message". A message
// that carries a position may get another one in front of it, as when an
// import names a script with an error:
//   "s.zyn.cfg(3): dup.zyn.c(2): 'x' is duplicate"
#pragma once

// "file(line): message" into buffer (size bytes, 0-terminated). A message
// that is the last text formatted here is taken as its parts, so that the
// whole is laid out as one chain of positions in front of one reason.
// When the whole is too long, the file names give way first: each loses
// characters from its front, marked "...", down to its own name (the part
// after the last "/"), and then down to its last 40 characters; only then
// does the reason lose its end, marked "...". Line numbers stay whole, and
// in valid UTF-8 every cut falls between whole characters.
void FormatPosition(char* buffer, int size, const char* file, int lineNo, const char* message);

// The text error "file(line): message" (FormatPosition), the message
// formatted from format.
[[noreturn]] void ThrowTextAt(const char* file, int lineNo, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
