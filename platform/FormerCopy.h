// A copy of a file's former bytes, kept while the file is rewritten in
// place, in a folder of the user's own that no one else may write.
#pragma once

#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

namespace platform {

class FormerCopy {
public:
    // Keeps bytes in a new file of mode 0600 in the folder copies, named
    // after name and the local time, and on disk before this returns. The
    // folder is reached without following a link and made (0700) when
    // missing; it must belong to the user, and is narrowed to 0700. False,
    // with nothing left behind, when no copy can be made: Why() tells why.
    bool Keep(const std::string& copies, const std::string& name, std::string_view bytes);
    // Removes the copy; one that cannot be removed only takes room.
    void Remove();

    const std::string& Path() const { return path_; }
    const std::string& Why() const { return why_; }

private:
    bool OpenFolder(const std::string& copies);

    UniqueFd folder_;
    std::string name_;
    std::string path_;
    std::string why_;
};

}  // namespace platform
