/*
 * Routes levelled, printf-style log messages to a channel's sinks. Each entry point goes through
 * VLogPrint, which drops messages above the channel's level, caps the text at 200 bytes and calls
 * Emit. Emit hands the same text to the console, file and list box sinks in that order. Both
 * global channels start with no sinks and level 0, so they print nothing until they are set up.
 */
#include "objlib/LogChannel.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "objlib/Errors.h"
#include "objlib/Utf8Cut.h"

TLogChannel ProtocolLog;
TLogChannel CommErrorLog;

namespace {

constexpr size_t kMaxMessage = 200;

void VLogPrint(TLogChannel* channel, int level, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

void VLogPrint(TLogChannel* channel, int level, const char* format, va_list args) {
    // Example: a channel at level 3 prints LogError (1) and LogInfo (3) but not LogDebug (4).
    if (!channel || level > channel->level) return;
    std::string text = FormatWhole(format, args);
    if (text.size() > kMaxMessage) {
        // Cut on a whole character, but keep a final line end so the next
        // message starts a line of its own.
        const bool lineEnd = text.back() == '\n';
        // A 250-byte text ending in '\n' keeps at most 199 bytes, and the line end is put back,
        // giving at most 200.
        text.resize(Utf8PrefixLength(text, lineEnd ? kMaxMessage - 1 : kMaxMessage));
        if (lineEnd) text += '\n';
    }
    channel->Emit(text.c_str());
}

}  // namespace

void TLogChannel::Emit(const char* text) {
    if (!sinks) return;
    sinks->console.Write(prefix.c_str(), text);
    sinks->file.Write(prefix.c_str(), text);
    sinks->listBox.Write(prefix.c_str(), text);
}

void LogPrint(TLogChannel* channel, int level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VLogPrint(channel, level, format, args);
    va_end(args);
}

void LogError(TLogChannel* channel, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VLogPrint(channel, LogLevelError, format, args);
    va_end(args);
}

void LogInfo(TLogChannel* channel, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VLogPrint(channel, LogLevelInfo, format, args);
    va_end(args);
}

void LogDebug(TLogChannel* channel, const char* format, ...) {
    va_list args;
    va_start(args, format);
    VLogPrint(channel, LogLevelDebug, format, args);
    va_end(args);
}

// Ten bytes print as "00 01 02 03 04 05 06 07\n08 09\n", and each hex pair and each separator is a
// message of its own.
void LogHexDump(TLogChannel* channel, const unsigned char* data, int length) {
    for (int i = 0; i < length; ++i) {
        LogPrint(channel, LogLevelInfo, "%02X", data[i]);
        LogPrint(channel, LogLevelInfo, "%s", (i % 8 == 7 || i == length - 1) ? "\n" : " ");
    }
}
