// Walking a path one name at a time, each looked up in the folder opened
// before it: a name is looked up once, links are followed by a rule of our
// own, and the length of the whole path does not matter.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "platform/UniqueFd.h"

namespace platform {

// The last name of a walked path, and the folder that holds it.
struct PathEnd {
    UniqueFd folder;  // opened with O_PATH: for the *at calls
    std::string name;
    bool exists = false;
    struct stat info {};  // of name when it exists; never a link
};

// Walks path to its last name. Links are followed as the kernel follows them
// with fs.protected_symlinks set, whatever the machine's setting: a link in
// a sticky folder that all may write only when it belongs to the user or to
// the folder's owner (EACCES otherwise); at most 40 of them (ELOOP). Only
// the last name may be missing. False with errno; a path that ends in a
// folder fails with EISDIR.
bool WalkPath(const std::string& path, PathEnd& end);

// Opens the folder at the absolute path for reading when the whole way to
// it can be trusted, as OpenSSH's StrictModes trusts a key's path: every
// folder from "/" down and every link on the way belongs to the user or to
// root, and no folder but a sticky one may be written by group or others.
// Links that pass are followed (at most 40); each missing folder is made
// with mode 0700. The folder itself must belong to the user; its mode is
// the caller's to check. False with why: what failed, naming where.
bool OpenTrustedFolder(const std::string& path, UniqueFd& folder, std::string& why);

// The file name of path, cut between characters so that suffix bytes more
// still make a name.
std::string NameWithRoomFor(const std::string& path, std::size_t suffix);

}  // namespace platform
