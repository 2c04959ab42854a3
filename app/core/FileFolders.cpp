/*
 * Keeps, for each dialog kind, the folder of the file last chosen, indexed by the enum's value;
 * until one is chosen, Start falls back to the working directory.
 */
#include "app/core/FileFolders.h"

#include <filesystem>
#include <system_error>

std::string TFileFolders::Start(FileKind kind) const {
    const std::string& folder = folders_[static_cast<int>(kind)];
    if (!folder.empty()) return folder;
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    // If the working directory cannot be read, the result is an empty string instead of a thrown
    // error.
    return error ? std::string() : current.string();
}

void TFileFolders::Remember(FileKind kind, const std::string& path) {
    if (path.empty()) return;
    std::error_code error;
    // A relative path is made absolute first, so that its parent is a full folder; if that fails,
    // the old folder is kept.
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    if (error) return;
    folders_[static_cast<int>(kind)] = full.parent_path().string();
}
