// Exporting setup files: the exact layout, a full round trip through a file,
// and the writer's failures, which leave a replaced file whole.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/SetupFile.h"
#include "app/core/SetupPages.h"
#include "objlib/ConfigImage.h"
#include "objlib/PositionText.h"
#include "objlib/Utf8Cut.h"
#include "platform/Clock.h"
#include "platform/FileSave.h"
#include "reader/ConfigMemory.h"
#include "tests/reader/LogCapture.h"
#include "tests/support/Bounded.h"
#include "tests/support/ReadAll.h"
#include "tests/support/SaveFaults.h"
#include "tests/support/TempDir.h"
#include "tests/support/Thrown.h"

namespace {

// The protocol lines that name path after head: "<head> '<path>'" and
// ": <reason>" on one line where it fits, else head, the path on lines of
// at most 199 bytes, cut between characters, and so "because <reason>".
std::vector<std::string> NamingPath(const std::string& head, const std::string& path, const std::string& reason = "") {
    const std::string line = head + " '" + path + "'" + (reason.empty() ? "" : ": " + reason);
    if (line.size() <= 199) return {line + "\n"};
    std::vector<std::string> lines = {head + "\n"};
    const auto add = [&lines](std::string_view rest) {
        while (!rest.empty()) {
            const size_t n = Utf8PrefixLength(rest, 199);
            lines.push_back(std::string(rest.substr(0, n)) + "\n");
            rest.remove_prefix(n);
        }
    };
    add(path);
    if (!reason.empty()) add("because " + reason);
    return lines;
}

// The line "File '<path><reason>", the path giving way from its front so
// that the reason stays whole.
std::string NamingFile(const std::string& path, const char* reason) {
    char text[200];
    FormatWithFile(text, sizeof text, "File '", path.c_str(), reason);
    return std::string(text) + "\n";
}

// What the protocol shows of an export to path that logged messages after
// its first line, each cut as the protocol cuts it.
std::string Exported(const std::string& path, std::vector<std::string> messages) {
    messages.insert(messages.begin(), "\nExporting setup to '" + path + "'\n");
    return AsLogged(messages);
}

// The settings folder, and with it the folder for copies, lies in a
// temporary config home.
class SetupExportTest : public ::testing::Test {
protected:
    SetupExportTest() {
        std::memset(ConfigImage, 0, sizeof ConfigImage);
        SecretCount = 0;
        SetConfigWord(kCfgFirmwareVersion, 0x0430);
        ::setenv("XDG_CONFIG_HOME", config.Path("").c_str(), 1);
    }
    ~SetupExportTest() override {
        std::memset(ConfigImage, 0, sizeof ConfigImage);
        SecretCount = 0;
        ::unsetenv("XDG_CONFIG_HOME");
    }

