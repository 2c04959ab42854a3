#include "platform/FileSave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <optional>
#include <random>

#include "platform/FdIo.h"
#include "platform/FileExtras.h"
#include "platform/FileLock.h"
#include "platform/FormerCopy.h"
#include "platform/PathWalk.h"
#include "platform/UniqueFd.h"

namespace platform {

namespace {

SaveFaults faults;

// How long an in-place rewrite waits for another save of the file to end.
constexpr std::uint32_t kLockWaitMs = 2000;

// For calls whose failure leaves nothing to do.
void BestEffort(int) {}

void Step(std::string_view name) {
    if (faults.onStep) faults.onStep(name);
}

// Writes content over the file from its start, cuts it to that length and
// puts it on disk. The write limit of the faults applies when limited.
bool Overwrite(int fd, std::string_view content, bool limited) {
    if (limited && faults.writeLimit >= 0 && content.size() > static_cast<unsigned long long>(faults.writeLimit)) {
        BestEffort(WriteAllAt(fd, content.substr(0, static_cast<size_t>(faults.writeLimit)), 0));
        errno = ENOSPC;
        return false;
    }
    return WriteAllAt(fd, content, 0) && ::ftruncate(fd, static_cast<off_t>(content.size())) == 0 &&
           ::fsync(fd) == 0;
}

void SyncFolder(int folder) {
    const UniqueFd fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid()) BestEffort(::fsync(fd.Get()));
}

// A new file beside the one it is to replace, removed again unless it takes
// that one's name.
class NewFile {
public:
    explicit NewFile(int folder) : folder_(folder) {}
    ~NewFile() {
        fd_.Reset();
        if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    // Named beside.XXXXXX, made with mode as open() makes a file (the umask
    // or the folder's default ACL apply); false with errno when none can be
    // made.
    bool Create(const std::string& beside, mode_t mode) {
        if (faults.createError) {
            errno = faults.createError;
            return false;
        }
        static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        const std::string base = NameWithRoomFor(beside, 7) + '.';
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            std::string name = base;
            for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
            fd_.Reset(::openat(folder_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (fd_.Valid()) {
                name_ = std::move(name);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }
    int Fd() const { return fd_.Get(); }
    // Closes the file, which tells of a write that failed late.
    bool Close() { return ::close(fd_.Release()) == 0; }
    bool RenameOver(const std::string& target) {
        if (faults.renameError) {
            errno = faults.renameError;
            return false;
        }
        if (::renameat(folder_, name_.c_str(), folder_, target.c_str()) != 0) return false;
        name_.clear();
        return true;
    }

private:
    int folder_;
    UniqueFd fd_;
    std::string name_;
};

// The failures by which a folder refuses a new file or its rename, and a
// rename that cannot replace a file mounted over its name: met in place.
bool RefusedCreate(int error) { return error == EACCES || error == EPERM || error == EROFS; }
bool RefusedRename(int error) { return error == EACCES || error == EPERM || error == EBUSY; }

// Writes content into a new file beside end and renames it over end; former
// is the file there, if any. Nothing when that file needs the rewrite in
// place instead.
std::optional<SaveResult> Replace(const PathEnd& end, const struct stat* former, std::string_view content) {
    // In place of a file, the new one is the owner's alone until it is
    // whole. A file that did not exist gets from the start what open()
    // gives it, so that it is never shown to more than its final mode.
    NewFile fresh(end.folder.Get());
    if (!fresh.Create(end.name, former ? 0600 : 0666)) {
        if (former && RefusedCreate(errno)) return std::nullopt;
        return SaveResult::NotOpened;
    }
    // Its owner and group come first, while its mode lets only the owner
    // read it; one that cannot be given is kept by the rewrite in place.
    if (former && ::fchown(fresh.Fd(), former->st_uid, former->st_gid) != 0) return std::nullopt;
    if (!Overwrite(fresh.Fd(), content, true)) return SaveResult::NotWritten;
    Step("written");
    if ((former && ::fchmod(fresh.Fd(), former->st_mode & 07777) != 0) || !fresh.Close())
        return SaveResult::NotWritten;
    if (!fresh.RenameOver(end.name)) {
        if (former && RefusedRename(errno)) return std::nullopt;
        return SaveResult::NotWritten;
    }
    SyncFolder(end.folder.Get());
    return SaveResult::Saved;
}

// Rewrites the open file fd, named name, in place.
SaveReport RewriteInPlace(int fd, const std::string& name, std::string_view content, const std::string& copies) {
    SaveReport report;
    FileLock lock;
    if (!lock.Take(fd, kLockWaitMs)) {
        report.result = SaveResult::Locked;
        return report;
    }
    std::string former;
    if (!ReadAllFrom(fd, former)) return report;
    // The former bytes are kept on disk before the first one is overwritten.
    FormerCopy copy;
    if (!copy.Keep(copies, name, former)) {
        report.result = SaveResult::NoCopy;
        report.copy = copies;
        report.why = copy.Why();
        return report;
    }
    Step("copied");
    if (Overwrite(fd, content, true)) {
        report.result = SaveResult::Saved;
    } else if (!faults.writeBackFails && Overwrite(fd, former, false)) {
        // The former bytes went back into the blocks they held.
        report.result = SaveResult::NotWritten;
    } else {
        report.result = SaveResult::Damaged;  // the copy stays
        report.copy = copy.Path();
        return report;
    }
    copy.Remove();
    return report;
}

}  // namespace

SaveFaults SetSaveFaults(const SaveFaults& set) {
    SaveFaults former = faults;
    faults = set;
    return former;
}

void IgnoreFileSizeSignal() {
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

SaveReport SaveFile(const char* path, std::string_view content, const std::string& copies) {
    SaveReport report;
    PathEnd end;
    if (!path || !WalkPath(path, end)) return report;
    if (!end.exists) {
        report.result = Replace(end, nullptr, content).value_or(SaveResult::NotOpened);
        return report;
    }
    if (!S_ISREG(end.info.st_mode)) return report;
    Step("examined");

    // Opened without following a link, and used only when it is the file
    // examined: a name swapped meanwhile is left alone. Non-blocking, so
    // that a FIFO put there cannot hold the caller. A file that may be
    // written but not read can still be replaced.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    bool readable = true;
    UniqueFd file(::openat(end.folder.Get(), end.name.c_str(), O_RDWR | kFlags));
    if (!file.Valid() && errno == EACCES) {
        readable = false;
        file.Reset(::openat(end.folder.Get(), end.name.c_str(), O_WRONLY | kFlags));
    }
    struct stat former{};
    if (!file.Valid() || ::fstat(file.Get(), &former) != 0 || former.st_dev != end.info.st_dev ||
        former.st_ino != end.info.st_ino)
        return report;

    // A second name, an ACL or user attributes would not pass to a new file.
    const bool keepInode = former.st_nlink > 1 || CarriesAclOrUserAttributes(file.Get());
    if (!keepInode) {
        if (const std::optional<SaveResult> replaced = Replace(end, &former, content)) {
            report.result = *replaced;
            return report;
        }
    }
    if (!readable) return report;
    return RewriteInPlace(file.Get(), end.name, content, copies);
}

}  // namespace platform
