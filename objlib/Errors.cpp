#include "objlib/Errors.h"

#include <algorithm>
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
    constexpr size_t kFileShare = 40;
    constexpr size_t kMarkLength = 3;  // "..."
    if (size <= 0) return;
    if (!file) file = "";
    if (!message) message = "";
    char number[24];
    std::snprintf(number, sizeof number, "(%d): ", lineNo);
    const size_t numberLength = std::strlen(number);
    const size_t room = static_cast<size_t>(size) - 1;
    const size_t fileLength = std::strlen(file);
    const size_t messageLength = std::strlen(message);

    // The file name gives way first, down to its share; never beyond the room.
    size_t fileRoom = fileLength;
    if (fileLength + numberLength + messageLength > room) {
        const size_t left = room > numberLength + messageLength ? room - numberLength - messageLength : 0;
        fileRoom = std::max(left, std::min(fileLength, kFileShare));
        fileRoom = std::min(fileRoom, room > numberLength ? room - numberLength : 0);
    }
    // A name cut to the mark alone goes altogether (only in tiny buffers).
    if (fileRoom < fileLength && fileRoom <= kMarkLength) fileRoom = 0;
    const char* fileMark = "";
    if (fileRoom < fileLength) {
        file += fileLength;
        if (fileRoom > 0) {
            fileMark = "...";
            file -= fileRoom - kMarkLength;
        }
    }
    // Then the message loses its end.
    const size_t messageRoom = room - std::min(room, fileRoom + numberLength);
    size_t shown = messageLength;
    const char* messageMark = "";
    if (messageLength > messageRoom) {
        shown = messageRoom > kMarkLength ? messageRoom - kMarkLength : messageRoom;
        if (messageRoom > kMarkLength) messageMark = "...";
    }
    std::snprintf(buffer, static_cast<size_t>(size), "%s%s%s%.*s%s", fileMark, file, number, static_cast<int>(shown),
                  message, messageMark);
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
