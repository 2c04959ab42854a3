/*
 * Fills device, inode and size from fstat of the stream's descriptor. A null stream or a failed
 * fstat returns false and leaves identity unchanged.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

namespace platform {

bool IdentifyOpenFile(std::FILE* file, FileIdentity& identity) {
    struct stat status {};
    if (!file || fstat(fileno(file), &status) != 0) return false;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.inode = static_cast<std::uint64_t>(status.st_ino);
    identity.size = static_cast<std::int64_t>(status.st_size);
    return true;
}

}  // namespace platform
