// Saving a file's whole content so that a failure never costs what the file
// held, and no one sees more of it than the file's mode allows.
//
// The new content goes into a new file beside the old one, of mode 0600
// until it is whole; it then takes the old file's mode, owner and group and
// its name, and no ACL that the folder would give it. A file that did not
// exist is made with the mode that open() gives it (under the umask, or the
// folder's default ACL). A file that a new one would not fully replace (more
// than one name, an access ACL, user attributes, an owner or group that
// cannot be given, a mode that does not stay) and a folder that refuses the new file or its rename,
// or would keep it (append-only), get the file rewritten in place instead:
// under an exclusive lock, after its former bytes are kept in a copy in a
// folder of the user's own; what a failed write changed goes back from it,
// and the copy goes once the file is whole. Nothing but a regular file is
// ever opened. In a folder that others may write, another user's file is
// left alone in a sticky one, and a file with a second name is replaced,
// never written through.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class SaveResult {
    Saved,
    NotOpened,   // nothing was written; the file, if any, is as it was
    NotWritten,  // a write failed; the file, if any, holds its former content
    Damaged,     // a write failed and the former content could not be put back; the copy holds it
    NoCopy,      // an in-place rewrite found no way to keep a copy: the file is as it was
    Locked,      // another save held the file's lock all the while: the file is as it was
};

struct SaveReport {
    SaveResult result = SaveResult::NotOpened;
    std::string copy;  // Damaged: the copy of the former content; NoCopy: the folder for copies, "" if none
    std::string why;   // NoCopy: why no copy could be made there
    // Saved: the file lost its setgid bit, which the kernel keeps only for a
    // member of the file's group (and drops on any write by anyone else).
    bool setgidDropped = false;
};

// Saves content to path. Links are followed, a chain of them too, as the
// kernel follows them where it protects sticky folders: the file they name
// is saved (made when missing), the links stay. copies is the folder for the
// copies of an in-place rewrite; only a way to it that no one but the user
// and root may change is taken (OpenTrustedFolder). Throws nothing.
SaveReport SaveFile(const char* path, std::string_view content, const std::string& copies);

// Makes a write past a file size limit (ulimit -f) fail with EFBIG, as a
// full disk fails, instead of ending the process with SIGXFSZ.
void IgnoreFileSizeSignal();

// Fault seams for tests: failures that root would not see, or that no disk
// shows on demand, and a look between the steps. All are off by default.
struct SaveFaults {
    int createError = 0;          // making the new file beside fails with this errno
    int renameError = 0;          // its rename over the former file fails with this errno
    long long writeLimit = -1;    // writing the new content fails (ENOSPC) after this many bytes
    bool writeBackFails = false;  // putting the former bytes back fails
    int syncError = 0;            // putting the written and cut file on disk fails with this errno
    std::optional<unsigned> folderFlags = std::nullopt;  // the folder's inode flags (FS_IOC_GETFLAGS) read as these
    // Called between the steps of a save: "examined" (the file is looked up,
    // not yet opened), "written" (the new file beside holds the content, not
    // yet its mode nor the name) and "copied" (in place: the lock is held and
    // the former bytes are kept, nothing is written yet).
    std::function<void(std::string_view step)> onStep = nullptr;
};
// Sets the faults; returns the former ones.
SaveFaults SetSaveFaults(const SaveFaults& faults);

}  // namespace platform
