// Saving a file: links and other users' files met as the kernel meets them
// in protected folders, a new file that no one reads before it is whole and
// that gains no access, the rewrite in place where a new file would lose
// something or the folder refuses it, with a sparse copy of the former bytes
// in a folder of the user's own and one save at a time, and nothing left
// behind by a failure.
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/FileSave.h"
#include "tests/support/ReadAll.h"
#include "tests/support/SaveFaults.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using platform::SaveResult;
using Names = std::vector<std::string>;

struct stat StatOf(const std::string& path) {
    struct stat info{};
    ::lstat(path.c_str(), &info);
    return info;
}

// Every path below folder; links are not followed.
Names TreeNames(const std::string& folder) {
    Names names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The descriptors this process holds open.
size_t OpenDescriptors() { return FolderNames("/proc/self/fd").size(); }

// Makes a new file fail as in a folder without write permission, so that
// the file is rewritten in place.
const platform::SaveFaults kInPlace{.createError = EACCES};

// Users and groups that a test gives files to or saves as.
constexpr uid_t kOwner = 4101, kSaver = 4103;
constexpr gid_t kGroup = 4102, kSaversGroup = 4104;

// Runs save in a child process as user uid of group gid with no further
// group: what it returns (0 to 98), or -1 when the child cannot become that
// user.
int SaveAs(uid_t uid, gid_t gid, const std::function<int()>& save) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(99);
        ::_exit(save());
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 99 ? -1 : WEXITSTATUS(status);
}

// Whatever stands at the path that is not a regular file (a FIFO without a
// reader, say) is neither opened nor replaced, and a file that is missing is
// not made where a new file is refused.
TEST(FileSaveTest, OnlyARegularFileIsOpened) {
    TempDir dir;
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir.Path("folder"));
    for (const bool inPlace : {false, true}) {
        const ScopedSaveFaults faults(inPlace ? kInPlace : platform::SaveFaults{});
        for (const std::string& path : {fifo, dir.Path("folder"), dir.Path("folder/"), dir.Path("folder/.")}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(platform::SaveFile(path.c_str(), "new", dir.Path("copies")).result, SaveResult::NotOpened);
        }
    }
    {
        const ScopedSaveFaults faults(kInPlace);
        EXPECT_EQ(platform::SaveFile(dir.Path("missing").c_str(), "new", dir.Path("copies")).result,
                  SaveResult::NotOpened);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(FolderNames(dir.Path("")), (Names{"fifo", "folder"}));
}

TEST(FileSaveTest, InPlaceGrowsAndShrinksTheFile) {
    TempDir dir;
    const std::string path = dir.Write("file", "0123456789");
    const std::string copies = dir.Path("copies");
    const ScopedSaveFaults faults(kInPlace);
    EXPECT_EQ(platform::SaveFile(path.c_str(), "abc", copies).result, SaveResult::Saved);
    EXPECT_EQ(ReadAll(path), "abc");
    EXPECT_EQ(platform::SaveFile(path.c_str(), "a longer text than before", copies).result, SaveResult::Saved);
    EXPECT_EQ(ReadAll(path), "a longer text than before");
}

// A link to a file not made yet, also one relative to its own folder and a
// chain of them, leads to that file, which is made; the links stay. A loop,
// a link into a missing folder or to a folder saves nothing.
TEST(FileSaveTest, LinksLeadToTheFileTheyName) {
    TempDir dir;
    const std::string copies = dir.Path("copies");
    fs::create_directory(dir.Path("sub"));
    const std::vector<std::pair<std::string, std::string>> links = {
        {"link.zyn.cfg", "real.zyn.cfg"},     {"sub/up.zyn.cfg", "../fromsub.zyn.cfg"},
        {"chain.zyn.cfg", "sub/next.zyn.cfg"}, {"sub/next.zyn.cfg", "../end.zyn.cfg"},
        {"absolute.zyn.cfg", dir.Path("abs.zyn.cfg")}, {"loop.zyn.cfg", "loop.zyn.cfg"},
        {"lost.zyn.cfg", "nofolder/lost.zyn.cfg"}, {"root.zyn.cfg", "/"}, {"folder.zyn.cfg", "sub/"},
    };
    for (const auto& [link, target] : links) fs::create_symlink(target, dir.Path(link));
    const struct {
        const char* link;
        const char* file;
        SaveResult result;
    } cases[] = {
        {"link.zyn.cfg", "real.zyn.cfg", SaveResult::Saved},
        {"sub/up.zyn.cfg", "fromsub.zyn.cfg", SaveResult::Saved},
        {"chain.zyn.cfg", "end.zyn.cfg", SaveResult::Saved},
        {"absolute.zyn.cfg", "abs.zyn.cfg", SaveResult::Saved},
        {"loop.zyn.cfg", nullptr, SaveResult::NotOpened},
        {"lost.zyn.cfg", nullptr, SaveResult::NotOpened},
        {"root.zyn.cfg", nullptr, SaveResult::NotOpened},
        {"folder.zyn.cfg", nullptr, SaveResult::NotOpened},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(platform::SaveFile(dir.Path(c.link).c_str(), "new", copies).result, c.result);
        if (c.file) {
            EXPECT_EQ(ReadAll(dir.Path(c.file)), "new");
        }
    }
    // Saved again through the chain, now over the file it made.
    EXPECT_EQ(platform::SaveFile(dir.Path("chain.zyn.cfg").c_str(), "again", copies).result, SaveResult::Saved);
    EXPECT_EQ(ReadAll(dir.Path("end.zyn.cfg")), "again");

    for (const auto& [link, target] : links) {
        SCOPED_TRACE(link);
        std::error_code error;
        EXPECT_EQ(fs::read_symlink(dir.Path(link), error).string(), target);
    }
    EXPECT_EQ(FolderNames(dir.Path("")),
              (Names{"abs.zyn.cfg", "absolute.zyn.cfg", "chain.zyn.cfg", "end.zyn.cfg", "folder.zyn.cfg",
                     "fromsub.zyn.cfg", "link.zyn.cfg", "loop.zyn.cfg", "lost.zyn.cfg", "real.zyn.cfg",
                     "root.zyn.cfg", "sub"}));
}

