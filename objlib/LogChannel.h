// Levelled log channels. A message of level L prints when L <= the channel's
// level; each is formatted into at most 200 characters and handed to the
// channel's sinks. ProtocolLog is what the user sees.
#pragma once

#include <string>

#include "objlib/LogSinks.h"

enum TLogLevel { LogLevelError = 1, LogLevelInfo = 3, LogLevelDebug = 4 };

struct TLogChannel {
    TLogSinks* sinks = nullptr;  // not owned; null prints nothing
    int level = 0;
    std::string prefix;

    void Emit(const char* text);
};

extern TLogChannel ProtocolLog;
extern TLogChannel CommErrorLog;

void LogPrint(TLogChannel* channel, int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
void LogError(TLogChannel* channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogInfo(TLogChannel* channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogDebug(TLogChannel* channel, const char* format, ...) __attribute__((format(printf, 2, 3)));
void LogHexDump(TLogChannel* channel, const unsigned char* data, int length);
