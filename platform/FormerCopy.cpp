#include "platform/FormerCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/Clock.h"
#include "platform/FdIo.h"
#include "platform/PathWalk.h"

namespace platform {

namespace {

// For calls whose failure leaves nothing to do.
void BestEffort(int) {}

std::string Reason(int error) {
    switch (error) {
    case ELOOP:
        return "a link is on its path";
    case ENOTDIR:
        return "it is not a folder";
    default:
        return std::strerror(error);
    }
}

}  // namespace

bool FormerCopy::OpenFolder(const std::string& copies) {
    if (copies.empty()) {
        why_ = "no folder for copies is known";
        return false;
    }
    struct stat info{};
    if (!OpenFolderWithoutLinks(copies, folder_) || ::fstat(folder_.Get(), &info) != 0) {
        why_ = Reason(errno);
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        why_ = "it belongs to another user";
        return false;
    }
    if ((info.st_mode & 07777) != 0700 && ::fchmod(folder_.Get(), 0700) != 0) {
        why_ = Reason(errno);
        return false;
    }
    return true;
}

bool FormerCopy::Keep(const std::string& copies, const std::string& name, std::string_view bytes) {
    if (!OpenFolder(copies)) {
        folder_.Reset();
        return false;
    }
    // Room for the time and a number.
    const std::string base = NameWithRoomFor(name, 55);
    const std::tm now = CurrentClock().LocalTime();
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, ".%04d%02d%02d-%02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                  now.tm_hour, now.tm_min, now.tm_sec);
    for (int n = 1; n <= 1000; ++n) {
        name_ = base + stamp + (n > 1 ? '-' + std::to_string(n) : std::string());
        UniqueFd copy(::openat(folder_.Get(), name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                               0600));
        if (!copy.Valid() && errno == EEXIST) continue;  // an older copy stays as it is
        if (!copy.Valid()) break;
        if (WriteAllAt(copy.Get(), bytes, 0) && ::fsync(copy.Get()) == 0 && ::close(copy.Release()) == 0) {
            BestEffort(::fsync(folder_.Get()));
            path_ = copies + '/' + name_;
            return true;
        }
        const int error = errno;
        ::unlinkat(folder_.Get(), name_.c_str(), 0);
        errno = error;
        break;
    }
    why_ = Reason(errno);
    name_.clear();
    folder_.Reset();
    return false;
}

void FormerCopy::Remove() {
    if (!folder_.Valid() || name_.empty()) return;
    ::unlinkat(folder_.Get(), name_.c_str(), 0);
    name_.clear();
    path_.clear();
    folder_.Reset();
}

}  // namespace platform
