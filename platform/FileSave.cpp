#include "platform/FileSave.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// How often a save walks the path again when another save's rename took
// the name between its look at the file and its opening.
constexpr int kWalks = 5;

// For calls whose failure leaves nothing to do.
void BestEffort(int) {}

void Step(std::string_view name) {
    if (faults.onStep) faults.onStep(name);
}

// Writes content over the file from its start, cuts it to that length and
// puts it on disk; cut tells whether the cut was tried. The write limit of
// the faults applies when limited.
bool Overwrite(int fd, std::string_view content, bool limited, bool& cut) {
    cut = false;
    if (limited && faults.writeLimit >= 0 && content.size() > static_cast<unsigned long long>(faults.writeLimit)) {
        BestEffort(WriteAllAt(fd, content.substr(0, static_cast<size_t>(faults.writeLimit)), 0));
        errno = ENOSPC;
        return false;
    }
    if (!WriteAllAt(fd, content, 0)) return false;
    cut = true;
    if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0) return false;
    if (limited && faults.syncError) {
        errno = faults.syncError;
        return false;
    }
    return ::fsync(fd) == 0;
}

void SyncFolder(int folder) {
    const UniqueFd fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Valid()) BestEffort(::fsync(fd.Get()));
}

// Whether the folder keeps every name made in it (append-only) or takes
// none (immutable): a new file there could not be removed or renamed again.
bool KeepsItsNames(int folder) {
    unsigned flags = 0;
    if (faults.folderFlags) {
        flags = *faults.folderFlags;
    } else {
        const UniqueFd readable(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (readable.Valid()) flags = InodeFlags(readable.Get());
    }
    return (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// The folder may be written by others than its owner.
bool OthersMayWrite(const struct stat& folder) { return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

// The kernel's fs.protected_regular rule, whatever the machine's setting: in
// a sticky folder that others may write, only a file of the user's own or of
// the folder's owner is opened.
bool MayOpenIn(const struct stat& folder, const struct stat& file) {
    const bool shared = (folder.st_mode & S_ISVTX) && OthersMayWrite(folder);
    return !shared || file.st_uid == ::geteuid() || file.st_uid == folder.st_uid;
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
// is the file there, if any, and has no access ACL. Nothing when that file
// needs the rewrite in place instead. setgidDropped tells that the file
// saved could not be given the former's setgid bit.
std::optional<SaveResult> Replace(const PathEnd& end, const struct stat* former, std::string_view content,
                                  bool& setgidDropped) {
    // In place of a file, the new one is the owner's alone until it is
    // whole. A file that did not exist gets from the start what open()
    // gives it, so that it is never shown to more than its final mode.
    NewFile fresh(end.folder.Get());
    bool dropped = false;
    if (!fresh.Create(end.name, former ? 0600 : 0666)) {
        if (former && RefusedCreate(errno)) return std::nullopt;
        return SaveResult::NotOpened;
    }
    // No access ACL from the folder's default one, which the former file
    // did not have; then its owner and group, while only the owner may read
    // it. What cannot be given is kept by the rewrite in place.
    if (former && (!RemoveAccessAcl(fresh.Fd()) || ::fchown(fresh.Fd(), former->st_uid, former->st_gid) != 0))
        return std::nullopt;
    bool cut = false;
    if (!Overwrite(fresh.Fd(), content, true, cut)) return SaveResult::NotWritten;
    Step("written");
    if (former) {
        const mode_t mode = former->st_mode & 07777;
        if (::fchmod(fresh.Fd(), mode) != 0) return SaveResult::NotWritten;
        // The mode is checked, as is that no ACL came back. The kernel drops
        // a setgid bit for a group the user is not in, as any write of the
        // user's into the former file would drop it: that alone is told;
        // anything else is left to the rewrite in place.
        struct stat now{};
        if (::fstat(fresh.Fd(), &now) != 0 || HasAccessAcl(fresh.Fd())) return std::nullopt;
        const mode_t given = now.st_mode & 07777;
        if (given != mode && given != (mode & ~S_ISGID)) return std::nullopt;
        dropped = given != mode;
    }
    if (!fresh.Close()) return SaveResult::NotWritten;
    if (!fresh.RenameOver(end.name)) {
        if (former && RefusedRename(errno)) return std::nullopt;
        return SaveResult::NotWritten;
    }
    SyncFolder(end.folder.Get());
    setgidDropped = dropped;
    return SaveResult::Saved;
}

// Makes the missing file end under its own name and writes content into
// it, where a new file beside it could be neither renamed nor removed.
SaveResult MakeInPlace(const PathEnd& end, std::string_view content) {
    UniqueFd file(::openat(end.folder.Get(), end.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                           0666));
    if (!file.Valid()) return SaveResult::NotOpened;
    bool cut = false;
    if (!Overwrite(file.Get(), content, true, cut) || ::close(file.Release()) != 0) {
        ::unlinkat(end.folder.Get(), end.name.c_str(), 0);
        return SaveResult::NotWritten;
    }
    SyncFolder(end.folder.Get());
    return SaveResult::Saved;
}

// Rewrites the open file fd, named name and looked at as former, in place.
SaveReport RewriteInPlace(int fd, const struct stat& former, const std::string& name, std::string_view content,
                          const std::string& copies) {
    SaveReport report;
    FileLock lock;
    if (!lock.Take(fd, kLockWaitMs)) {
        report.result = SaveResult::Locked;
        return report;
    }
    // The former bytes are kept on disk before the first one is overwritten.
    FormerCopy copy;
    if (!copy.Keep(copies, name, fd)) {
        report.result = SaveResult::NoCopy;
        report.copy = copies;
        report.why = copy.Why();
        return report;
    }
    Step("copied");
    bool cut = false;
    if (Overwrite(fd, content, true, cut)) {
        report.result = SaveResult::Saved;
        // A write drops the setuid bit, and the setgid bit for a group the
        // user is not in: given back where the user may.
        struct stat now{};
        if (::fstat(fd, &now) == 0 && (now.st_mode & 07777) != (former.st_mode & 07777)) {
            BestEffort(::fchmod(fd, former.st_mode & 07777));
            BestEffort(::fstat(fd, &now));
        }
        report.setgidDropped = (former.st_mode & S_ISGID) && !(now.st_mode & S_ISGID);
    } else if (!faults.writeBackFails && copy.PutBack(fd, static_cast<off_t>(content.size()), cut)) {
        report.result = SaveResult::NotWritten;
    } else {
        report.result = SaveResult::Damaged;
        report.copy = copy.Leave();
    }
    return report;
}

SaveReport Save(const char* path, std::string_view content, const std::string& copies) {
    SaveReport report;
    for (int walk = 0; walk < kWalks; ++walk) {
        PathEnd end;
        struct stat folder{};
        if (!path || !WalkPath(path, end) || ::fstat(end.folder.Get(), &folder) != 0) return report;
        // A new file beside would stay there for good.
        const bool besideStays = KeepsItsNames(end.folder.Get());
        if (!end.exists) {
            report.result = besideStays ? MakeInPlace(end, content)
                                        : Replace(end, nullptr, content, report.setgidDropped)
                                              .value_or(SaveResult::NotOpened);
            return report;
        }
        if (!S_ISREG(end.info.st_mode) || !MayOpenIn(folder, end.info)) return report;
        Step("examined");

        // Opened without following a link, and used only when it is the file
        // examined. Non-blocking, so that a FIFO put there cannot hold the
        // caller. A file that may be written but not read can still be
        // replaced.
        constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        bool readable = true;
        UniqueFd file(::openat(end.folder.Get(), end.name.c_str(), O_RDWR | kFlags));
        if (!file.Valid() && errno == EACCES) {
            readable = false;
            file.Reset(::openat(end.folder.Get(), end.name.c_str(), O_WRONLY | kFlags));
        }
        if (!file.Valid() && errno == ENOENT) continue;  // gone meanwhile
        struct stat former{};
        if (!file.Valid() || ::fstat(file.Get(), &former) != 0) return report;
        if (former.st_dev != end.info.st_dev || former.st_ino != end.info.st_ino) {
            // Another save's new file, renamed over the name meanwhile, is
            // looked at anew; a link or anyone else's file is left alone.
            if (S_ISREG(former.st_mode) && former.st_uid == end.info.st_uid) continue;
            return report;
        }
        if (!MayOpenIn(folder, former)) return report;

        // A second name, an ACL or user attributes would not pass to a new
        // file. In a folder that others may write, though, a second name may
        // be theirs, linked to a file of the user's: it is broken, never
        // written through.
        const bool extras = CarriesAclOrUserAttributes(file.Get());
        if (former.st_nlink > 1 && OthersMayWrite(folder)) {
            if (!extras && !besideStays)
                report.result = Replace(end, &former, content, report.setgidDropped).value_or(SaveResult::NotOpened);
            return report;
        }
        if (former.st_nlink == 1 && !extras && !besideStays) {
            if (const std::optional<SaveResult> replaced = Replace(end, &former, content, report.setgidDropped)) {
                report.result = *replaced;
                return report;
            }
        }
        if (!readable) return report;
        return RewriteInPlace(file.Get(), former, end.name, content, copies);
    }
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
    try {
        return Save(path, content, copies);
    } catch (...) {
        // Memory ran out (or a test's step threw) before the file was
        // written: it is as it was.
        SaveReport report;
        report.result = SaveResult::NotWritten;
        return report;
    }
}

}  // namespace platform
