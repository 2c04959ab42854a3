#include "platform/FileSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace platform {

namespace {

bool refuseNewFiles = false;

// For calls whose failure leaves nothing to do.
void BestEffort(int) {}

// Writes all of data at offset, looping over partial writes.
bool WriteAt(int fd, std::string_view data, off_t offset) {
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
bool Overwrite(int fd, std::string_view content) {
    return WriteAt(fd, content, 0) && ::ftruncate(fd, static_cast<off_t>(content.size())) == 0 && ::fsync(fd) == 0;
}

// A new file beside target, named target.XXXXXX; -1 when the folder takes none.
int CreateBeside(const std::string& target, std::string& created) {
    if (refuseNewFiles) {
        errno = EACCES;
        return -1;
    }
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        created = target + '.';
        for (int i = 0; i < 6; ++i) created += kLetters[random() % (sizeof kLetters - 1)];
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

SaveResult ReplaceWithNew(int fd, const std::string& created, const std::string& target, const struct stat* former,
                          std::string_view content) {
    if (former) {
        // The new file takes the place of the old one with its mode and, where allowed, its owner.
        BestEffort(::fchown(fd, former->st_uid, former->st_gid));
        BestEffort(::fchmod(fd, former->st_mode & 07777));
    }
    bool ok = WriteAt(fd, content, 0) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(created.c_str(), target.c_str()) == 0) return SaveResult::Saved;
    ::unlink(created.c_str());
    return SaveResult::NotWritten;
}

}  // namespace

bool SetRefuseNewFiles(bool refuse) {
    const bool former = refuseNewFiles;
    refuseNewFiles = refuse;
    return former;
}

SaveResult SaveFile(const char* path, std::string_view content) {
    if (!path || !*path) return SaveResult::NotOpened;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    const bool exists = std::filesystem::exists(status);
    if (error && status.type() != std::filesystem::file_type::not_found) return SaveResult::NotOpened;
    if (exists && !std::filesystem::is_regular_file(status)) return SaveResult::NotOpened;

    std::string target = path;
    struct stat former{};
    if (exists) {
        target = std::filesystem::canonical(path, error).string();
        if (error || ::stat(target.c_str(), &former) != 0 || ::access(target.c_str(), W_OK) != 0)
            return SaveResult::NotOpened;
    }
    std::string created;
    const int fd = CreateBeside(target, created);
    if (fd >= 0) return ReplaceWithNew(fd, created, target, exists ? &former : nullptr, content);
    return exists ? RewriteFile(target.c_str(), content) : SaveResult::NotOpened;
}

SaveResult RewriteFile(const char* path, std::string_view content) {
    // Non-blocking, so that a FIFO put there meanwhile cannot hold the caller.
    const int fd = ::open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return SaveResult::NotOpened;
    struct stat info{};
    std::string former;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !ReadWhole(fd, former)) {
        ::close(fd);
        return SaveResult::NotOpened;
    }
    SaveResult result = SaveResult::Saved;
    if (!Overwrite(fd, content)) {
        // The former bytes go back into the blocks they held.
        Overwrite(fd, former);
        result = SaveResult::NotWritten;
    }
    ::close(fd);
    return result;
}

}  // namespace platform
