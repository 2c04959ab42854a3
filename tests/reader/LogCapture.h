// Captures what a log channel prints, through a list-box sink of its own:
// the finished lines, and every state of the last line (to follow progress
// percentages that overwrite themselves).
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "objlib/LogChannel.h"
#include "objlib/LogSinks.h"
#include "objlib/TListView.h"

class RecordingListView : public TMemoryListView {
public:
    std::vector<std::string> states;
    void ReplaceLast(const char* text) override {
        TMemoryListView::ReplaceLast(text);
        states.emplace_back(text);
    }
};

class LogCapture {
public:
    explicit LogCapture(TLogChannel& channel, int level = LogLevelDebug)
        : channel_(channel), oldSinks_(channel.sinks), oldLevel_(channel.level) {
        sinks_.listBox.on = true;
        sinks_.listBox.listBox = &view_;
        sinks_.listBox.NewLine();
        channel.sinks = &sinks_;
        channel.level = level;
    }
    ~LogCapture() {
        channel_.sinks = oldSinks_;
        channel_.level = oldLevel_;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything printed, lines joined by "\n" (the last line unfinished).
    std::string Text() const {
        std::string text;
        for (size_t i = 0; i < view_.items.size(); ++i) {
            if (i) text += '\n';
            text += view_.items[i];
        }
        return text;
    }
    bool Contains(const std::string& piece) const { return Text().find(piece) != std::string::npos; }

    // The percentages that lines beginning with head showed, in order.
    std::vector<int> Percentages(const std::string& head) const {
        std::vector<int> values;
        for (const auto& state : view_.states) {
            if (state.rfind(head, 0) != 0 || state.size() < head.size() + 4 || state.back() != '%') continue;
            const int value = std::atoi(state.substr(state.size() - 4, 3).c_str());
            if (values.empty() || values.back() != value) values.push_back(value);
        }
        return values;
    }

private:
    TLogChannel& channel_;
    TLogSinks* oldSinks_;
    int oldLevel_;
    TLogSinks sinks_;
    RecordingListView view_;
};
