#include "platform/FileSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/Clock.h"

namespace platform {

namespace {

SaveFaults faults;

// For calls whose failure leaves nothing to do.
void BestEffort(int) {}

// Writes all of data at offset, looping over partial writes. A limit that is
// not negative makes the write fail as a full disk past that many bytes.
bool WriteAt(int fd, std::string_view data, off_t offset, long long limit = -1) {
    if (limit >= 0 && data.size() > static_cast<unsigned long long>(limit)) {
        WriteAt(fd, data.substr(0, static_cast<size_t>(limit)), offset);
        errno = ENOSPC;
        return false;
    }
    while (!data.empty()) {
        const ssize_t n = ::pwrite(fd, data.data(), data.size(), offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<size_t>(n));
        offset += n;
    }
    return true;
}

bool ReadWhole(int fd, std::string& content) {
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        content.append(buffer, static_cast<size_t>(n));
        offset += n;
    }
}

// Writes content over the file from its start and cuts it to that length.
bool Overwrite(int fd, std::string_view content, long long limit = -1) {
    return WriteAt(fd, content, 0, limit) && ::ftruncate(fd, static_cast<off_t>(content.size())) == 0 &&
           ::fsync(fd) == 0;
}

// Follows the links from path to the file they name, which may be missing;
// a relative link is read from its own folder. False for a loop or a link
// that cannot be read.
bool FollowLinks(std::string& path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info{};
        if (::lstat(path.c_str(), &info) != 0) return errno == ENOENT;
        if (!S_ISLNK(info.st_mode)) return true;
        std::error_code error;
        const std::filesystem::path next = std::filesystem::read_symlink(path, error);
        if (error) return false;
        path = (std::filesystem::path(path).parent_path() / next).string();
    }
    return false;
}

// Makes folder and any missing folder above it, each with mode 0700.
bool MakeFolders(const std::string& folder) {
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        if (::mkdir(folder.substr(0, slash).c_str(), 0700) != 0 && errno != EEXIST) return false;
        if (slash == std::string::npos) break;
    }
    struct stat info{};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    BestEffort(::fsync(fd));
    ::close(fd);
}

constexpr size_t kMaxName = 255;  // bytes of one name in a folder

// The file name of path, cut between characters so that suffix bytes more
// still make a name.
std::string NameWithRoomFor(const std::string& path, size_t suffix) {
    std::string name = std::filesystem::path(path).filename().string();
    if (name.size() + suffix > kMaxName) {
        size_t cut = kMaxName - suffix;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name;
}

// Keeps content in a new file of the folder copies, named after file and the
// local time, and on disk before this returns; copy is its path. False, with
// nothing left behind, when it cannot be made.
bool KeepCopy(const std::string& copies, const std::string& file, std::string_view content, std::string& copy) {
    if (copies.empty() || !MakeFolders(copies)) return false;
    // Room for the time and a number.
    const std::string name = NameWithRoomFor(file, 55);
    const std::tm now = CurrentClock().LocalTime();
    char stamp[48];
    std::snprintf(stamp, sizeof stamp, ".%04d%02d%02d-%02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                  now.tm_hour, now.tm_min, now.tm_sec);
    for (int n = 1; n <= 1000; ++n) {
        copy = copies + '/' + name + stamp + (n > 1 ? '-' + std::to_string(n) : std::string());
        const int fd = ::open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) continue;  // an older copy stays as it is
        if (fd < 0) break;
        bool ok = WriteAt(fd, content, 0) && ::fsync(fd) == 0;
        ok = ::close(fd) == 0 && ok;
        if (ok) {
            SyncFolder(copies);
            return true;
        }
        ::unlink(copy.c_str());
        break;
    }
    copy.clear();
    return false;
}

// A new file beside target, named target.XXXXXX; -1 with errno when none can be made.
int CreateBeside(const std::string& target, std::string& created) {
    if (faults.createError) {
        errno = faults.createError;
        return -1;
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const size_t slash = target.rfind('/');
    const std::string base = target.substr(0, slash == std::string::npos ? 0 : slash + 1) +
                             NameWithRoomFor(target, 7);  // ".XXXXXX"
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = base + '.';
        for (int i = 0; i < 6; ++i) created += kLetters[random() % (sizeof kLetters - 1)];
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

int RenameOver(const std::string& from, const std::string& to) {
    if (faults.renameError) {
        errno = faults.renameError;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

// The failures by which a folder refuses a new file or its rename: only these
// are met by the in-place rewrite, which is not atomic.
bool RefusedCreate(int error) { return error == EACCES || error == EPERM || error == EROFS; }
bool RefusedRename(int error) { return error == EACCES || error == EPERM; }

}  // namespace

SaveFaults SetSaveFaults(const SaveFaults& set) {
    const SaveFaults former = faults;
    faults = set;
    return former;
}

SaveReport SaveFile(const char* path, std::string_view content, const std::string& copies) {
    SaveReport report;
    if (!path || !*path) return report;
    std::string target = path;
    if (!FollowLinks(target)) return report;
    struct stat former{};
    const bool exists = ::stat(target.c_str(), &former) == 0;
    if (exists ? (!S_ISREG(former.st_mode) || ::access(target.c_str(), W_OK) != 0) : errno != ENOENT) return report;

    std::string created;
    const int fd = CreateBeside(target, created);
    if (fd < 0) return exists && RefusedCreate(errno) ? RewriteFile(target.c_str(), content, copies) : report;
    if (exists) {
        // The new file takes the old one's place with its mode and, where
        // allowed, its owner and group, or at least its group.
        if (::fchown(fd, former.st_uid, former.st_gid) != 0)
            BestEffort(::fchown(fd, static_cast<uid_t>(-1), former.st_gid));
        BestEffort(::fchmod(fd, former.st_mode & 07777));
    }
    bool ok = WriteAt(fd, content, 0, faults.writeLimit) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && RenameOver(created, target) == 0) {
        report.result = SaveResult::Saved;
        return report;
    }
    const int error = errno;
    ::unlink(created.c_str());
    // A sticky folder lets only the owner replace a file that others may write.
    if (ok && exists && RefusedRename(error)) return RewriteFile(target.c_str(), content, copies);
    report.result = SaveResult::NotWritten;
    return report;
}

SaveReport RewriteFile(const char* path, std::string_view content, const std::string& copies) {
    SaveReport report;
    // Non-blocking, so that a FIFO put there meanwhile cannot hold the caller.
    const int fd = ::open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return report;
    struct stat info{};
    std::string former;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !ReadWhole(fd, former)) {
        ::close(fd);
        return report;
    }
    // The former bytes are kept on disk before the first one is overwritten.
    if (!KeepCopy(copies, path, former, report.copy)) {
        ::close(fd);
        report.result = SaveResult::NotWritten;
        return report;
    }
    if (Overwrite(fd, content, faults.writeLimit)) {
        report.result = SaveResult::Saved;
    } else if (!faults.writeBackFails && Overwrite(fd, former)) {
        // The former bytes went back into the blocks they held.
        report.result = SaveResult::NotWritten;
    } else {
        ::close(fd);
        report.result = SaveResult::Damaged;  // the copy stays
        return report;
    }
    ::close(fd);
    // The file is whole; a copy that cannot be removed only takes room.
    ::unlink(report.copy.c_str());
    report.copy.clear();
    return report;
}

}  // namespace platform
