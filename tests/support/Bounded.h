// The expected text of an error or of logged messages that carry a text of
// any length, such as a path in the temporary folder: cut by the code that
// cuts them, an error's text to 199 characters, a logged message to 200.
#pragma once

#include <cstdarg>
#include <string>
#include <vector>

#include "objlib/Errors.h"
#include "objlib/LogChannel.h"
#include "objlib/LogSinks.h"
#include "objlib/TListView.h"

// Formats as the throw operations do, into a buffer of its own: ErrorText,
// at which a caught text error may still point, stays as it is.
inline std::string FormattedAsError(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline std::string FormattedAsError(const char* format, ...) {
    char text[sizeof ErrorText];
    va_list args;
    va_start(args, format);
    FormatText(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The text that a text error thrown with text carries.
inline std::string AsErrorText(const std::string& text) { return FormattedAsError("%s", text.c_str()); }

// What a protocol list shows after messages, each logged on its own at the
// info level: its lines joined by "\n", as LogCapture gives them.
inline std::string AsLogged(const std::vector<std::string>& messages) {
    TMemoryListView view;
    TLogSinks sinks;
    sinks.listBox.on = true;
    sinks.listBox.listBox = &view;
    sinks.listBox.NewLine();
    TLogChannel channel;
    channel.sinks = &sinks;
    channel.level = LogLevelInfo;
    for (const std::string& message : messages) LogInfo(&channel, "%s", message.c_str());
    std::string text;
    for (size_t i = 0; i < view.items.size(); ++i) {
        if (i) text += '\n';
        text += view.items[i];
    }
    return text;
}
