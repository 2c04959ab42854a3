// Message boxes and file dialogs of Qt, owned by the active window.
#pragma once

#include "app/core/Prompts.h"

class QtPrompts : public Prompts {
public:
    bool Question(const std::string& caption, const std::string& text, bool warning, bool defaultNo) override;
    void Error(const std::string& caption, const std::string& text) override;

protected:
    std::string AskOpenFile(const std::vector<std::string>& filters, const std::string& folder) override;
    std::string AskSaveFile(const std::vector<std::string>& filters, const std::string& folder) override;
};