// A chain of 40 links is followed, as the kernel follows it; one of 41 is
// refused, as the kernel refuses it.
TEST(FileSaveTest, FortyLinksAreFollowedAndNoMore) {
    TempDir dir;
    const std::string file = dir.Write("end.zyn.cfg", "former");
    for (int i = 1; i <= 41; ++i)
        fs::create_symlink(i < 41 ? "l" + std::to_string(i + 1) : "end.zyn.cfg", dir.Path("l" + std::to_string(i)));
    const int forty = ::open(dir.Path("l2").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(forty, 0);
    ::close(forty);
    EXPECT_EQ(::open(dir.Path("l1").c_str(), O_RDONLY | O_CLOEXEC), -1);
    EXPECT_EQ(errno, ELOOP);

    EXPECT_EQ(platform::SaveFile(dir.Path("l1").c_str(), "41", dir.Path("copies")).result, SaveResult::NotOpened);
    EXPECT_EQ(ReadAll(file), "former");
    EXPECT_EQ(platform::SaveFile(dir.Path("l2").c_str(), "40", dir.Path("copies")).result, SaveResult::Saved);
    EXPECT_EQ(ReadAll(file), "40");
}

// In a sticky folder that all may write, a link is followed only when it
// belongs to the user or to the folder's owner, whatever the machine's
// fs.protected_symlinks says: another user's link to the user's file changes
// nothing. Elsewhere any link is followed. Root, too, is held to the rule.
TEST(FileSaveTest, LinksInStickyFoldersFollowTheKernelsRule) {
    constexpr uid_t kFolderOwner = 4105, kOther = 4106;
    const uid_t self = ::geteuid();
    const struct {
        const char* what;
        mode_t folderMode;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"another user's link in a sticky folder", 01777, kOther, false},
        {"the folder owner's link", 01777, kFolderOwner, true},
        {"the user's own link", 01777, self, true},
        {"another user's link in a folder without the sticky bit", 0777, kOther, true},
        {"another user's link in a sticky folder that not all may write", 01775, kOther, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir shared("shared");
        TempDir own("own");
        const std::string file = own.Write("own.zyn.cfg", "former");
        const std::string link = shared.Path("x.zyn.cfg");
        fs::create_symlink(file, link);
        if (::chown(shared.Path("").c_str(), kFolderOwner, static_cast<gid_t>(-1)) != 0 ||
            ::lchown(link.c_str(), c.linkOwner, static_cast<gid_t>(-1)) != 0)
            GTEST_SKIP() << "files cannot be given to another user here";
        ASSERT_EQ(::chmod(shared.Path("").c_str(), c.folderMode), 0);

        const platform::SaveReport report = platform::SaveFile(link.c_str(), "new", own.Path("copies"));
        EXPECT_EQ(report.result, c.followed ? SaveResult::Saved : SaveResult::NotOpened);
        EXPECT_EQ(ReadAll(file), c.followed ? "new" : "former");
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(link)));
        EXPECT_EQ(FolderNames(shared.Path("")), Names{"x.zyn.cfg"});
        EXPECT_EQ(FolderNames(own.Path("")), Names{"own.zyn.cfg"});
    }
}

// In a sticky folder that others may write, another user's file is left
// alone, as the kernel's fs.protected_regular leaves it whatever the
// machine's setting: nothing is written into it, and the lock that user
// holds on it is not waited for. The user's own file and the folder
// owner's are saved; so is anyone's where the folder is not so shared.
TEST(FileSaveTest, AnotherUsersFileInAStickyFolderIsLeftAlone) {
    constexpr uid_t kFolderOwner = 4105, kOther = 4106;
    const struct {
        const char* what;
        mode_t folderMode;
        uid_t fileOwner;
        bool saved;
    } cases[] = {
        {"another user's file in a sticky folder that all may write", 01777, kOther, false},
        {"another user's file in a sticky folder that its group may write", 01770, kOther, false},
        {"the folder owner's file", 01777, kFolderOwner, true},
        {"the user's own file", 01777, ::geteuid(), true},
        {"another user's file in a sticky folder that only its owner may write", 01755, kOther, true},
        {"another user's file in a folder without the sticky bit", 0777, kOther, true},
    };
    platform::FakeClock clock;
    const platform::ScopedClock useClock(clock);
    for (const bool inPlace : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(inPlace ? "in place, " : "replaced, ") + c.what);
            TempDir shared("shared");
            TempDir own("own");
            const std::string path = shared.Write("f.zyn.cfg", "former");
            if (::chmod(path.c_str(), 0666) != 0 || ::chown(shared.Path("").c_str(), kFolderOwner, kGroup) != 0 ||
                ::chown(path.c_str(), c.fileOwner, kGroup) != 0)
                GTEST_SKIP() << "files cannot be given to another user here";
            ASSERT_EQ(::chmod(shared.Path("").c_str(), c.folderMode), 0);
            const int holder = c.saved ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (holder >= 0) {
                ASSERT_EQ(::flock(holder, LOCK_EX), 0);
            }
            const ScopedSaveFaults faults(inPlace ? kInPlace : platform::SaveFaults{});
            EXPECT_EQ(platform::SaveFile(path.c_str(), "new", own.Path("copies")).result,
                      c.saved ? SaveResult::Saved : SaveResult::NotOpened);
            if (holder >= 0) ::close(holder);
            EXPECT_EQ(ReadAll(path), c.saved ? "new" : "former");
            EXPECT_EQ(StatOf(path).st_uid, c.fileOwner);
            EXPECT_EQ(FolderNames(shared.Path("")), Names{"f.zyn.cfg"});
        }
    }
    EXPECT_EQ(clock.TotalSleptMs(), 0u);
}

