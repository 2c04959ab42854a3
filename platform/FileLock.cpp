/*
 * Takes an exclusive non-blocking flock, retrying every 20 ms on the platform clock until waitMs
 * has passed; the destructor unlocks.
 */
#include "platform/FileLock.h"

#include <sys/file.h>

#include <cerrno>

#include "platform/Clock.h"

namespace platform {

namespace {
constexpr std::uint32_t kRetryMs = 20;
}

FileLock::~FileLock() {
    if (fd_ >= 0) {
        // Saves errno so that unlocking cannot overwrite an error left by the caller's failed
        // operation.
        const int error = errno;
        ::flock(fd_, LOCK_UN);
        errno = error;
    }
}

bool FileLock::Take(int fd, std::uint32_t waitMs) {
    const std::uint64_t start = NowMs();
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return true;
        }
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK || NowMs() - start >= waitMs) return false;
        SleepMs(kRetryMs);
    }
}

}  // namespace platform
