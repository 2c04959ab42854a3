// Which file an open file is, whatever path led to it, and its size.
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;  // bytes
};

// False when the system cannot tell.
bool IdentifyOpenFile(std::FILE* file, FileIdentity& identity);

}  // namespace platform
