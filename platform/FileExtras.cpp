#include "platform/FileExtras.h"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {
constexpr const char* kAccessAcl = "system.posix_acl_access";
}

bool CarriesAclOrUserAttributes(int fd) {
    std::string names;
    // The list may grow between asking for its size and reading it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::flistxattr(fd, nullptr, 0);
        if (size <= 0) return false;
        names.assign(static_cast<size_t>(size), '\0');
        const ssize_t n = ::flistxattr(fd, names.data(), names.size());
        if (n >= 0) {
            names.resize(static_cast<size_t>(n));
            break;
        }
        if (errno != ERANGE) return false;
        names.clear();
    }
    // Names, each ended by a zero byte.
    for (size_t start = 0; start < names.size();) {
        const char* name = names.c_str() + start;
        if (std::strcmp(name, kAccessAcl) == 0 || std::strncmp(name, "user.", 5) == 0) return true;
        start += std::strlen(name) + 1;
    }
    return false;
}

bool HasAccessAcl(int fd) { return ::fgetxattr(fd, kAccessAcl, nullptr, 0) >= 0; }

bool RemoveAccessAcl(int fd) {
    return ::fremovexattr(fd, kAccessAcl) == 0 || errno == ENODATA || errno == ENOTSUP;
}

unsigned InodeFlags(int fd) {
    // The kernel reads an int, whatever the name of the request says.
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 ? static_cast<unsigned>(flags) : 0u;
}

}  // namespace platform
