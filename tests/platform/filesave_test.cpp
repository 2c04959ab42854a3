// Saving a file: links followed as the kernel follows them in protected
// folders, a new file that no one reads before it is whole, the rewrite in
// place where a new file would lose something or the folder refuses it, with
// a copy of the former bytes in a folder of the user's own and one save at a
// time, and nothing left behind by a failure.
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sys/file.h>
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

// Runs save in a child process as user uid of group gid with no further
// group: its result, or -1 when the child cannot become that user.
int SaveAs(uid_t uid, gid_t gid, const std::function<SaveResult()>& save) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0)
            ::_exit(99);
        ::_exit(static_cast<int>(save()));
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

// A name swapped between the look at the file and its opening (a link to
// the user's other file, or another file) is left alone, and nothing is
// written: on both ways of saving.
TEST(FileSaveTest, ASwappedNameIsLeftAlone) {
    for (const bool inPlace : {false, true}) {
        for (const bool swapInLink : {true, false}) {
            SCOPED_TRACE(std::string(inPlace ? "in place, " : "replaced, ") + (swapInLink ? "link" : "other file"));
            TempDir dir;
            TempDir own("own");
            const std::string unrelated = own.Write("unrelated", "the user's other file");
            const std::string path = dir.Write("x.zyn.cfg", "former");
            const std::string swapIn = dir.Path("swap");
            if (swapInLink) {
                fs::create_symlink(unrelated, swapIn);
            } else {
                dir.Write("swap", "another file");
            }
            platform::SaveFaults faults = inPlace ? kInPlace : platform::SaveFaults{};
            faults.onStep = [&](std::string_view step) {
                if (step == "examined") fs::rename(swapIn, path);
            };
            const ScopedSaveFaults scoped(faults);
            EXPECT_EQ(platform::SaveFile(path.c_str(), "new", own.Path("copies")).result, SaveResult::NotOpened);
            EXPECT_EQ(ReadAll(unrelated), "the user's other file");
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(path)), swapInLink);
            if (!swapInLink) {
                EXPECT_EQ(ReadAll(path), "another file");
            }
            EXPECT_EQ(FolderNames(dir.Path("")), Names{"x.zyn.cfg"});
            EXPECT_EQ(FolderNames(own.Path("")), Names{"unrelated"});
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

// An access ACL that grants user named read and write.
std::string AccessAcl(uid_t named) {
    return AclBytes({{0x01, 6, ~0u}, {0x02, 6, named}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}});
}

// The new file beside shows no one but its owner anything until it is
// whole; then it takes the former file's mode. A file that did not exist
// has from the start the mode that open() gives: the umask's, or in a
// folder with a default ACL, the ACL's.
TEST(FileSaveTest, NewFileIsPrivateUntilWhole) {
    const std::string defaultAcl = AclBytes({{0x01, 6, ~0u}, {0x04, 4, ~0u}, {0x20, 0, ~0u}});
    const struct {
        const char* what;
        mode_t existing;  // 0: no file yet
        mode_t umask;
        mode_t mode;
        bool inheritsAcl = false;
    } cases[] = {
        {"existing 0640", 0640, 022, 0640},
        {"existing 0604", 0604, 077, 0604},
        {"new, umask 022", 0, 022, 0644},
        {"new, umask 002", 0, 002, 0664},
        {"new, umask 077", 0, 077, 0600},
        {"new, default ACL u=rw g=r o=-", 0, 022, 0640, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.Path("x.zyn.cfg");
        if (c.inheritsAcl &&
            ::setxattr(dir.Path("").c_str(), "system.posix_acl_default", defaultAcl.data(), defaultAcl.size(), 0) != 0) {
            GTEST_SKIP() << "no ACLs on this file system";
        }
        if (c.existing) {
            dir.Write("x.zyn.cfg", "former");
            ASSERT_EQ(::chmod(path.c_str(), c.existing), 0);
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
        EXPECT_EQ(FolderNames(dir.Path("")), Names{"x.zyn.cfg"});
    }
}

std::string Attribute(const std::string& path, const char* name) {
    std::string value(256, '\0');
    const ssize_t n = ::getxattr(path.c_str(), name, value.data(), value.size());
    value.resize(n < 0 ? 0 : static_cast<size_t>(n));
    return value;
}

// Users and groups that a test gives files to or saves as.
constexpr uid_t kOwner = 4101, kSaver = 4103;
constexpr gid_t kGroup = 4102, kSaversGroup = 4104;

// Where a new file in its place would lose something (a second name, an
// ACL, user attributes, an owner or a group that the saver cannot give), the
// file is rewritten in place and keeps it; a file that loses nothing, or
// only has a security label, is replaced. Owner and group are given by a
// saver of another uid.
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
        ASSERT_EQ(::chmod(dir.Path("").c_str(), 0777), 0);
        ASSERT_EQ(::chmod(home.Path("").c_str(), 0777), 0);
        const std::string path = dir.Write("x.zyn.cfg", "former");
        ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
        if (!c.setUp(path)) {
            std::printf("skipped: %s is not possible here\n", c.what);
            continue;
        }
        const struct stat before = StatOf(path);
        const std::string copies = home.Path("copies");
        const auto save = [&] { return platform::SaveFile(path.c_str(), "new", copies).result; };
        EXPECT_EQ(c.asSaver ? SaveAs(kSaver, kSaversGroup, save) : static_cast<int>(save()),
                  static_cast<int>(SaveResult::Saved));
        EXPECT_EQ(ReadAll(path), "new");
        EXPECT_EQ(StatOf(path).st_ino == before.st_ino, c.inPlace);
        EXPECT_EQ(StatOf(path).st_mode & 07777, before.st_mode & 07777);
        c.check(path);
        EXPECT_EQ(FolderNames(copies), Names{});
        EXPECT_EQ(FolderNames(dir.Path("")).size(), before.st_nlink);  // no new file left beside it
    }
}

// The copies folder is the user's own and no one else may write it: one
// that is missing is made, one of the user's that others may write is
// narrowed to 0700. A link on its way, another user's folder or a file is
// refused, and the file stays as it was; the report names the folder.
TEST(FileSaveTest, CopiesFolderIsTheUsersOwn) {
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
        {"a link to a folder of the user's",
         [](const TempDir& home) {
             fs::create_directory(home.Path("elsewhere"));
             fs::create_directory_symlink(home.Path("elsewhere"), home.Path("copies"));
             return true;
         },
         "copies", "a link is on its path"},
        {"below a link",
         [](const TempDir& home) {
             fs::create_directories(home.Path("elsewhere/copies"));
             fs::create_directory_symlink(home.Path("elsewhere"), home.Path("config"));
             return true;
         },
         "config/copies", "a link is on its path"},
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
            EXPECT_EQ(StatOf(copies).st_mode & 07777, 0700u);
            EXPECT_EQ(FolderNames(copies), Names{});
            continue;
        }
        EXPECT_EQ(report.result, SaveResult::NoCopy);
        EXPECT_EQ(report.copy, copies);
        EXPECT_EQ(report.why, c.why);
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

// Only a folder that refuses the new file or its rename, or a rename that a
// mount over the name makes busy, gets the file rewritten in place (its own
// inode kept); any other failure leaves the former file as it was and tries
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
    } cases[] = {
        {"saved", false, -1, false, SaveResult::Saved},
        {"copy fails", true, -1, false, SaveResult::NoCopy},
        {"write fails, write-back works", false, 3, false, SaveResult::NotWritten},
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
                                       .writeBackFails = c.writeBackFails});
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

}  // namespace
