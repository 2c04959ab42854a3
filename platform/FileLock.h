// An exclusive lock (flock) on an open file, held until its owner goes. The
// lock belongs to the open file, so two opens of one file exclude each other
// even within one process.
#pragma once

#include <cstdint>

namespace platform {

class FileLock {
public:
    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Locks fd, trying again on the platform clock for up to waitMs while
    // another open file holds the lock. False with errno (EWOULDBLOCK when
    // the lock stayed taken); fd must stay open while the lock is held.
    bool Take(int fd, std::uint32_t waitMs);

private:
    int fd_ = -1;
};

}  // namespace platform
