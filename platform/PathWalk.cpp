/*
 * Resolves paths one name at a time from descriptors opened with O_PATH and O_NOFOLLOW, expanding
 * each link by hand. Enter pushes a path's names onto a stack whose back is the next name, and a
 * link's target is pushed in place of the link, so its names are walked before the rest. WalkPath
 * stops at the last name, which may be missing, and applies the sticky-folder rule to links.
 * OpenTrustedFolder instead checks the owner and write bits of every folder on the way, makes the
 * missing ones, and reopens the end for reading.
 */
#include "platform/PathWalk.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// Counted over the whole walk, across every link expanded, not per link.
constexpr int kMaxLinks = 40;        // the kernel's limit for one lookup
constexpr std::size_t kMaxName = 255;  // bytes of one name in a folder

// Names still to walk: the next one at the back.
using Pending = std::vector<std::string>;

// Puts the names of path in front of pending; a path that ends in '/' ends
// in ".". An absolute path starts over at the root folder.
bool Enter(std::string_view path, UniqueFd& folder, Pending& pending) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    // A relative path starts from the current folder only when nothing is open yet; a relative
    // link target is resolved from the folder that holds the link.
    if (path.front() == '/' || !folder.Valid()) {
        folder.Reset(::open(path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!folder.Valid()) return false;
    }
    Pending names;
    // Empty names from doubled or leading slashes are skipped: "/a//b/" gives a, b and ".", pushed
    // in reverse so that a is at the back.
    for (size_t start = 0; start <= path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) names.emplace_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (path.back() == '/') names.emplace_back(".");
    pending.insert(pending.end(), names.rbegin(), names.rend());
    return true;
}

// The kernel's rule for links in sticky folders that all may write.
bool MayFollow(const struct stat& folder, const struct stat& link) {
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    // A link in a sticky folder that others may write is followed only when it belongs to the
    // caller or to the folder's owner.
    return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The target of the link open (O_PATH) at fd.
bool ReadLink(int fd, std::string& target) {
    target.assign(PATH_MAX, '\0');
    // An empty name makes readlinkat read the link that fd itself refers to; a result that fills
    // the whole buffer may have been cut short, so it is refused.
    const ssize_t n = ::readlinkat(fd, "", target.data(), target.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) == target.size()) {
        errno = ENAMETOOLONG;
        return false;
    }
    target.resize(static_cast<size_t>(n));
    return true;
}

}  // namespace

