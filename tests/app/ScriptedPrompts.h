// Prompts that answer from a script and record what was asked, so that no
// test waits on a modal window. An unscripted question is answered No, an
// unscripted file dialog is cancelled.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "app/core/Prompts.h"

class ScriptedPrompts : public Prompts {
public:
    struct Asked {
        std::string kind;  // "question", "error", "open", "save"
        std::string caption;
        std::string text;  // the question or message; the filters, joined by "|"
        bool defaultNo = false;
        std::string folder;  // where a file dialog started
    };

    std::deque<bool> answers;
    std::deque<std::string> paths;
    std::vector<Asked> asked;

    bool Question(const std::string& caption, const std::string& text, bool, bool defaultNo) override {
        asked.push_back({"question", caption, text, defaultNo, ""});
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void Error(const std::string& caption, const std::string& text) override {
        asked.push_back({"error", caption, text, false, ""});
    }

protected:
    std::string AskOpenFile(const std::vector<std::string>& filters, const std::string& folder) override {
        return File("open", filters, folder);
    }
    std::string AskSaveFile(const std::vector<std::string>& filters, const std::string& folder) override {
        return File("save", filters, folder);
    }

private:
    std::string File(const char* kind, const std::vector<std::string>& filters, const std::string& folder) {
        std::string joined;
        for (const auto& f : filters) joined += (joined.empty() ? "" : "|") + f;
        asked.push_back({kind, "", joined, false, folder});
        if (paths.empty()) return std::string();
        std::string path = paths.front();
        paths.pop_front();
        return path;
    }
};
