// A copy of a file's former bytes, kept while the file is rewritten in
// place, in a folder of the user's own that no one else may write.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/UniqueFd.h"

namespace platform {

class FormerCopy {
public:
    // The most bytes of data that a copy may take. Holes take none.
    static constexpr off_t kMaxData = off_t{64} << 20;

    FormerCopy() = default;
    // Removes the copy unless Leave() was called.
    ~FormerCopy();
    FormerCopy(const FormerCopy&) = delete;
    FormerCopy& operator=(const FormerCopy&) = delete;

    // Keeps what the open file fd holds in a new file of mode 0600 in the
    // folder copies, named after name and the local time, and on disk
    // before this returns: its data a piece at a time, its holes left holes.
    // The folder is reached as OpenTrustedFolder reaches it and narrowed to
    // 0700. False, with nothing left behind, when no copy can be made, also
    // of a file with more than kMaxData bytes of data: Why() tells why.
    bool Keep(const std::string& copies, const std::string& name, int fd);
    // Puts the former bytes back into fd, which was written over from its
    // start up to written and cut there when cut, and gives it back its
    // former length; on disk before this returns. Only what was changed is
    // written: the holes there are punched again, so no block is needed
    // that the file did not have.
    bool PutBack(int fd, off_t written, bool cut);
    // The copy stays where it is: its path.
    std::string Leave() noexcept;

    const std::string& Why() const { return why_; }

private:
    bool OpenFolder(const std::string& copies);
    void Remove();

    UniqueFd folder_;
    UniqueFd copy_;
    std::string name_;
    std::string path_;
    std::string why_;
    off_t size_ = 0;
    std::vector<char> buffer_;
};

}  // namespace platform