bool WalkPath(const std::string& path, PathEnd& end) {
    UniqueFd folder;
    Pending pending;
    if (!Enter(path, folder, pending)) return false;
    if (pending.empty()) {
        errno = EISDIR;  // the root folder
        return false;
    }
    for (int links = 0; !pending.empty();) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        const bool last = pending.empty();
        if (name == ".") {
            if (!last) continue;
            errno = EISDIR;
            return false;
        }
        UniqueFd item(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat info{};
        // Only the last name may be missing: the caller gets its folder and name so it can create
        // it, while a missing folder on the way fails with ENOENT.
        if (!item.Valid() && errno == ENOENT && last) {
            end.folder = std::move(folder);
            end.name = name;
            end.exists = false;
            return true;
        }
        if (!item.Valid() || ::fstat(item.Get(), &info) != 0) return false;
        if (S_ISLNK(info.st_mode)) {
            struct stat holder{};
            if (::fstat(folder.Get(), &holder) != 0) return false;
            if (!MayFollow(holder, info)) {
                errno = EACCES;
                return false;
            }
            if (++links > kMaxLinks) {
                errno = ELOOP;
                return false;
            }
            std::string target;
            if (!ReadLink(item.Get(), target) || !Enter(target, folder, pending)) return false;
            continue;
        }
        // The last name is returned whatever its type; every name before it must be a folder.
        if (last) {
            end.folder = std::move(folder);
            end.name = name;
            end.exists = true;
            end.info = info;
            return true;
        }
        if (!S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        folder = std::move(item);
    }
    errno = EISDIR;  // a link to the root folder was the last name
    return false;
}

bool OpenTrustedFolder(const std::string& path, UniqueFd& opened, std::string& why) {
    // Every folder on the way must belong to the user or root, and may be writable by group or
    // others only when sticky; the folder reached must belong to the user.
    if (path.empty() || path.front() != '/') {
        why = "its path is not absolute";
        return false;
    }
    const uid_t self = ::geteuid();
    const auto byUserOrRoot = [self](const struct stat& info) { return info.st_uid == self || info.st_uid == 0; };
    const auto quoted = [](const std::string& where) { return "'" + (where.empty() ? std::string("/") : where) + "'"; };
    const auto failed = [&why, &quoted](const std::string& where) {
        why = quoted(where) + ": " + std::strerror(errno);
        return false;
    };
    // Checks a folder on the way, at where; the last one only for its owner.
    const auto trusted = [&](int fd, const std::string& where, bool last) {
        struct stat info{};
        if (::fstat(fd, &info) != 0) return failed(where);
        if (!S_ISDIR(info.st_mode)) {
            why = last ? "it is not a folder" : quoted(where) + " is not a folder";
        } else if (last ? info.st_uid != self : !byUserOrRoot(info)) {
            why = last ? "it belongs to another user" : quoted(where) + " belongs to another user";
        } else if (!last && (info.st_mode & (S_IWGRP | S_IWOTH)) && !(info.st_mode & S_ISVTX)) {
            why = quoted(where) + " may be written by others";
        } else {
            return true;
        }
        return false;
    };

    UniqueFd folder;
    Pending pending;
    std::string where;  // of folder, as walked; "" for the root folder
    if (!Enter(path, folder, pending)) return failed(where);
    if (!trusted(folder.Get(), where, false)) return false;
    for (int links = 0; !pending.empty();) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == ".") continue;
        // The last name is the one after which only "." names remain, so a trailing slash doesn't
        // change which folder gets the owner-only check.
        const bool last = std::all_of(pending.begin(), pending.end(), [](const std::string& n) { return n == "."; });
        // where follows the walk as text: ".." drops its last name, so "/home/u" becomes "/home".
        const std::string at = name == ".." ? where.substr(0, where.rfind('/')) : where + '/' + name;
        UniqueFd item(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (!item.Valid() && errno == ENOENT) {
            // Missing folders are made with mode 0700; EEXIST is accepted and the name is then
            // opened again.
            if (::mkdirat(folder.Get(), name.c_str(), 0700) != 0 && errno != EEXIST) return failed(at);
            item.Reset(::openat(folder.Get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        }
        struct stat info{};
        if (!item.Valid() || ::fstat(item.Get(), &info) != 0) return failed(at);
        if (S_ISLNK(info.st_mode)) {
            if (!byUserOrRoot(info)) {
                why = "the link " + quoted(at) + " belongs to another user";
                return false;
            }
            if (++links > kMaxLinks) {
                why = "too many links are on its way";
                return false;
            }
            std::string target;
            if (!ReadLink(item.Get(), target)) return failed(at);
            // An absolute target restarts at the root, which is checked like any folder on the way
            // before its names are walked.
            if (!target.empty() && target.front() == '/') where.clear();
            if (!Enter(target, folder, pending)) return failed(at);
            if (!target.empty() && target.front() == '/' && !trusted(folder.Get(), where, false)) return false;
            continue;
        }
        if (!trusted(item.Get(), at, last)) return false;
        folder = std::move(item);
        where = at;
    }
    // Once more for the folder reached, which a link to "/" may have left
    // unchecked as the last.
    if (!trusted(folder.Get(), where, true)) return false;
    // The same folder again, now open for reading: O_PATH serves neither
    // fchmod nor fsync.
    opened.Reset(::openat(folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return opened.Valid() || failed(where);
}

std::string NameWithRoomFor(const std::string& path, std::size_t suffix) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Cuts the name so that it plus suffix fits in 255 bytes, backing up over UTF-8 continuation
    // bytes so no character is split: with a suffix of 55 the name keeps at most 200 bytes, fewer
    // when byte 200 falls inside a character.
    if (name.size() + suffix > kMaxName) {
        size_t cut = kMaxName - suffix;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return name;
}

}  // namespace platform