    const TempDir config{"config"};
    const std::string copies = config.Path("ZYNConfig/copies");
};

TEST_F(SetupExportTest, LayoutWithFiveKeysAndNoSecrets) {
    const unsigned char keys[] = {65, 0, 4, 66, 2, 5, 97, 0, 4, 49, 0, 30, 13, 0, 40};
    ConfigImage[kCfgKeyCount] = 5;
    std::memcpy(ConfigImage + kCfgKeyCodes, keys, sizeof keys);
    for (int i = 0; i < kCfgScriptSize; ++i) ConfigImage[kCfgScript + i] = static_cast<unsigned char>(i < 16 ? i : 255);
    ConfigImage[kCfgSecretBytes] = 77;  // not in use: SecretCount is 0

    TPageValues pages;
    pages.mode = 1;
    pages.appendLF = 1;
    pages.useDefault = 0;
    pages.baudIndex = 4;
    pages.parityIndex = 2;
    pages.greenIndex = 2;
    pages.redIndex = 0;
    pages.volumeIndex = 3;
    pages.beepIndex = 0;
    pages.rateIndex = 3;
    pages.sendAltCodes = 0;

    std::string script = "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n";
    for (int line = 1; line < 37; ++line) {
        for (int i = 0; i < 16; ++i) script += i < 15 ? "255 " : "255\n";
    }
    script += "255 255 255 255\n";
    EXPECT_EQ(SetupFileText(pages),
              "DODUZAVIZERAZ\n"
              "OperationMode=1\n"
              "SendALTCodes=0\n"
              "V24AppendLF=1\n"
              "V24Baudrate=19200\n"
              "V24Parity=ODD\n"
              "StartupLEDGreen=BLINK\n"
              "StartupLEDRed=OFF\n"
              "StartupVolume=3\n"
              "StartupBeep=NONE\n"
              "KeyRate=50\n"
              "KeyCodes=\n"
              "65 0 4; 66 2 5; 97 0 4; 49 0 30;\n"
              "13 0 40;\n"
              "Script=\n" +
                  script + "Secrets=\n");

    // Default serial settings: no parity line; no selection is read as CollectSetup reads it.
    pages.useDefault = 1;
    pages.mode = -1;
    pages.rateIndex = -1;
    pages.beepIndex = 2;
    const std::string text = SetupFileText(pages);
    EXPECT_NE(text.find("OperationMode=0\nSendALTCodes=0\nV24AppendLF=1\nV24Baudrate=0\nStartupLEDGreen=BLINK\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("StartupBeep=HIGH\nKeyRate=1000\n"), std::string::npos) << text;
}

// 48 keys, a full script and 62 secrets through a file and back: the same
// setup, and the same file again.
TEST_F(SetupExportTest, RoundTripOfAFullSetup) {
    ConfigImage[kCfgV24Byte] = 0x25;
    ConfigImage[kCfgSoundByte] = 0x1C;  // beep 3, volume 4
    ConfigImage[kCfgModeByte] = 0xE6;
    SetConfigWord(kCfgKeyRate, 200);
    ConfigImage[kCfgKeyCount] = 48;
    for (int i = 0; i < 3 * 48; ++i) ConfigImage[kCfgKeyCodes + i] = static_cast<unsigned char>(i * 37 + 1);
    for (int i = 0; i < kCfgScriptSize; ++i) ConfigImage[kCfgScript + i] = static_cast<unsigned char>(i * 91 + 7);
    for (int i = 0; i < kCfgMaxSecrets; ++i) ConfigImage[kCfgSecretBytes + i] = static_cast<unsigned char>(255 - i);
    SecretCount = 62;
    unsigned char saved[kConfigSize];
    std::memcpy(saved, ConfigImage, kConfigSize);

    TempDir dir;
    const std::string path = dir.Path("full.zyn.cfg");
    TPageValues pages;
    ApplySetup(pages);
    {
        LogCapture log(ProtocolLog);
        ExportSetup(path.c_str(), pages);
        EXPECT_EQ(log.Text(), Exported(path, {"Ready.\n"}));
    }

    std::memset(ConfigImage + kCfgSecretArea, 0, kCfgSetupEnd - kCfgSecretArea);
    SecretCount = 0;
    ASSERT_EQ(Thrown([&] { ImportSetupFile(path.c_str()); }), "(nothing thrown)");
    EXPECT_EQ(std::memcmp(ConfigImage + kCfgSecretBytes, saved + kCfgSecretBytes, kCfgMaxSecrets), 0);
    EXPECT_EQ(std::memcmp(ConfigImage + kCfgV24Byte, saved + kCfgV24Byte, kCfgSetupEnd - kCfgV24Byte), 0);
    EXPECT_EQ(SecretCount, 62);

    TPageValues again;
    ApplySetup(again);
    EXPECT_EQ(SetupFileText(again), ReadAll(path));
}

TEST_F(SetupExportTest, FileThatCannotBeOpened) {
    TempDir dir;
    const std::string path = dir.Write("plain", "x") + "/out.zyn.cfg";  // its folder is a regular file
    LogCapture log(ProtocolLog);
    ExportSetup(path.c_str(), TPageValues{});
    EXPECT_EQ(log.Text(), Exported(path, {"Unable to open file '" + path + "'\n"}));
}

// Only a regular file is ever replaced, and nothing else is opened: a FIFO
// without a reader would block. A link leads to what it names.
TEST_F(SetupExportTest, NeverReplacesWhatIsNotARegularFile) {
    TempDir dir;
    const std::string fifo = dir.Path("fifo.zyn.cfg");
    const std::string folder = dir.Path("folder.zyn.cfg");
    const std::string link = dir.Path("link.zyn.cfg");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_directory(folder);
    std::filesystem::create_symlink(fifo, link);
    for (const std::string& path : {fifo, folder, link}) {
        SCOPED_TRACE(path);
        LogCapture log(ProtocolLog);
        ExportSetup(path.c_str(), TPageValues{});
        EXPECT_EQ(log.Text(), Exported(path, {"Unable to open file '" + path + "'\n"}));
    }
    EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(fifo)));
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::symlink_status(folder)));
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path("")), std::filesystem::directory_iterator{}), 3);
}


