// Saving a file's whole content so that a failure never costs what the file
// held. The new content goes into a new file beside the old one, which takes
// its name, mode and group (its owner where allowed) once complete. Only a
// folder that refuses the new file or its rename gets the file rewritten in
// place, after its former bytes are kept in a copy: they go back when a write
// fails, and the copy goes once the file is whole. Nothing but a regular file
// is ever opened or replaced.
#pragma once

#include <string>
#include <string_view>

namespace platform {

enum class SaveResult {
    Saved,
    NotOpened,   // nothing was written; the file, if any, is as it was
    NotWritten,  // a write failed; the file, if any, holds its former content
    Damaged,     // a write failed and the former content could not be put back; the copy holds it
};

struct SaveReport {
    SaveResult result = SaveResult::NotOpened;
    std::string copy;  // Damaged only: the copy of the former content
};

// Links are followed, a chain of them too: the file they name is saved (made
// when missing), the links stay. copies is the folder for the copies of an
// in-place rewrite, made (mode 0700) when missing.
SaveReport SaveFile(const char* path, std::string_view content, const std::string& copies);

// The in-place rewrite of an existing regular file. Whatever else is found
// at path (a FIFO, a device, a folder, nothing) is NotOpened, without
// blocking and without any change. A file whose copy cannot be made is not
// touched either: NotWritten.
SaveReport RewriteFile(const char* path, std::string_view content, const std::string& copies);

// Fault seams for tests: failures that root would not see, or that no disk
// shows on demand. All are off by default.
struct SaveFaults {
    int createError = 0;          // making the new file beside fails with this errno
    int renameError = 0;          // its rename over the former file fails with this errno
    long long writeLimit = -1;    // writing the new content fails (ENOSPC) after this many bytes
    bool writeBackFails = false;  // putting the former bytes back fails
};
// Sets the faults; returns the former ones.
SaveFaults SetSaveFaults(const SaveFaults& faults);

}  // namespace platform
