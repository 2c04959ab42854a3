#include "objlib/LogChannel.h"

#include <cstdarg>
#include <cstdio>
#include <string_view>
#include <vector>

#include "objlib/Utf8Cut.h"

TLogChannel ProtocolLog;
TLogChannel CommErrorLog;

namespace {

constexpr int kMaxMessage = 200;

void VLogPrint(TLogChannel* channel, int level, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));

void VLogPrint(TLogChannel* channel, int level, const char* format, va_list args) {
    if (!channel || level > channel->level) return;
    char text[kMaxMessage + 1];
    va_list again;
    va_copy(again, args);
    const int needed = std::vsnprintf(text, sizeof text, format, args);
    if (needed > kMaxMessage) {
        // Cut on a whole character, but keep a final line end so the next
        // message starts a line of its own.
        std::vector<char> whole(static_cast<size_t>(needed) + 1);
        std::vsnprintf(whole.data(), whole.size(), format, again);
        const std::string_view all(whole.data(), static_cast<size_t>(needed));
        const bool lineEnd = all.back() == '\n';
        size_t length = Utf8PrefixLength(all, lineEnd ? kMaxMessage - 1 : kMaxMessage);
        if (lineEnd) text[length++] = '\n';
        text[length] = '\0';
    }
    va_end(again);
    channel->Emit(text);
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

void LogHexDump(TLogChannel* channel, const unsigned char* data, int length) {
    for (int i = 0; i < length; ++i) {
        LogPrint(channel, LogLevelInfo, "%02X", data[i]);
        LogPrint(channel, LogLevelInfo, "%s", (i % 8 == 7 || i == length - 1) ? "\n" : " ");
    }
}