// Makes new files fail as in a folder without write permission, which root
// would not see.
platform::SaveFaults RefuseNewFiles(bool on) { return {.createError = on ? EACCES : 0}; }

// Exports pages to path while files may grow to at most limit bytes, with
// SIGXFSZ ignored as the program ignores it: a write beyond fails as on a
// full disk.
void ExportWithSizeLimit(const std::string& path, rlim_t limit) {
    rlimit former{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &former), 0);
    const rlimit small{limit, former.rlim_max};
    struct sigaction previous{};
    ::sigaction(SIGXFSZ, nullptr, &previous);
    platform::IgnoreFileSizeSignal();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    ExportSetup(path.c_str(), TPageValues{});
    ::setrlimit(RLIMIT_FSIZE, &former);
    ::sigaction(SIGXFSZ, &previous, nullptr);
}

// In a folder that takes no new file, an existing file is written in place;
// a new one cannot be made there. Such a folder is made by its mode for
// other users and through the fault seam for everyone, root included.
TEST_F(SetupExportTest, FolderThatTakesNoNewFile) {
    for (const bool byMode : {true, false}) {
        SCOPED_TRACE(byMode ? "folder mode 0555" : "new files refused");
        if (byMode && ::geteuid() == 0) continue;  // root may write into any folder
        TempDir dir;
        const std::string path = dir.Write("setup.zyn.cfg", "DODUZAVIZERAZ\nKeyRate=20\n");
        const std::string fresh = dir.Path("new.zyn.cfg");
        if (byMode) {
            ASSERT_EQ(::chmod(dir.Path("").c_str(), 0555), 0);
        }
        LogCapture log(ProtocolLog);
        {
            const ScopedSaveFaults refuse(RefuseNewFiles(!byMode));
            ExportSetup(path.c_str(), TPageValues{});
            ExportSetup(fresh.c_str(), TPageValues{});
        }
        ::chmod(dir.Path("").c_str(), 0755);

        EXPECT_EQ(log.Text(), AsLogged({"\nExporting setup to '" + path + "'\n", "Ready.\n",
                                        "\nExporting setup to '" + fresh + "'\n", "Unable to open file '" + fresh + "'\n"}));
        EXPECT_EQ(ReadAll(path), SetupFileText(TPageValues{}));
        EXPECT_FALSE(std::filesystem::exists(fresh));
        // The copy that the in-place save kept meanwhile is gone.
        EXPECT_TRUE(std::filesystem::is_directory(copies));
        EXPECT_EQ(FolderNames(copies), std::vector<std::string>{});
    }
}

// A write that fails half-way leaves the file it was to replace as it was,
// byte for byte: beside a new file, and in place where no new file can be
// made (a folder of mode 0555 for other users, the fault seam for everyone).
TEST_F(SetupExportTest, FailedWriteKeepsTheFormerFile) {
    enum Folder { kTakesNewFiles, kRefusesNewFiles, kMode0555 };
    for (const Folder folder : {kTakesNewFiles, kRefusesNewFiles, kMode0555}) {
        SCOPED_TRACE(folder);
        if (folder == kMode0555 && ::geteuid() == 0) continue;  // root may write into any folder
        TempDir dir;
        const std::string old = "DODUZAVIZERAZ\nKeyRate=20\n// the former file\n";
        const std::string path = dir.Write("setup.zyn.cfg", old);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        LogCapture log(ProtocolLog);
        if (folder == kMode0555) {
            ASSERT_EQ(::chmod(dir.Path("").c_str(), 0555), 0);
        }
        {
            const ScopedSaveFaults refuse(RefuseNewFiles(folder == kRefusesNewFiles));
            ExportWithSizeLimit(path, 107);
        }
        ::chmod(dir.Path("").c_str(), 0755);
        EXPECT_EQ(log.Text(), Exported(path, {"Unable to write file '" + path + "'\n"}));
        EXPECT_EQ(ReadAll(path), old);
        EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0640));
        EXPECT_EQ(FolderNames(dir.Path("")), std::vector<std::string>{"setup.zyn.cfg"});  // no new file left behind
        EXPECT_EQ(FolderNames(copies), std::vector<std::string>{});
    }
}

