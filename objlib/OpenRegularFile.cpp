/*
 * Returns fopen of path only after std::filesystem::status finds a regular file, or, for "w" and
 * "a" modes, reports the path missing.
 */
#include "objlib/OpenRegularFile.h"

#include <filesystem>
#include <system_error>

std::FILE* OpenRegularFile(const char* path, const char* mode) {
    if (!path || !*path) return nullptr;
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // Only mode[0] decides, so "rb" counts as reading and "ab" as writing.
    const bool forWriting = mode[0] == 'w' || mode[0] == 'a';
    if (ec) {
        // A file to be written may not exist yet.
        if (!forWriting || status.type() != std::filesystem::file_type::not_found) return nullptr;
    } else if (status.type() != std::filesystem::file_type::regular) {
        return nullptr;
    }
    return std::fopen(path, mode);
}
