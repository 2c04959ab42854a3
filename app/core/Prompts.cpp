/*
 * Starts each file dialog in the remembered folder of its kind, and holds the one installed
 * Prompts pointer for the process.
 */
#include "app/core/Prompts.h"

namespace {
Prompts* installed = nullptr;
}

std::string Prompts::OpenFile(FileKind kind, const std::vector<std::string>& filters) {
    std::string path = AskOpenFile(filters, folders_.Start(kind));
    // A cancelled dialog returns "", which Remember ignores, so the start folder stays as it was.
    folders_.Remember(kind, path);
    return path;
}

std::string Prompts::SaveFile(FileKind kind, const std::vector<std::string>& filters) {
    std::string path = AskSaveFile(filters, folders_.Start(kind));
    folders_.Remember(kind, path);
    return path;
}

Prompts* CurrentPrompts() { return installed; }

Prompts* SetPrompts(Prompts* prompts) {
    Prompts* previous = installed;
    installed = prompts;
    return previous;
}
