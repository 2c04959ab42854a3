/*
 * Owns one descriptor and closes it on destruction, on Reset and on move-assignment; a moved-from
 * object holds -1.
 */
#include "platform/UniqueFd.h"

#include <unistd.h>

#include <cerrno>

namespace platform {

UniqueFd::~UniqueFd() { Reset(); }

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
}

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) {
        // errno is saved around close so the caller's pending error survives.
        const int error = errno;
        ::close(fd_);
        errno = error;
    }
    fd_ = fd;
}

int UniqueFd::Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

}  // namespace platform
