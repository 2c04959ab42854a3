// Saving a file's whole content so that a failure never costs what the file
// held. The new content goes into a new file beside the old one, which takes
// the old one's name only once complete. In a folder that takes no new file,
// an existing file is rewritten in place and gets its former bytes back when
// a write fails. Nothing but a regular file is ever opened or replaced.
#pragma once

#include <string_view>

namespace platform {

enum class SaveResult {
    Saved,
    NotOpened,   // nothing was written; the file, if any, is as it was
    NotWritten,  // a write failed; the file, if any, holds its former content
};

// Links are followed: the file they name is saved, the link stays.
SaveResult SaveFile(const char* path, std::string_view content);

// The in-place rewrite of an existing regular file. Whatever else is found
// at path (a FIFO, a device, a folder, nothing) is NotOpened, without
// blocking and without any change.
SaveResult RewriteFile(const char* path, std::string_view content);

// Fault seam for tests: while on, making a new file fails as it does in a
// folder without write permission (which root would not see). Returns the
// former setting.
bool SetRefuseNewFiles(bool refuse);

}  // namespace platform
