// Message boxes and file dialogs. The application installs a Qt
// implementation; tests install a scripted one, so nothing ever waits on a
// modal window. File dialogs start where the last one of their kind was.
#pragma once

#include <string>
#include <vector>

#include "app/core/FileFolders.h"

class Prompts {
public:
    virtual ~Prompts() = default;
    // A Yes/No question; true for Yes. defaultNo makes No the default button.
    virtual bool Question(const std::string& caption, const std::string& text, bool warning, bool defaultNo) = 0;
    // An error message with an OK button.
    virtual void Error(const std::string& caption, const std::string& text) = 0;
    // The path of an existing file, or "" when the user cancelled. Filters
    // read like "ZYN Configuration Files (*.zyn.cfg)".
    std::string OpenFile(FileKind kind, const std::vector<std::string>& filters);
    // The path to write, as the user typed it, after asking before an
    // existing file is replaced; "" when the user cancelled.
    std::string SaveFile(FileKind kind, const std::vector<std::string>& filters);

protected:
    // The dialogs themselves, started in folder.
    virtual std::string AskOpenFile(const std::vector<std::string>& filters, const std::string& folder) = 0;
    virtual std::string AskSaveFile(const std::vector<std::string>& filters, const std::string& folder) = 0;

private:
    TFileFolders folders_;
};

// The installed prompts; null until the application or a test installs one.
Prompts* CurrentPrompts();
// Installs prompts; returns the previous ones.
Prompts* SetPrompts(Prompts* prompts);