// In a folder that others may write, a second name of the file may be a
// hard link that another user planted there to a file of the user's: the
// file is replaced, which breaks the link, and the user's other file is not
// written through; where it cannot be replaced, nothing is written. (In the
// user's own folders a second name is kept: WhatANewFileWouldLoseIsKeptInPlace.)
TEST(FileSaveTest, APlantedHardLinkIsNeverWrittenThrough) {
    const struct {
        const char* what;
        mode_t folderMode;
        platform::SaveFaults faults;
        SaveResult result;
    } cases[] = {
        {"a folder that all may write", 0777, {}, SaveResult::Saved},
        {"a sticky folder that all may write", 01777, {}, SaveResult::Saved},
        {"a folder that its group may write", 0770, {}, SaveResult::Saved},
        {"a folder that refuses the new file", 0777, kInPlace, SaveResult::NotOpened},
        {"an append-only folder", 0777, {.folderFlags = FS_APPEND_FL}, SaveResult::NotOpened},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir shared("shared");
        TempDir home("home");
        const std::string important = home.Write("important", "the user's important file");
        const std::string path = shared.Path("f.zyn.cfg");
        if (::link(important.c_str(), path.c_str()) != 0) GTEST_SKIP() << "no hard links here";
        ASSERT_EQ(::chmod(shared.Path("").c_str(), c.folderMode), 0);
        {
            const ScopedSaveFaults faults(c.faults);
            EXPECT_EQ(platform::SaveFile(path.c_str(), "new", home.Path("copies")).result, c.result);
        }
        const bool saved = c.result == SaveResult::Saved;
        EXPECT_EQ(ReadAll(important), "the user's important file");
        EXPECT_EQ(ReadAll(path), saved ? "new" : "the user's important file");
        EXPECT_EQ(StatOf(important).st_nlink, saved ? 1u : 2u);
        EXPECT_EQ(FolderNames(shared.Path("")), Names{"f.zyn.cfg"});
        EXPECT_EQ(FolderNames(home.Path("")), Names{"important"});
    }
}

// A name swapped between the look at the file and its opening: a link to
// the user's other file, or another user's file, is left alone and nothing
// is written; a file of the same owner, as another save renames over the
// name, is looked at anew and saved, a few times at most. On both ways of
// saving.
TEST(FileSaveTest, ASwappedNameIsLeftAloneUnlessAnotherSaveMadeIt) {
    enum Swap { kLink, kOthersFile, kSaversFile, kSaversFileEachTime };
    const struct {
        const char* what;
        Swap swap;
        SaveResult result;
    } cases[] = {
        {"a link", kLink, SaveResult::NotOpened},
        {"another user's file", kOthersFile, SaveResult::NotOpened},
        {"another save's file", kSaversFile, SaveResult::Saved},
        {"another save's file at every look", kSaversFileEachTime, SaveResult::NotOpened},
    };
    for (const bool inPlace : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(inPlace ? "in place, " : "replaced, ") + c.what);
            if (c.swap == kOthersFile && ::geteuid() != 0) continue;  // files cannot be given away
            TempDir dir;
            TempDir own("own");
            const std::string unrelated = own.Write("unrelated", "the user's other file");
            const std::string path = dir.Write("x.zyn.cfg", "former");
            int swaps = 0;
            platform::SaveFaults faults = inPlace ? kInPlace : platform::SaveFaults{};
            faults.onStep = [&](std::string_view step) {
                if (step != "examined" || (swaps > 0 && c.swap != kSaversFileEachTime)) return;
                const std::string swapIn = dir.Path("swap");
                if (c.swap == kLink) {
                    fs::create_symlink(unrelated, swapIn);
                } else {
                    dir.Write("swap", "swapped in " + std::to_string(++swaps));
                    if (c.swap == kOthersFile) {
                        ASSERT_EQ(::chown(swapIn.c_str(), kOwner, kGroup), 0);
                    }
                }
                swaps = std::max(swaps, 1);
                fs::rename(swapIn, path);
            };
            const ScopedSaveFaults scoped(faults);
            EXPECT_EQ(platform::SaveFile(path.c_str(), "new", own.Path("copies")).result, c.result);
            EXPECT_EQ(ReadAll(unrelated), "the user's other file");
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(path)), c.swap == kLink);
            if (c.swap != kLink) {
                EXPECT_EQ(ReadAll(path), c.result == SaveResult::Saved ? "new" : "swapped in " + std::to_string(swaps));
            }
            EXPECT_EQ(FolderNames(dir.Path("")), Names{"x.zyn.cfg"});
            EXPECT_EQ(FolderNames(own.Path("")), inPlace && c.result == SaveResult::Saved
                                                     ? (Names{"copies", "unrelated"})
                                                     : Names{"unrelated"});
        }
    }
}

struct TAclEntry {
    std::uint16_t tag, perm;
    std::uint32_t id;
};

// An ACL in the form that the kernel keeps in system.posix_acl_access and
// system.posix_acl_default.
std::string AclBytes(std::initializer_list<TAclEntry> entries) {
    std::string acl;
    const auto put = [&acl](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) acl += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(2, 4);  // version
    for (const auto& e : entries) {
        put(e.tag, 2);
        put(e.perm, 2);
        put(e.id, 4);
    }
    return acl;
}

std::string Attribute(const std::string& path, const char* name) {
    std::string value(256, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return value;
}

// An access ACL that grants user named read and write.
std::string AccessAcl(uid_t named) {
    return AclBytes({{0x01, 6, ~0u}, {0x02, 6, named}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}});
}

