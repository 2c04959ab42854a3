// The three sinks of the log channels: console, log file and the protocol
// list box. They interpret "\n" (end the line), "\r" (restart it) and "\b"
// (remove its last character), so that a line can be built from many messages.
#pragma once

#include <string>

#include "objlib/TListView.h"

struct TConsoleSink {
    bool on = false;
    bool stamp = false;
    bool prefixOn = false;
    bool atLineStart = true;

    void Write(const char* prefix, const char* text);
};

struct TFileSink {
    static constexpr int kMaxLine = 2000;

    bool on = false;
    bool stamp = false;
    bool prefixOn = false;
    std::string path;  // empty: no log file
    std::string line;  // the pending line, at most kMaxLine characters

    void Write(const char* prefix, const char* text);
    void WriteLine(const char* prefix, const std::string& text);
};

struct TListBoxSink {
    static constexpr int kMaxItems = 300;
    static constexpr int kMaxText = 200;

    bool on = false;
    bool stamp = false;
    bool prefixOn = false;
    TListView* listBox = nullptr;
    std::string line;  // the line being built, shown as the last item

    void Write(const char* prefix, const char* text);
    void Append(const char* prefix, const char* text);
    void NewLine();
    void ClearLine();
};

struct TLogSinks {
    TConsoleSink console;
    TFileSink file;
    TListBoxSink listBox;
};

// The one set of sinks.
extern TLogSinks LogSinks;

// Local time as "dd.mm.yy hh:mm:ss " in a static buffer, overwritten by each call.
const char* LogTimestamp();
