// Saving a file: links followed to the file they name, a shared file's group
// kept, the in-place rewrite only where the folder refuses the new file or
// its rename, and a copy of the former bytes until the file is whole again.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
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
    ::stat(path.c_str(), &info);
    return info;
}

// What stands at the path when the rewrite opens it (a FIFO swapped in after
// a check, say) is looked at on the open file, which a FIFO without a reader
// cannot hold up.
TEST(FileSaveTest, RewriteOpensOnlyARegularFile) {
    TempDir dir;
    const std::string copies = dir.Path("copies");
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(dir.Path("folder"));
    for (const std::string& path : {fifo, dir.Path("folder"), dir.Path("missing")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(platform::RewriteFile(path.c_str(), "new", copies).result, SaveResult::NotOpened);
    }
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_EQ(FolderNames(dir.Path("")), (Names{"fifo", "folder"}));
}

TEST(FileSaveTest, RewriteGrowsAndShrinksTheFile) {
    TempDir dir;
    const std::string path = dir.Write("file", "0123456789");
    const std::string copies = dir.Path("copies");
    EXPECT_EQ(platform::RewriteFile(path.c_str(), "abc", copies).result, SaveResult::Saved);
    EXPECT_EQ(ReadAll(path), "abc");
    EXPECT_EQ(platform::RewriteFile(path.c_str(), "a longer text than before", copies).result, SaveResult::Saved);
    EXPECT_EQ(ReadAll(path), "a longer text than before");
}

// A link to a file not made yet, also one relative to its own folder and a
// chain of them, leads to that file, which is made; the links stay. A loop
// or a link into a missing folder saves nothing.
TEST(FileSaveTest, LinksLeadToTheFileTheyName) {
    TempDir dir;
    const std::string copies = dir.Path("copies");
    fs::create_directory(dir.Path("sub"));
    const std::vector<std::pair<std::string, std::string>> links = {
        {"link.zyn.cfg", "real.zyn.cfg"},     {"sub/up.zyn.cfg", "../fromsub.zyn.cfg"},
        {"chain.zyn.cfg", "sub/next.zyn.cfg"}, {"sub/next.zyn.cfg", "../end.zyn.cfg"},
        {"absolute.zyn.cfg", dir.Path("abs.zyn.cfg")}, {"loop.zyn.cfg", "loop.zyn.cfg"},
        {"lost.zyn.cfg", "nofolder/lost.zyn.cfg"},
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
    EXPECT_EQ(FolderNames(dir.Path("")), (Names{"abs.zyn.cfg", "absolute.zyn.cfg", "chain.zyn.cfg", "end.zyn.cfg",
                                                "fromsub.zyn.cfg", "link.zyn.cfg", "loop.zyn.cfg", "lost.zyn.cfg",
                                                "real.zyn.cfg", "sub"}));
}

// Saves path as user uid of group gid, with shared as its one further group,
// in a child process: the result, or -1 when the child cannot become him.
int SaveAsUser(uid_t uid, gid_t gid, gid_t shared, const std::string& path, const std::string& copies) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(1, &shared) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(99);
        ::_exit(static_cast<int>(platform::SaveFile(path.c_str(), "new", copies).result));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status) == 99 ? -1 : WEXITSTATUS(status);
}

// A group of the running user other than his own, or 0.
gid_t FurtherGroup() {
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups.resize(static_cast<size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    for (const gid_t group : groups) {
        if (group != ::getegid() && group != 0) return group;
    }
    return 0;
}

// Another owner's file, group G, mode 0664, saved by a member of G keeps its
// group and mode: replaced beside it where the folder allows, rewritten in
// place in a sticky folder, which lets only the owner replace it. Root saves
// as such a member; another user shares a further group of his own with
// himself, and cannot show the sticky folder.
TEST(FileSaveTest, SharedFileKeepsItsGroup) {
    const bool root = ::geteuid() == 0;
    const gid_t further = root ? 0 : FurtherGroup();
    if (!root && further == 0) GTEST_SKIP() << "the user has no further group to share a file with";
    constexpr uid_t kOwner = 4101, kSaver = 4103;
    constexpr gid_t kShared = 4102, kSaversOwn = 4104;
    const gid_t group = root ? kShared : further;
    for (const bool sticky : {false, true}) {
        SCOPED_TRACE(sticky ? "sticky folder" : "shared folder");
        if (sticky && !root) continue;
        TempDir dir;
        TempDir home("home");
        const std::string path = dir.Write("shared.zyn.cfg", "old");
        ASSERT_EQ(::chmod(dir.Path("").c_str(), sticky ? 01777 : 0777), 0);
        ASSERT_EQ(::chmod(home.Path("").c_str(), 0777), 0);
        if (::chown(path.c_str(), root ? kOwner : static_cast<uid_t>(-1), group) != 0)
            GTEST_SKIP() << "files cannot be given to another owner or group here";
        ASSERT_EQ(::chmod(path.c_str(), 0664), 0);

        const std::string copies = home.Path("copies");
        const int result = root ? SaveAsUser(kSaver, kSaversOwn, kShared, path, copies)
                                : static_cast<int>(platform::SaveFile(path.c_str(), "new", copies).result);
        if (result < 0) GTEST_SKIP() << "cannot save as another user here";
        EXPECT_EQ(result, static_cast<int>(SaveResult::Saved));
        EXPECT_EQ(ReadAll(path), "new");
        const struct stat info = StatOf(path);
        EXPECT_EQ(info.st_gid, group);
        EXPECT_EQ(info.st_mode & 07777, 0664u);
        if (root) {
            EXPECT_EQ(info.st_uid, sticky ? kOwner : kSaver);  // replaced beside it, or rewritten in place
        }
        EXPECT_EQ(FolderNames(dir.Path("")), Names{"shared.zyn.cfg"});
        EXPECT_EQ(FolderNames(copies), Names{});
    }
}

// Only a folder that refuses the new file or its rename gets the file
// rewritten in place (its own inode kept); any other failure leaves the
// former file as it was and tries no in-place save, which is not atomic.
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
        {
            const ScopedSaveFaults faults(c.faults);
            EXPECT_EQ(platform::SaveFile(path.c_str(), "new content", copies).result, c.result);
        }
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
        {"copy fails", true, -1, false, SaveResult::NotWritten},
        {"write fails, write-back works", false, 3, false, SaveResult::NotWritten},
        {"write fails, write-back fails", false, 3, true, SaveResult::Damaged},
        {"copy fails, write would fail for good", true, 3, true, SaveResult::NotWritten},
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
            EXPECT_EQ(report.copy, "");
            EXPECT_EQ(FolderNames(copies), Names{});
            if (!c.copyFails) {
                EXPECT_EQ(StatOf(copies).st_mode & 07777, 0700u);
            }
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