// An in-place write that fails, and whose former bytes cannot be put back
// either: the protocol says that the file is damaged and names the copy,
// beside the settings, that holds them.
TEST_F(SetupExportTest, WriteThatFailsForGoodNamesTheCopy) {
    TempDir dir;
    const std::string old = "DODUZAVIZERAZ\nKeyRate=20\n// the former file\n";
    const std::string path = dir.Write("setup.zyn.cfg", old);
    LogCapture log(ProtocolLog);
    {
        const ScopedSaveFaults faults({.createError = EACCES, .writeLimit = 20, .writeBackFails = true});
        ExportSetup(path.c_str(), TPageValues{});
    }
    const std::vector<std::string> kept = FolderNames(copies);
    ASSERT_EQ(kept.size(), 1u);
    const std::string copy = copies + "/" + kept[0];
    std::vector<std::string> told = {"Unable to write file '" + path + "'\n", NamingFile(path, "' is damaged")};
    for (const std::string& line : NamingPath("Its former content is kept in", copy)) told.push_back(line);
    EXPECT_EQ(log.Text(), Exported(path, told));
    EXPECT_EQ(ReadAll(copy), old);
}

// An in-place save that cannot start changes nothing and says why: no copy
// of the former content can be kept (the copies folder is another user's,
// a folder above it may be written by others, no folder for copies is known
// at all), or another save holds the file's lock all the while.
TEST_F(SetupExportTest, InPlaceSaveThatCannotStartSaysWhy) {
    const std::string old = "DODUZAVIZERAZ\nKeyRate=20\n";
    const std::string zynConfig = config.Path("ZYNConfig");
    enum Why { kLocked, kOthersCopies, kWritableAbove, kNoFolder };
    for (const Why why : {kLocked, kOthersCopies, kWritableAbove, kNoFolder}) {
        SCOPED_TRACE(why);
        TempDir dir;
        const std::string path = dir.Write("setup.zyn.cfg", old);
        std::filesystem::remove_all(copies);
        std::filesystem::create_directories(copies);
        if (why == kOthersCopies && ::chown(copies.c_str(), 4101, 4102) != 0) continue;  // not root
        if (why == kWritableAbove) {
            ASSERT_EQ(::chmod(zynConfig.c_str(), 0777), 0);
        }
        const char* home = std::getenv("HOME");
        const std::string savedHome = home ? home : "";
        if (why == kNoFolder) {
            ::unsetenv("XDG_CONFIG_HOME");
            ::unsetenv("HOME");
        }
        const int holder = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (why == kLocked) {
            ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        }
        platform::FakeClock clock;
        const platform::ScopedClock useClock(clock);
        LogCapture log(ProtocolLog);
        {
            const ScopedSaveFaults refuse(RefuseNewFiles(true));
            ExportSetup(path.c_str(), TPageValues{});
        }
        ::close(holder);
        ::setenv("XDG_CONFIG_HOME", config.Path("").c_str(), 1);
        if (home) ::setenv("HOME", savedHome.c_str(), 1);
        ::chmod(zynConfig.c_str(), 0755);
        const std::string cannot = "Its former content cannot be kept in";
        std::vector<std::string> told =
            why == kLocked          ? std::vector<std::string>{NamingFile(path, "' is locked by another save")}
            : why == kOthersCopies  ? NamingPath(cannot, copies, "it belongs to another user")
            : why == kWritableAbove ? NamingPath(cannot, copies, "'" + zynConfig + "' may be written by others")
                                    : std::vector<std::string>{"Its former content cannot be kept: no folder for copies is known\n"};
        told.insert(told.begin(), "Unable to write file '" + path + "'\n");
        EXPECT_EQ(log.Text(), Exported(path, told));
        EXPECT_EQ(ReadAll(path), old);
        EXPECT_EQ(FolderNames(copies), std::vector<std::string>{});
    }
}