// The new file beside shows no one but its owner anything until it is
// whole; then it takes the former file's mode and no more: not the access
// ACL that a folder's default ACL gives it. A file that did not exist has
// from the start the mode that open() gives: the umask's, or in a folder
// with a default ACL, the ACL's.
TEST(FileSaveTest, NewFileIsPrivateUntilWhole) {
    const std::string plainAcl = AclBytes({{0x01, 6, ~0u}, {0x04, 4, ~0u}, {0x20, 0, ~0u}});
    const std::string namingAcl =
        AclBytes({{0x01, 6, ~0u}, {0x02, 6, kOwner}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 0, ~0u}});
    const struct {
        const char* what;
        mode_t existing;  // 0: no file yet
        mode_t umask;
        mode_t mode;
        const std::string* defaultAcl = nullptr;
    } cases[] = {
        {"existing 0640", 0640, 022, 0640},
        {"existing 0604", 0604, 077, 0604},
        {"new, umask 022", 0, 022, 0644},
        {"new, umask 002", 0, 002, 0664},
        {"new, umask 077", 0, 077, 0600},
        {"new, default ACL u=rw g=r o=-", 0, 022, 0640, &plainAcl},
        {"existing 0640, default ACL naming another user", 0640, 022, 0640, &namingAcl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.Path("x.zyn.cfg");
        if (c.existing) {
            dir.Write("x.zyn.cfg", "former");
            ASSERT_EQ(::chmod(path.c_str(), c.existing), 0);
        }
        if (c.defaultAcl && ::setxattr(dir.Path("").c_str(), "system.posix_acl_default", c.defaultAcl->data(),
                                       c.defaultAcl->size(), 0) != 0) {
            GTEST_SKIP() << "no ACLs on this file system";
        }
        int looked = 0;
        platform::SaveFaults faults;
        faults.onStep = [&](std::string_view step) {
            if (step != "written") return;
            for (const std::string& name : FolderNames(dir.Path(""))) {
                if (name == "x.zyn.cfg") continue;
                ++looked;
                if (c.existing) {
                    EXPECT_EQ(StatOf(dir.Path(name)).st_mode & 077, 0u) << name;
                    EXPECT_EQ(Attribute(dir.Path(name), "system.posix_acl_access"), "") << name;
                } else {
                    EXPECT_EQ(StatOf(dir.Path(name)).st_mode & 07777, c.mode) << name;
                }
                EXPECT_EQ(ReadAll(dir.Path(name)), "secret");
            }
        };
        const mode_t former = ::umask(c.umask);
        {
            const ScopedSaveFaults scoped(faults);
            EXPECT_EQ(platform::SaveFile(path.c_str(), "secret", dir.Path("copies")).result, SaveResult::Saved);
        }
        ::umask(former);
        EXPECT_EQ(looked, 1);
        EXPECT_EQ(StatOf(path).st_mode & 07777, c.mode);
        if (c.existing) {
            EXPECT_EQ(Attribute(path, "system.posix_acl_access"), "");
        }
        EXPECT_EQ(FolderNames(dir.Path("")), Names{"x.zyn.cfg"});
    }
}

