#include "platform/FormerCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <utility>

#include "platform/Clock.h"
#include "platform/PathWalk.h"
#include "platform/SparseCopy.h"

namespace platform {

namespace {

// The pieces in which data is copied.
constexpr size_t kBufferBytes = size_t{1} << 20;

constexpr off_t kNoLimit = std::numeric_limits<off_t>::max();

// For calls whose failure leaves nothing to do.
void BestEffort(int) {}

std::string TooMuchData() { return "it has more than " + std::to_string(FormerCopy::kMaxData >> 20) + " MB of data"; }

}  // namespace

FormerCopy::~FormerCopy() { Remove(); }

bool FormerCopy::OpenFolder(const std::string& copies) {
    if (copies.empty()) {
        why_ = "no folder for copies is known";
        return false;
    }
    if (!OpenTrustedFolder(copies, folder_, why_)) return false;
    struct stat info{};
    if (::fstat(folder_.Get(), &info) != 0 || ((info.st_mode & 07777) != 0700 && ::fchmod(folder_.Get(), 0700) != 0)) {
        why_ = std::strerror(errno);
        return false;
    }
    return true;
}

bool FormerCopy::Keep(const std::string& copies, const std::string& name, int fd) {
    struct stat former{};
    if (::fstat(fd, &former) != 0) {
        why_ = std::strerror(errno);
        return false;
    }
    // Counted before anything is made: a file with more data is refused
    // without being read.
    if (DataBytes(fd, former.st_size, kMaxData) > kMaxData) {
        why_ = TooMuchData();
        return false;
    }
    if (!OpenFolder(copies)) {
        folder_.Reset();
        return false;
    }
    buffer_.resize(kBufferBytes);
    size_ = former.st_size;
    // Room for the time and a number.
    const std::string base = NameWithRoomFor(name, 55);
    const std::tm now = CurrentClock().LocalTime();
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, ".%04d%02d%02d-%02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                  now.tm_hour, now.tm_min, now.tm_sec);
    for (int n = 1; n <= 1000; ++n) {
        name_ = base + stamp + (n > 1 ? '-' + std::to_string(n) : std::string());
        copy_.Reset(::openat(folder_.Get(), name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!copy_.Valid() && errno == EEXIST) continue;  // an older copy stays as it is
        if (!copy_.Valid()) break;
        path_ = copies + '/' + name_;
        if (CopyData(fd, copy_.Get(), 0, size_, kMaxData, buffer_) && ::ftruncate(copy_.Get(), size_) == 0 &&
            ::fsync(copy_.Get()) == 0) {
            BestEffort(::fsync(folder_.Get()));
            return true;
        }
        why_ = errno == EOVERFLOW ? TooMuchData() : std::strerror(errno);
        Remove();
        return false;
    }
    why_ = std::strerror(errno);
    name_.clear();
    folder_.Reset();
    return false;
}

bool FormerCopy::PutBack(int fd, off_t written, bool cut) {
    if (!copy_.Valid()) return false;
    // Past written, a file that was cut reads as a hole up to its former
    // length: only its data is missing there.
    const off_t head = std::min(written, size_);
    return ::ftruncate(fd, size_) == 0 && CopyWithHoles(copy_.Get(), fd, 0, head, size_, buffer_) &&
           (!cut || CopyData(copy_.Get(), fd, head, size_, kNoLimit, buffer_)) && ::fsync(fd) == 0;
}

std::string FormerCopy::Leave() noexcept {
    copy_.Reset();
    name_.clear();
    folder_.Reset();
    return std::move(path_);
}

void FormerCopy::Remove() {
    copy_.Reset();
    if (folder_.Valid() && !name_.empty()) ::unlinkat(folder_.Get(), name_.c_str(), 0);
    name_.clear();
    path_.clear();
    folder_.Reset();
}

}  // namespace platform