// However long the path of the copy, or of the folder for copies and of the
// folder that keeps a copy from being made there, the protocol shows it
// whole: on lines of its own, each within the 200 characters of a line and
// cut between characters.
TEST_F(SetupExportTest, ALongCopyPathIsShownWhole) {
    std::string umlauts;
    for (int i = 0; i < 100; ++i) umlauts += "\xC3\xBC";  // "ü", 200 bytes
    const std::string deep = config.Path(umlauts + "/" + umlauts + "/" + umlauts);
    std::filesystem::create_directories(deep + "/ZYNConfig");
    ::setenv("XDG_CONFIG_HOME", deep.c_str(), 1);
    const std::string longCopies = deep + "/ZYNConfig/copies";
    TempDir dir;
    const std::string path = dir.Write("setup.zyn.cfg", "DODUZAVIZERAZ\n");
    for (const bool damaged : {true, false}) {
        SCOPED_TRACE(damaged ? "damaged" : "no copy");
        if (!damaged) {
            ASSERT_EQ(::chmod((deep + "/ZYNConfig").c_str(), 0777), 0);
        }
        LogCapture log(ProtocolLog);
        {
            const ScopedSaveFaults faults({.createError = EACCES, .writeLimit = 5, .writeBackFails = damaged});
            ExportSetup(path.c_str(), TPageValues{});
        }
        ::chmod((deep + "/ZYNConfig").c_str(), 0755);
        std::vector<std::string> lines;
        std::istringstream text(log.Text());
        for (std::string line; std::getline(text, line);) {
            EXPECT_LE(line.size(), 200u) << line;
            EXPECT_TRUE(IsValidUtf8(line)) << line;
            lines.push_back(line);
        }
        const std::string head =
            damaged ? "Its former content is kept in" : "Its former content cannot be kept in";
        const auto at = std::find(lines.begin(), lines.end(), head);
        ASSERT_NE(at, lines.end()) << log.Text();
        const auto because =
            std::find_if(at, lines.end(), [](const std::string& l) { return l.starts_with("because "); });
        std::string named, reason;
        for (auto l = at + 1; l != because; ++l) named += *l;
        for (auto l = because; l != lines.end(); ++l) reason += *l;
        if (damaged) {
            const std::vector<std::string> kept = FolderNames(longCopies);
            ASSERT_EQ(kept.size(), 1u);
            EXPECT_EQ(named, longCopies + "/" + kept[0]);
            EXPECT_EQ(reason, "");
            std::filesystem::remove(longCopies + "/" + kept[0]);
        } else {
            EXPECT_EQ(named, longCopies);
            EXPECT_EQ(reason, "because '" + deep + "/ZYNConfig' may be written by others");
        }
    }
}

// Another user saves a 2664 file of theirs whose group they are not in: the
// kernel keeps the setgid bit only for a member of the group, on any write,
// so the file is saved without it and the protocol says so.
TEST_F(SetupExportTest, ALostSetgidBitIsTold) {
    constexpr uid_t kSaver = 4103;
    constexpr gid_t kGroup = 4102, kSaversGroup = 4104;
    TempDir dir;
    const std::string path = dir.Write("setup.zyn.cfg", "DODUZAVIZERAZ\n");
    if (::chown(dir.Path("").c_str(), kSaver, kGroup) != 0 || ::chmod(dir.Path("").c_str(), 02755) != 0 ||
        ::chown(path.c_str(), kSaver, kGroup) != 0 || ::chmod(path.c_str(), 02664) != 0)
        GTEST_SKIP() << "files cannot be given to another user here";
    const std::string expected =
        Exported(path, {NamingFile(path, "' lost its setgid bit: only a member of its group may keep it"), "Ready.\n"});
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kSaversGroup, kSaversGroup, kSaversGroup) != 0 ||
            ::setresuid(kSaver, kSaver, kSaver) != 0)
            ::_exit(99);
        LogCapture log(ProtocolLog);
        ExportSetup(path.c_str(), TPageValues{});
        if (log.Text() == expected) ::_exit(0);
        std::fprintf(stderr, "%s\n", log.Text().c_str());
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadAll(path), SetupFileText(TPageValues{}));
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0664));
}

// A replaced file keeps its mode; a link keeps leading to the file it names.
TEST_F(SetupExportTest, ReplacedFileKeepsModeAndLink) {
    TempDir dir;
    const std::string target = dir.Write("setup.zyn.cfg", "DODUZAVIZERAZ\n");
    const std::string link = dir.Path("link.zyn.cfg");
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    std::filesystem::create_symlink(target, link);
    ExportSetup(link.c_str(), TPageValues{});
    EXPECT_TRUE(std::filesystem::is_symlink(std::filesystem::symlink_status(link)));
    EXPECT_EQ(ReadAll(target), SetupFileText(TPageValues{}));
    EXPECT_EQ(std::filesystem::status(target).permissions(), std::filesystem::perms(0604));
    EXPECT_EQ(FolderNames(dir.Path("")), (std::vector<std::string>{"link.zyn.cfg", "setup.zyn.cfg"}));
}

}  // namespace