// Where a new file in its place would lose something (a second name, an
// ACL, user attributes, an owner or a group that the saver cannot give), the
// file is rewritten in place and keeps it; a file that loses nothing, or
// only has a security label, is replaced. Owner and group are given by a
// saver of another uid, whose folders these are.
TEST(FileSaveTest, WhatANewFileWouldLoseIsKeptInPlace) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        std::function<bool(const std::string& path)> setUp;  // false: not possible here
        bool asSaver;                                        // saved by kSaver, not by this process
        bool inPlace;
        std::function<void(const std::string& path)> check;
    };
    const Case cases[] = {
        {"second name",
         [&](const std::string& path) { return ::link(path.c_str(), (path + ".other").c_str()) == 0; }, false, true,
         [&](const std::string& path) { EXPECT_EQ(ReadAll(path + ".other"), "new"); }},
        {"user attribute",
         [&](const std::string& path) { return ::setxattr(path.c_str(), "user.note", "kept", 4, 0) == 0; }, false,
         true, [&](const std::string& path) { EXPECT_EQ(Attribute(path, "user.note"), "kept"); }},
        {"access ACL",
         [&](const std::string& path) {
             const std::string acl = AccessAcl(kOwner);
             return ::setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
         },
         false, true,
         [&](const std::string& path) {
             EXPECT_EQ(Attribute(path, "system.posix_acl_access"), AccessAcl(kOwner));
             EXPECT_EQ(StatOf(path).st_mode & 07777, 0664u);  // the mask stays rw-
         }},
        {"owner the saver cannot give",
         [&](const std::string& path) { return root && ::chown(path.c_str(), kOwner, kGroup) == 0; }, true, true,
         [&](const std::string& path) {
             EXPECT_EQ(StatOf(path).st_uid, kOwner);
             EXPECT_EQ(StatOf(path).st_gid, kGroup);
         }},
        {"group the saver cannot give",
         [&](const std::string& path) { return root && ::chown(path.c_str(), kSaver, kGroup) == 0; }, true, true,
         [&](const std::string& path) { EXPECT_EQ(StatOf(path).st_gid, kGroup); }},
        {"owner and group the saver can give",
         [&](const std::string& path) { return root && ::chown(path.c_str(), kSaver, kSaversGroup) == 0; }, true,
         false,
         [&](const std::string& path) {
             EXPECT_EQ(StatOf(path).st_uid, kSaver);
             EXPECT_EQ(StatOf(path).st_gid, kSaversGroup);
         }},
        {"another owner and group given by root",
         [&](const std::string& path) { return root && ::chown(path.c_str(), kOwner, kGroup) == 0; }, false, false,
         [&](const std::string& path) {
             EXPECT_EQ(StatOf(path).st_uid, kOwner);
             EXPECT_EQ(StatOf(path).st_gid, kGroup);
         }},
        {"security label only",
         [&](const std::string& path) { return ::setxattr(path.c_str(), "security.zyn", "label", 5, 0) == 0; },
         false, false, [&](const std::string&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TempDir home("home");
        const std::string path = dir.Write("x.zyn.cfg", "former");
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        const bool foldersGiven = !c.asSaver || (::chown(dir.Path("").c_str(), kSaver, kSaversGroup) == 0 &&
                                                 ::chown(home.Path("").c_str(), kSaver, kSaversGroup) == 0);
        if (!foldersGiven || !c.setUp(path)) {
            std::printf("skipped: %s is not possible here\n", c.what);
            continue;
        }
        const struct stat before = StatOf(path);
        const std::string copies = home.Path("copies");
        const auto save = [&] { return static_cast<int>(platform::SaveFile(path.c_str(), "new", copies).result); };
        EXPECT_EQ(c.asSaver ? SaveAs(kSaver, kSaversGroup, save) : save(), static_cast<int>(SaveResult::Saved));
        EXPECT_EQ(ReadAll(path), "new");
        EXPECT_EQ(StatOf(path).st_ino == before.st_ino, c.inPlace);
        EXPECT_EQ(StatOf(path).st_mode & 07777, before.st_mode & 07777);
        c.check(path);
        EXPECT_EQ(FolderNames(copies), Names{});
        EXPECT_EQ(FolderNames(dir.Path("")).size(), before.st_nlink);  // no new file left beside it
    }
}

// The kernel keeps a setgid bit only for a member of the file's group and
// drops it on any write by anyone else: the file is replaced all the same,
// its group given (a setgid folder gives it), or rewritten in place, and the
// report tells that the bit is gone. A member keeps it, in place too.
TEST(FileSaveTest, ASetgidBitThatCannotStayIsReported) {
    for (const auto& way : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
        const bool member = way.first, inPlace = way.second;
        SCOPED_TRACE(std::string(member ? "member of the group" : "not a member") + (inPlace ? ", in place" : ""));
        TempDir dir;
        TempDir home("home");
        const std::string path = dir.Write("x.zyn.cfg", "former");
        if (::chown(dir.Path("").c_str(), kSaver, kGroup) != 0 || ::chmod(dir.Path("").c_str(), 02755) != 0 ||
            ::chown(home.Path("").c_str(), kSaver, kGroup) != 0 || ::chown(path.c_str(), kSaver, kGroup) != 0 ||
            ::chmod(path.c_str(), 02664) != 0)
            GTEST_SKIP() << "files cannot be given to another user here";
        const ino_t inode = StatOf(path).st_ino;
        const int saved = SaveAs(kSaver, member ? kGroup : kSaversGroup, [&] {
            platform::SetSaveFaults(inPlace ? kInPlace : platform::SaveFaults{});
            const platform::SaveReport report = platform::SaveFile(path.c_str(), "new", home.Path("copies"));
            return report.result == SaveResult::Saved ? (report.setgidDropped ? 1 : 0) : 2;
        });
        EXPECT_EQ(saved, member ? 0 : 1);
        EXPECT_EQ(ReadAll(path), "new");
        EXPECT_EQ(StatOf(path).st_ino == inode, inPlace);
        EXPECT_EQ(StatOf(path).st_gid, kGroup);
        EXPECT_EQ(StatOf(path).st_mode & 07777, member ? 02664u : 0664u);
        EXPECT_EQ(FolderNames(dir.Path("")), Names{"x.zyn.cfg"});
    }
}

// The copies folder is the user's own and no one else may write it: one
// that is missing is made, one of the user's that others may write is
// narrowed to 0700. The whole way to it is checked: every folder and link on
// it belongs to the user or root, and no folder but a sticky one may be
// written by others; links that pass are followed. Otherwise the file stays
// as it was, and the report names the folder and why ("~" in why is home).
TEST(FileSaveTest, CopiesFolderIsTheUsersOwnAllTheWay) {
    const auto folderAbove = [](mode_t mode, uid_t owner) {
        return [mode, owner](const TempDir& home) {
            fs::create_directory(home.Path("config"));
            return ::chmod(home.Path("config").c_str(), mode) == 0 &&
                   (owner == ::geteuid() || ::chown(home.Path("config").c_str(), owner, kGroup) == 0);
        };
    };
    const struct {
        const char* what;
        std::function<bool(const TempDir& home)> setUp;  // false: not possible here
        const char* copies;                               // in home
        const char* why;                                  // "": saved
    } cases[] = {
        {"missing, with the folder above it", [](const TempDir&) { return true; }, "config/copies", ""},
        {"the user's, open to all",
         [](const TempDir& home) {
             fs::create_directory(home.Path("copies"));
             return ::chmod(home.Path("copies").c_str(), 0777) == 0;
         },
         "copies", ""},
        {"a link of the user's to a folder of the user's",
         [](const TempDir& home) {
             fs::create_directory(home.Path("elsewhere"));
             fs::create_directory_symlink(home.Path("elsewhere"), home.Path("copies"));
             return true;
         },
         "copies", ""},
        {"below a link of the user's, relative",
         [](const TempDir& home) {
             fs::create_directories(home.Path("dotfiles/config"));
             fs::create_directory_symlink("dotfiles/config", home.Path("config"));
             return true;
         },
         "config/copies", ""},
        {"below another user's link",
         [](const TempDir& home) {
             fs::create_directories(home.Path("elsewhere/copies"));
             fs::create_directory_symlink(home.Path("elsewhere"), home.Path("config"));
             return ::lchown(home.Path("config").c_str(), kOwner, kGroup) == 0;
         },
         "config/copies", "the link '~/config' belongs to another user"},
        {"below a folder that others may write", folderAbove(0777, ::geteuid()), "config/copies",
         "'~/config' may be written by others"},
        {"below a folder that its group may write", folderAbove(0770, ::geteuid()), "config/copies",
         "'~/config' may be written by others"},
        {"below a sticky folder that all may write", folderAbove(01777, ::geteuid()), "config/copies", ""},
        {"below another user's folder", folderAbove(0755, kOwner), "config/copies",
         "'~/config' belongs to another user"},
        {"below a file", [](const TempDir& home) { return !home.Write("config", "x").empty(); }, "config/copies",
         "'~/config' is not a folder"},
        {"another user's",
         [](const TempDir& home) {
             fs::create_directory(home.Path("copies"));
             return ::chown(home.Path("copies").c_str(), kOwner, kGroup) == 0;
         },
         "copies", "it belongs to another user"},
        {"a file", [](const TempDir& home) { return !home.Write("copies", "x").empty(); }, "copies",
         "it is not a folder"},
        {"not known", [](const TempDir&) { return true; }, nullptr, "no folder for copies is known"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TempDir home("home");
        if (!c.setUp(home)) {
            std::printf("skipped: %s is not possible here\n", c.what);
            continue;
        }
        const std::string copies = c.copies ? home.Path(c.copies) : std::string();
        const std::string path = dir.Write("x.zyn.cfg", "former");
        const Names homeBefore = TreeNames(home.Path(""));
        const ScopedSaveFaults faults(kInPlace);
        const platform::SaveReport report = platform::SaveFile(path.c_str(), "new", copies);
        if (*c.why == '\0') {
            EXPECT_EQ(report.result, SaveResult::Saved);
            EXPECT_EQ(ReadAll(path), "new");
            EXPECT_EQ(fs::status(copies).permissions(), fs::perms(0700));
            EXPECT_EQ(FolderNames(copies), Names{});
            continue;
        }
        std::string why = c.why;
        if (const size_t at = why.find('~'); at != std::string::npos) why.replace(at, 2, home.Path(""));
        EXPECT_EQ(report.result, SaveResult::NoCopy);
        EXPECT_EQ(report.copy, copies);
        EXPECT_EQ(report.why, why);
        EXPECT_EQ(ReadAll(path), "former");
        EXPECT_EQ(TreeNames(home.Path("")), homeBefore);  // nothing made or left anywhere
    }
}

// The file's lock, which another open of it holds: the save waits a little
// on the platform clock and then leaves the file as it was, or goes on when
// the lock is given up meanwhile.
TEST(FileSaveTest, ASecondSaveWaitsForTheLock) {
    for (const bool givenUp : {false, true}) {
        SCOPED_TRACE(givenUp ? "given up meanwhile" : "held all the while");
        TempDir dir;
        const std::string path = dir.Write("x.zyn.cfg", "former");
        int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        platform::FakeClock clock;
        if (givenUp) {
            clock.onSleepContext = &holder;
            clock.onSleep = [](void* context, std::uint64_t nowMs) {
                int& fd = *static_cast<int*>(context);
                if (nowMs >= 500 && fd >= 0) {
                    ::close(fd);
                    fd = -1;
                }
            };
        }
        const platform::ScopedClock useClock(clock);
        const ScopedSaveFaults faults(kInPlace);
        const platform::SaveReport report = platform::SaveFile(path.c_str(), "new", dir.Path("copies"));
        EXPECT_EQ(report.result, givenUp ? SaveResult::Saved : SaveResult::Locked);
        EXPECT_EQ(ReadAll(path), givenUp ? "new" : "former");
        EXPECT_GE(clock.TotalSleptMs(), givenUp ? 500u : 2000u);
        EXPECT_LT(clock.TotalSleptMs(), givenUp ? 600u : 2100u);
        EXPECT_EQ(FolderNames(dir.Path("copies")), Names{});
        if (holder >= 0) ::close(holder);
    }
}

// From before the former bytes are read until the file is whole, the lock
// is held: a second save meanwhile (another window, a script) does not get
// it and changes nothing, so the file is never torn.
TEST(FileSaveTest, TheLockIsHeldWhileTheFileIsRewritten) {
    TempDir dir;
    const std::string path = dir.Write("x.zyn.cfg", "former");
    platform::FakeClock clock;
    const platform::ScopedClock useClock(clock);
    platform::SaveFaults faults = kInPlace;
    int probes = 0;
    faults.onStep = [&](std::string_view step) {
        if (step != "copied" || probes++ > 0) return;
        const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
        EXPECT_EQ(errno, EWOULDBLOCK);
        ::close(other);
        EXPECT_EQ(platform::SaveFile(path.c_str(), "second", dir.Path("copies")).result, SaveResult::Locked);
        EXPECT_EQ(ReadAll(path), "former");
    };
    const ScopedSaveFaults scoped(faults);
    EXPECT_EQ(platform::SaveFile(path.c_str(), "first", dir.Path("copies")).result, SaveResult::Saved);
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(ReadAll(path), "first");
}

// Only a folder that refuses the new file or its rename, or would keep it
// (append-only, immutable), or a rename that a mount over the name makes
// busy, gets the file rewritten in place (its own inode kept); any other
// failure leaves the former file as it was and tries
// no in-place save, which is not atomic. No descriptor stays open.
TEST(FileSaveTest, OnlyARefusedFolderIsMetInPlace) {
    const struct {
        const char* what;
        platform::SaveFaults faults;
        SaveResult result;
    } cases[] = {
        {"create EACCES", {.createError = EACCES}, SaveResult::Saved},
        {"create EPERM", {.createError = EPERM}, SaveResult::Saved},
        {"create EROFS", {.createError = EROFS}, SaveResult::Saved},
        {"rename EACCES", {.renameError = EACCES}, SaveResult::Saved},
        {"rename EPERM (sticky folder)", {.renameError = EPERM}, SaveResult::Saved},
        {"rename EBUSY (a file mounted over the name)", {.renameError = EBUSY}, SaveResult::Saved},
        {"append-only folder", {.folderFlags = FS_APPEND_FL}, SaveResult::Saved},
        {"immutable folder", {.folderFlags = FS_IMMUTABLE_FL}, SaveResult::Saved},
        {"create ENOSPC", {.createError = ENOSPC}, SaveResult::NotOpened},
        {"create EDQUOT", {.createError = EDQUOT}, SaveResult::NotOpened},
        {"create EMFILE", {.createError = EMFILE}, SaveResult::NotOpened},
        {"create ENFILE", {.createError = ENFILE}, SaveResult::NotOpened},
        {"create EIO", {.createError = EIO}, SaveResult::NotOpened},
        {"create ENAMETOOLONG", {.createError = ENAMETOOLONG}, SaveResult::NotOpened},
        {"rename EIO", {.renameError = EIO}, SaveResult::NotWritten},
        {"write ENOSPC after 2 bytes", {.writeLimit = 2}, SaveResult::NotWritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string copies = dir.Path("copies");
        const std::string path = dir.Write("setup.zyn.cfg", "former");
        const ino_t inode = StatOf(path).st_ino;
        const size_t descriptors = OpenDescriptors();
        {
            const ScopedSaveFaults faults(c.faults);
            EXPECT_EQ(platform::SaveFile(path.c_str(), "new content", copies).result, c.result);
        }
        EXPECT_EQ(OpenDescriptors(), descriptors);
        const bool saved = c.result == SaveResult::Saved;
        EXPECT_EQ(ReadAll(path), saved ? "new content" : "former");
        EXPECT_EQ(StatOf(path).st_ino, inode);
        EXPECT_EQ(FolderNames(copies), Names{});  // the copy of an in-place save is gone
        EXPECT_EQ(FolderNames(dir.Path("")), saved ? (Names{"copies", "setup.zyn.cfg"}) : Names{"setup.zyn.cfg"});
    }

    // A name as long as a name may be still leaves room for the new file's.
    TempDir dir;
    const std::string name(255, 'n');
    const std::string path = dir.Write(name, "former");
    const ino_t inode = StatOf(path).st_ino;
    EXPECT_EQ(platform::SaveFile(path.c_str(), "new content", dir.Path("copies")).result, SaveResult::Saved);
    EXPECT_EQ(ReadAll(path), "new content");
    EXPECT_NE(StatOf(path).st_ino, inode);  // replaced whole, not rewritten in place
    EXPECT_EQ(FolderNames(dir.Path("")), Names{name});
}

// A real append-only folder, where this system lets one be made: a file
// that is there is rewritten in place and a missing one is made under its
// own name, since no new file beside could be renamed or removed again;
// nothing is left behind.
TEST(FileSaveTest, AnAppendOnlyFolderGathersNoNewFiles) {
    TempDir dir;
    TempDir home("home");
    const std::string path = dir.Write("f.zyn.cfg", "former");
    const ino_t inode = StatOf(path).st_ino;
    const int folder = ::open(dir.Path("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    int flags = 0;
    const bool read = ::ioctl(folder, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_APPEND_FL;
    if (!read || ::ioctl(folder, FS_IOC_SETFLAGS, &flags) != 0) {
        ::close(folder);
        GTEST_SKIP() << "no append-only folders here";
    }
    const SaveResult kept = platform::SaveFile(path.c_str(), "new", home.Path("copies")).result;
    const SaveResult made = platform::SaveFile(dir.Path("made.zyn.cfg").c_str(), "made", home.Path("copies")).result;
    const Names names = FolderNames(dir.Path(""));
    flags &= ~FS_APPEND_FL;
    EXPECT_EQ(::ioctl(folder, FS_IOC_SETFLAGS, &flags), 0);
    ::close(folder);

    EXPECT_EQ(kept, SaveResult::Saved);
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(StatOf(path).st_ino, inode);
    EXPECT_EQ(made, SaveResult::Saved);
    EXPECT_EQ(ReadAll(dir.Path("made.zyn.cfg")), "made");
    EXPECT_EQ(names, (Names{"f.zyn.cfg", "made.zyn.cfg"}));
    EXPECT_EQ(FolderNames(home.Path("copies")), Names{});
}

// A path that opens is saved, also one so long that the new file's path
// beside it would be longer than PATH_MAX: all is done relative to the
// folder.
TEST(FileSaveTest, AnyPathThatOpensIsSaved) {
    TempDir top;
    std::string folder = top.Path("");
    folder.pop_back();  // its '/'
    // Folders down to where a name of 100 to 200 bytes fills the path.
    for (size_t left = PATH_MAX - 2 - folder.size(); left > 200; left = PATH_MAX - 2 - folder.size())
        folder += '/' + std::string(std::min<size_t>(250, left - 101), 'd');
    fs::create_directories(folder);
    const std::string path = folder + '/' + std::string(PATH_MAX - 2 - folder.size(), 'f');
    ASSERT_EQ(path.size(), static_cast<size_t>(PATH_MAX - 1));
    for (const char* content : {"made", "replaced"}) {
        SCOPED_TRACE(content);
        EXPECT_EQ(platform::SaveFile(path.c_str(), content, top.Path("copies")).result, SaveResult::Saved);
        EXPECT_EQ(ReadAll(path), content);
        EXPECT_EQ(FolderNames(folder).size(), 1u);
    }
}

// In place, the former bytes are kept in a copy before the first one is
// overwritten. In every order of failures the file holds them, or the copy
// does and its path is reported; a copy is never written over.
TEST(FileSaveTest, InPlaceFailuresNeverLoseTheFormerBytes) {
    platform::FakeClock clock;  // one time for every copy: their names differ all the same
    const platform::ScopedClock useClock(clock);
    const std::string former = "the former bytes of the file\n";
    const struct {
        const char* what;
        bool copyFails;
        long long writeLimit;
        bool writeBackFails;
        SaveResult result;
        int syncError = 0;
    } cases[] = {
        {"saved", false, -1, false, SaveResult::Saved},
        {"copy fails", true, -1, false, SaveResult::NoCopy},
        {"write fails, write-back works", false, 3, false, SaveResult::NotWritten},
        {"written and cut, then fails, write-back works", false, -1, false, SaveResult::NotWritten, EIO},
        {"write fails, write-back fails", false, 3, true, SaveResult::Damaged},
        {"copy fails, write would fail for good", true, 3, true, SaveResult::NoCopy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        TempDir home("home");
        const std::string copies = home.Path("config/copies");  // made with the folder above it
        if (c.copyFails) home.Write("config", "a file where the folder would be");
        const std::string path = dir.Write("setup.zyn.cfg", former);
        const ScopedSaveFaults faults({.createError = EACCES, .writeLimit = c.writeLimit,
                                       .writeBackFails = c.writeBackFails, .syncError = c.syncError});
        const platform::SaveReport report = platform::SaveFile(path.c_str(), "new content", copies);
        EXPECT_EQ(report.result, c.result);
        EXPECT_EQ(FolderNames(dir.Path("")), Names{"setup.zyn.cfg"});
        if (c.result != SaveResult::Damaged) {
            EXPECT_EQ(ReadAll(path), c.result == SaveResult::Saved ? "new content" : former);
            EXPECT_EQ(report.copy, c.copyFails ? copies : "");
            EXPECT_EQ(FolderNames(copies), Names{});
            continue;
        }
        ASSERT_EQ(fs::path(report.copy).parent_path().string(), copies);
        EXPECT_EQ(fs::path(report.copy).filename().string().rfind("setup.zyn.cfg.", 0), 0u) << report.copy;
        EXPECT_EQ(ReadAll(report.copy), former);
        EXPECT_EQ(StatOf(report.copy).st_mode & 07777, 0600u);

        // Failing for good once more: a second copy, of what the file holds now.
        const std::string damaged = ReadAll(path);
        const platform::SaveReport again = platform::SaveFile(path.c_str(), "new content", copies);
        EXPECT_EQ(again.result, SaveResult::Damaged);
        EXPECT_NE(again.copy, report.copy);
        EXPECT_EQ(ReadAll(again.copy), damaged);
        EXPECT_EQ(ReadAll(report.copy), former);
        EXPECT_EQ(FolderNames(copies).size(), 2u);
    }
}

// Writes bytes at offset into the file at path, made when missing.
void WriteAt(const std::string& path, const std::string& bytes, off_t offset) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::string ReadAt(const std::string& path, size_t length, off_t offset) {
    std::string bytes(length, '\0');
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd < 0 ? -1 : ::pread(fd, bytes.data(), length, offset);
    if (fd >= 0) ::close(fd);
    bytes.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return bytes;
}

// In place, the copy of a sparse file holds only its data and is sparse too:
// a 1 GB file with a few bytes takes a few blocks. What a failed write
// changed goes back from it, its holes punched again, so the file ends with
// its former bytes, length and blocks, also after it was cut.
TEST(FileSaveTest, ASparseFileIsCopiedAndPutBackSparse) {
    constexpr off_t kSize = off_t{1} << 30, kMiddle = off_t{1} << 20;
    const struct {
        const char* what;
        platform::SaveFaults faults;
        SaveResult result;
    } cases[] = {
        {"saved", kInPlace, SaveResult::Saved},
        {"write fails over a hole", {.createError = EACCES, .writeLimit = 3}, SaveResult::NotWritten},
        {"written and cut, then fails", {.createError = EACCES, .syncError = EIO}, SaveResult::NotWritten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.Path("sparse.zyn.cfg");
        const std::string copies = dir.Path("copies");
        WriteAt(path, "middle", kMiddle);  // a hole before it, where the new content goes
        WriteAt(path, "tail", kSize - 4);
        const struct stat before = StatOf(path);
        if (before.st_blocks * 512 > (off_t{1} << 20)) GTEST_SKIP() << "no sparse files here";
        struct stat copy{};
        platform::SaveFaults faults = c.faults;
        faults.onStep = [&](std::string_view step) {
            const Names kept = FolderNames(copies);
            if (step == "copied" && kept.size() == 1) copy = StatOf(copies + "/" + kept[0]);
        };
        {
            const ScopedSaveFaults scoped(faults);
            EXPECT_EQ(platform::SaveFile(path.c_str(), "new content", copies).result, c.result);
        }
        EXPECT_EQ(copy.st_size, kSize);
        EXPECT_LE(copy.st_blocks, before.st_blocks);
        if (c.result == SaveResult::Saved) {
            EXPECT_EQ(ReadAll(path), "new content");
        } else {
            EXPECT_EQ(StatOf(path).st_size, kSize);
            EXPECT_EQ(StatOf(path).st_blocks, before.st_blocks);
            EXPECT_EQ(ReadAt(path, 16, 0), std::string(16, '\0'));
            EXPECT_EQ(ReadAt(path, 6, kMiddle), "middle");
            EXPECT_EQ(ReadAt(path, 8, kSize - 8), std::string(4, '\0') + "tail");
        }
        EXPECT_EQ(FolderNames(copies), Names{});
    }
}

// A file with more data than a copy may take (64 MB) is not read, and not
// rewritten in place: it stays as it was, and the report says why.
TEST(FileSaveTest, AFileWithTooMuchDataForACopyIsLeftAsItWas) {
    TempDir dir;
    const std::string path = dir.Path("large.zyn.cfg");
    const std::string piece(1 << 20, 'x');
    for (off_t at = 0; at <= (off_t{64} << 20); at += static_cast<off_t>(piece.size())) WriteAt(path, piece, at);
    const ScopedSaveFaults faults(kInPlace);
    const platform::SaveReport report = platform::SaveFile(path.c_str(), "new", dir.Path("copies"));
    EXPECT_EQ(report.result, SaveResult::NoCopy);
    EXPECT_EQ(report.copy, dir.Path("copies"));
    EXPECT_EQ(report.why, "it has more than 64 MB of data");
    EXPECT_EQ(StatOf(path).st_size, (off_t{65} << 20));
    EXPECT_EQ(ReadAt(path, 3, 0), "xxx");
    EXPECT_EQ(FolderNames(dir.Path("")), Names{"large.zyn.cfg"});
}

}  // namespace
