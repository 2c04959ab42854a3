// Importing setup files: a table of small files with what each one changes or
// the message it fails with; a failed import changes nothing. Includes and
// ScriptFile, from memory and from disk.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/SetupFile.h"
#include "app/core/SetupPages.h"
#include "objlib/ConfigImage.h"
#include "objlib/Utf8Cut.h"
#include "objlib/LogChannel.h"
#include "reader/ConfigMemory.h"
#include "tests/reader/LogCapture.h"
#include "tests/support/Bounded.h"
#include "tests/support/Positioned.h"
#include "tests/support/Repeated.h"
#include "tests/support/TempDir.h"
#include "tests/support/Thrown.h"

namespace {

const char* const kOkScript =
    "secret byte pin[] = {'1', '9', '8', '4'};\n"
    "byte i;\n"
    "void main() { i = pin[2] + 1; }\n";
const char* const kBadScript = "byte i;\nvoid main() { i = q; }\n";

class SetupImportTest : public ::testing::Test {
protected:
    SetupImportTest() {
        for (int i = 0; i < kConfigSize; ++i) ConfigImage[i] = static_cast<unsigned char>(i * 13 + 5);
        SecretCount = 7;
        std::memcpy(before.data(), ConfigImage, kConfigSize);
    }
    ~SetupImportTest() override {
        std::memset(ConfigImage, 0, sizeof ConfigImage);
        SecretCount = 0;
    }

    std::string Import(const std::string& text, const char* name = "t.zyn.cfg") {
        return Thrown([&] { ImportSetupText(name, text, files); });
    }
    // The image as before, with the given bytes changed.
    std::array<unsigned char, kConfigSize> Expected(const std::vector<std::pair<int, int>>& changes) const {
        auto image = before;
        for (const auto& [address, value] : changes) image[static_cast<size_t>(address)] = static_cast<unsigned char>(value);
        return image;
    }
    void Reset() {
        std::memcpy(ConfigImage, before.data(), kConfigSize);
        SecretCount = 7;
    }
    bool Unchanged() const { return std::memcmp(ConfigImage, before.data(), kConfigSize) == 0 && SecretCount == 7; }
    unsigned char Old(int address) const { return before[static_cast<size_t>(address)]; }

    std::array<unsigned char, kConfigSize> before;
    TSourceFileMap files = {{"ok.zyn.c", kOkScript}, {"bad.zyn.c", kBadScript}};
};

// count numbers from first on, sixteen a line.
std::string Numbers(int count, int first = 0) {
    std::string text;
    for (int i = 0; i < count; ++i) text += std::to_string((first + i) & 0xFF) + (i % 16 == 15 ? "\n" : " ");
    return text;
}

std::string Image() { return std::string(reinterpret_cast<const char*>(ConfigImage), kConfigSize); }

// Files that fail: the message, and nothing changed, also what earlier
// entries of the same file had set.
TEST_F(SetupImportTest, FailuresGiveTheirPositionAndChangeNothing) {
    files["directive.zyn.c"] = "byte i;\n#pragma once\n";
    files["lost.zyn.c"] = "#include <none.zyn.h>\n";
    files["directive.zyn.cfg"] = "KeyRate=20\n#include none.zyn.cfg\n";
    for (int i = 0; i < 200; ++i) files["ram200.zyn.c"] += "byte v" + std::to_string(i) + ";\n";
    files["ram200.zyn.c"] += "void main() { }\n";
    std::string keys49 = "DODUZAVIZERAZ\nKeyCodes=\n";
    for (int i = 0; i < 49; ++i) keys49 += std::to_string(i) + " 0 4;\n";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"DODUZAVIZERAX\nOperationMode=1\n", "t.zyn.cfg(1): Invalid configuration file"},
        {"1DODUZAVIZERAZ\n", "t.zyn.cfg(1): no valid name given"},
        {"", "Unexpected end of file from line 1\n"},
        {"DODUZAVIZERAZ\nOperationMode=3\n", "t.zyn.cfg(2): value is out range, which is 0-2"},
        {"DODUZAVIZERAZ\nKeyRate=65536\n", "t.zyn.cfg(2): value is out range, which is 0-65535"},
        {"DODUZAVIZERAZ\nV24AppendLF=2\n", "t.zyn.cfg(2): value is out range, which is 0-1"},
        {"DODUZAVIZERAZ\nStartupVolume=5\n", "t.zyn.cfg(2): value is out range, which is 0-4"},
        {"DODUZAVIZERAZ\nV24Baudrate=57600\nV24Baudrate=300\n", "t.zyn.cfg(3): Baudrate 300 is not supported"},
        {"DODUZAVIZERAZ\nV24Parity=even\n", "t.zyn.cfg(2): Parity 'even' is not supported"},
        {"DODUZAVIZERAZ\nStartupLEDRed=Off\n", "t.zyn.cfg(2): 'Off' is not supported"},
        {"DODUZAVIZERAZ\nStartupBeep=LOUD\n", "t.zyn.cfg(2): 'LOUD' is not supported"},
        {"DODUZAVIZERAZ\nKeyCodes=65 0 4 Script=1\n", "t.zyn.cfg(2): semicolon expected"},
        {"DODUZAVIZERAZ\nKeyCodes=65 0 4\n", "Unexpected end of file from line 3\n"},
        {"DODUZAVIZERAZ\nKeyCodes=65 0 256;\n", "t.zyn.cfg(2): value is out range, which is 0-255"},
        {"DODUZAVIZERAZ\nOperationMode 1\n", "t.zyn.cfg(2): '=' expected"},
        {"DODUZAVIZERAZ\nOperationmode=1\n", "t.zyn.cfg(2): unknown value 'Operationmode'"},
        {"DODUZAVIZERAZ\nOperationMode=x\n", "t.zyn.cfg(2): illegal number"},
        {"DODUZAVIZERAZ\nOperationMode=12ab\n", "t.zyn.cfg(2): illegal number"},
        {"DODUZAVIZERAZ\nKeyCodes='ab' 0 0;\n", "t.zyn.cfg(2): illegal character format"},
        {"DODUZAVIZERAZ\nScript=\n" + Numbers(597) + "\n", "t.zyn.cfg(40): script exceed maximum size (596 bytes)"},
        {"DODUZAVIZERAZ\nSecrets=\n" + Numbers(63) + "\n", "t.zyn.cfg(6): secrets exceeds maximum size (62 bytes)"},
        {"DODUZAVIZERAZ\nKeyRate", "Unexpected end of file from line 3\n"},
        {"DODUZAVIZERAZ\nKeyRate\n", "Unexpected end of file from line 3\n"},
        {"DODUZAVIZERAZ\nScriptFile=ok.zyn.c\n", "t.zyn.cfg(2): string argument expected"},
        {"DODUZAVIZERAZ\nScriptFile=\"ok.zyn.c\n", "Unexpected end of file from line 3\n"},
        {"DODUZAVIZERAZ\nScriptFile=\"none.zyn.c\"\n", "t.zyn.cfg(2): unable to open file 'none.zyn.c'"},
        // Earlier entries were read, then one fails: none of them is kept.
        {"DODUZAVIZERAZ OperationMode=1 Secrets=1 2 3 KeyCodes=1 2 3; Script=9 9 ScriptFile=\"ok.zyn.c\"\n"
         "KeyRate=99999\n",
         "t.zyn.cfg(2): value is out range, which is 0-65535"},
        {"DODUZAVIZERAZ Secrets=1 2 ScriptFile=\"bad.zyn.c\"\n", "t.zyn.cfg(1): bad.zyn.c(2): 'q' not found"},
        // A memory limit belongs to no line of the script.
        {"DODUZAVIZERAZ\nScriptFile=\"ram200.zyn.c\"\n", "t.zyn.cfg(2): Occupied space in RAM exceeds available space"},
        // The 49th key entry: refused at its own line, the table not overrun.
        {keys49, "t.zyn.cfg(51): key codes exceed maximum size (48 entries)"},
        // A bad directive gives its own file and line, once; in a script,
        // behind the position of the ScriptFile entry.
        {"DODUZAVIZERAZ\n#define X 1\n", "t.zyn.cfg(2): unknown preprocessor directive"},
        {"DODUZAVIZERAZ\n\n#include \"directive.zyn.cfg\"\n", "directive.zyn.cfg(2): invalid include directive"},
        {"DODUZAVIZERAZ\nKeyRate=1\nScriptFile=\"directive.zyn.c\"\n",
         "t.zyn.cfg(3): directive.zyn.c(2): unknown preprocessor directive"},
        {"DODUZAVIZERAZ ScriptFile=\"lost.zyn.c\"\n", "t.zyn.cfg(1): lost.zyn.c(1): unable to open file 'none.zyn.h'"},
        // A byte order mark anywhere but at the start is no blank.
        {"DODUZAVIZERAZ\n\xEF\xBB\xBFKeyRate=1\n", "t.zyn.cfg(2): no valid name given"},
        // A message too long for the text keeps the file and the line.
        {"DODUZAVIZERAZ\n" + std::string(300, 'K') + "=1\n",
         "t.zyn.cfg(2): unknown value '" + std::string(167, 'K') + "..."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Import(c.text), c.message) << c.text;
        EXPECT_TRUE(Unchanged()) << c.text;
    }
}

TEST_F(SetupImportTest, EntriesChangeWhatTheirKeysName) {
    const int mode = Old(kCfgModeByte);
    const int sound = Old(kCfgSoundByte);
    const int v24 = Old(kCfgV24Byte);
    const struct {
        std::string text;
        std::vector<std::pair<int, int>> changes;
    } cases[] = {
        {"DODUZAVIZERAZ", {}},
        {"\n  \n\t DODUZAVIZERAZ // a comment\n// only a comment\n", {}},
        {"DODUZAVIZERAZ\nOperationMode\n=\n2\n", {{kCfgModeByte, (mode & ~3) | 2}}},
        {"DODUZAVIZERAZ OperationMode = 1 SendALTCodes=1 V24AppendLF=0",
         {{kCfgModeByte, (((mode & ~3) | 1) | 0x40) & ~0x80}}},
        {"DODUZAVIZERAZ StartupLEDGreen=BLINK StartupLEDRed=ON", {{kCfgModeByte, (mode & ~0x3C) | 0x08 | 0x10}}},
        {"DODUZAVIZERAZ StartupVolume=4 StartupBeep=NONE", {{kCfgSoundByte, (sound & ~0x3F) | 4 | 4 << 3}}},
        {"DODUZAVIZERAZ StartupBeep=LOW", {{kCfgSoundByte, sound & ~0x38}}},
        {"DODUZAVIZERAZ V24Baudrate=0 V24Parity=EVEN", {{kCfgV24Byte, 0x20}}},
        {"DODUZAVIZERAZ V24Parity=EVEN V24Baudrate=0", {{kCfgV24Byte, 0}}},
        {"DODUZAVIZERAZ V24Baudrate=19200 V24Parity=ODD", {{kCfgV24Byte, (v24 & 0x90) | 8 | 0x60}}},
        {"DODUZAVIZERAZ V24Baudrate=1200 V24Parity=NONE", {{kCfgV24Byte, (v24 & 0x90) | 4}}},
        {"DODUZAVIZERAZ KeyRate=65535", {{kCfgKeyRate, 0xFF}, {kCfgKeyRate + 1, 0xFF}}},
        {"DODUZAVIZERAZ KeyRate=12Ch", {{kCfgKeyRate, 0x2C}, {kCfgKeyRate + 1, 0x01}}},
        {"DODUZAVIZERAZ KeyCodes=\nScript=7", {{kCfgKeyCount, 0}, {kCfgScript, 7}}},
        {"DODUZAVIZERAZ KeyCodes='a' 0x02 4; 'Z'0b10 1Dh ;",
         {{kCfgKeyCount, 2}, {kCfgKeyCodes, 'a'}, {kCfgKeyCodes + 1, 2}, {kCfgKeyCodes + 2, 4},
          {kCfgKeyCodes + 3, 'Z'}, {kCfgKeyCodes + 4, 2}, {kCfgKeyCodes + 5, 0x1D}}},
        {"DODUZAVIZERAZ KeyCodes=1 2 3; KeyCodes=4 5 6;",
         {{kCfgKeyCount, 1}, {kCfgKeyCodes, 4}, {kCfgKeyCodes + 1, 5}, {kCfgKeyCodes + 2, 6}}},
        // A file saved with a byte order mark.
        {"\xEF\xBB\xBF" "DODUZAVIZERAZ\r\nKeyRate=12Ch\r\n", {{kCfgKeyRate, 0x2C}, {kCfgKeyRate + 1, 0x01}}},
    };
    for (const auto& c : cases) {
        Reset();
        ASSERT_EQ(Import(c.text), "(nothing thrown)") << c.text;
        EXPECT_EQ(Image(), std::string(reinterpret_cast<const char*>(Expected(c.changes).data()), kConfigSize))
            << c.text;
        EXPECT_EQ(SecretCount, 7) << c.text;
    }
}

TEST_F(SetupImportTest, FullScriptFullSecretsAndFullKeyTable) {
    std::string text = "DODUZAVIZERAZ\nScript=\n" + Numbers(596, 3) + "\nSecrets=" + Numbers(62, 100) + "\nKeyCodes=\n";
    for (int i = 0; i < 48; ++i) text += std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + ";";
    ASSERT_EQ(Import(text), "(nothing thrown)");
    for (int i = 0; i < 596; ++i) ASSERT_EQ(ConfigImage[kCfgScript + i], (i + 3) & 0xFF) << i;
    for (int i = 0; i < 62; ++i) ASSERT_EQ(ConfigImage[kCfgSecretBytes + i], 100 + i) << i;
    EXPECT_EQ(SecretCount, 62);
    EXPECT_EQ(ConfigImage[kCfgKeyCount], 48);
    EXPECT_EQ(ConfigImage[kCfgKeyCodes + 3 * 47 + 2], 49);
}

TEST_F(SetupImportTest, SecretsAndScriptFile) {
    ASSERT_EQ(Import("DODUZAVIZERAZ Script=1 2 Secrets=9 8"), "(nothing thrown)");
    EXPECT_EQ(SecretCount, 2);
    EXPECT_EQ(ConfigImage[kCfgSecretBytes + 1], 8);
    for (int i = 2; i < 62; ++i) EXPECT_EQ(ConfigImage[kCfgSecretBytes + i], 0xFF) << i;
    EXPECT_EQ(ConfigImage[kCfgScript + 2], Old(kCfgScript + 2));  // bytes after the list keep their content

    ASSERT_EQ(Import("DODUZAVIZERAZ Secrets=\n"), "(nothing thrown)");
    EXPECT_EQ(SecretCount, 0);
    for (int i = 0; i < 62; ++i) EXPECT_EQ(ConfigImage[kCfgSecretBytes + i], 0xFF) << i;

    ASSERT_EQ(Import("DODUZAVIZERAZ ScriptFile =  \"ok.zyn.c\" KeyRate=10"), "(nothing thrown)");
    EXPECT_EQ(SecretCount, 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ConfigImage + kCfgSecretBytes), 4), "1984");
    EXPECT_EQ(ConfigImage[kCfgSecretBytes + 4], 0xFF);
    EXPECT_EQ(ConfigImage[kCfgScript + 595], 0xFF);
    EXPECT_EQ(ConfigWord(kCfgKeyRate), 10u);
}

// ScriptFile compiles without the memory report: the protocol names the
// script and nothing more, also for a script too large for the RAM.
TEST_F(SetupImportTest, ScriptFileCompilesWithoutTheMemoryReport) {
    for (int i = 0; i < 200; ++i) files["ram200.zyn.c"] += "byte v" + std::to_string(i) + ";\n";
    files["ram200.zyn.c"] += "void main() { }\n";
    const struct {
        std::string script;
        std::string message;
    } cases[] = {
        {"ok.zyn.c", "(nothing thrown)"},
        {"ram200.zyn.c", "t.zyn.cfg(2): Occupied space in RAM exceeds available space"},
    };
    for (const auto& c : cases) {
        LogCapture log(ProtocolLog, LogLevelInfo);
        EXPECT_EQ(Import("DODUZAVIZERAZ\nScriptFile=\"" + c.script + "\"\n"), c.message);
        EXPECT_EQ(log.Text(), "Compiling script '" + c.script + "'\n");
    }
}

TEST_F(SetupImportTest, IncludedFilesGiveTheirOwnPositions) {
    files["inc.zyn.cfg"] = "// included\nKeyRate=20\n";
    ASSERT_EQ(Import("DODUZAVIZERAZ\n#include \"inc.zyn.cfg\"\nOperationMode=1\n"), "(nothing thrown)");
    EXPECT_EQ(ConfigWord(kCfgKeyRate), 20u);
    EXPECT_EQ(ConfigImage[kCfgModeByte] & 3, 1);

    Reset();
    files["inc.zyn.cfg"] = "KeyRate=20\nStartupBeep=QUIET\n";
    EXPECT_EQ(Import("DODUZAVIZERAZ\n#include <inc.zyn.cfg>\n"), "inc.zyn.cfg(2): 'QUIET' is not supported");
    EXPECT_EQ(Import("DODUZAVIZERAZ\n#include \"none.zyn.cfg\"\n"), "t.zyn.cfg(2): unable to open file 'none.zyn.cfg'");
    EXPECT_TRUE(Unchanged());
}

// The file limit counts for the whole import: the setup file, its includes,
// each script that ScriptFile names and the script's includes.
TEST_F(SetupImportTest, FilesOfAllScriptsCountTowardsOneLimit) {
    std::string many;
    for (int i = 0; i < 600; ++i) many += "#include \"h.zyn.h\"\n";
    files["many.zyn.c"] = many + "byte i;\nvoid main() { i = 1; }\n";
    files["h.zyn.h"] = "// nothing\n";
    files["e.zyn.cfg"] = "";
    // One such script in an import reads 602 files.
    ASSERT_EQ(Import("DODUZAVIZERAZ\nScriptFile=\"many.zyn.c\"\n"), "(nothing thrown)");
    Reset();
    // The second stops at its 398th include, which would be the 1001st file.
    EXPECT_EQ(Import("DODUZAVIZERAZ\nScriptFile=\"many.zyn.c\"\nScriptFile=\"many.zyn.c\"\n"),
              "t.zyn.cfg(3): many.zyn.c(398): too many included files");
    EXPECT_TRUE(Unchanged());
    // A script that ScriptFile names is a file too.
    std::string setup = "DODUZAVIZERAZ\n";
    for (int i = 0; i < 999; ++i) setup += "#include \"e.zyn.cfg\"\n";
    EXPECT_EQ(Import(setup + "ScriptFile=\"ok.zyn.c\"\n"), "t.zyn.cfg(1001): too many included files");
    EXPECT_EQ(Import(setup + "KeyRate=10\n"), "(nothing thrown)");
}

// A message that would be longer than 199 characters loses the front of its
// file name; the line and the reason stay whole.
TEST_F(SetupImportTest, LongFileNamesKeepTheReason) {
    const std::string name = std::string(250, 'n') + ".zyn.cfg";
    const std::string message = Import("DODUZAVIZERAZ OperationMode=3", name.c_str());
    const std::string reason = "nnnnn.zyn.cfg(1): value is out range, which is 0-2";
    EXPECT_EQ(message.size(), 199u);
    EXPECT_EQ(message.substr(0, 3), "...");
    EXPECT_EQ(message.substr(message.size() - reason.size()), reason);

    // A compiler message with its own position, behind a long setup file
    // name: the longer of the two names gives way.
    const std::string script = std::string(120, 's') + ".zyn.c";
    files[script] = kBadScript;
    const std::string setupName = std::string(60, 'm') + ".cfg";
    const std::string nested = Import("DODUZAVIZERAZ\nScriptFile=\"" + script + "\"", setupName.c_str());
    const std::string inner = "sss.zyn.c(2): 'q' not found";
    EXPECT_EQ(nested.size(), 199u);
    EXPECT_EQ(nested.substr(0, setupName.size() + 8), setupName + "(2): ...");
    EXPECT_EQ(nested.substr(nested.size() - inner.size()), inner);
    EXPECT_TRUE(Unchanged());
}

// In long folders the folders give way, each file name from its front;
// every file's own name, every line number and the reason stay whole, and
// folders named with letters of two, three and four bytes give way on whole
// characters.
TEST_F(SetupImportTest, NestedPositionsKeepEveryNameLineAndReason) {
    TempDir dir;
    const struct {
        std::string setup, script;
    } folders[] = {
        {"setup-files-in-a-folder-deep-enough-to-matter/and-deeper-still-for-the-test",
         "scripts-in-a-folder-that-is-long/with-one-more-level-of-folders/and-yet-another-level-that-makes-it-long"},
        {"Einstellungen-für-Lesegeräte/" + Repeated("ä", 40), "Skripte/" + Repeated("é", 60)},
        {"Kosten/" + Repeated("€", 30), "prüfung/" + Repeated("𝄞", 30)},
        {"a" + Repeated("é", 60), "b" + Repeated("€", 40)},
    };
    for (const auto& f : folders) {
        std::filesystem::create_directories(dir.Path(f.setup));
        std::filesystem::create_directories(dir.Path(f.script));
        const std::string dup = dir.Write(f.script + "/dup.zyn.c", "byte x;\nbyte x;\nvoid main() { }\n");
        const std::string header = dir.Write(f.script + "/bad.zyn.h", "byte y;\n#pragma once\n");
        const std::string uses = dir.Write(f.script + "/uses.zyn.c", "#include \"" + header + "\"\nvoid main() { }\n");
        const struct {
            std::string script;
            std::string inner;  // the inner position and the reason
        } cases[] = {
            {dup, "dup.zyn.c(2): 'x' is duplicate"},
            {uses, "bad.zyn.h(2): unknown preprocessor directive"},
        };
        for (const auto& c : cases) {
            const std::string setup =
                dir.Write(f.setup + "/s.zyn.cfg", "DODUZAVIZERAZ\nKeyRate=1\nScriptFile=\"" + c.script + "\"\n");
            ASSERT_GT(setup.size() + header.size(), 199u);
            const std::string message = Thrown([&] { ImportSetupFile(setup.c_str()); });
            EXPECT_LE(message.size(), 199u) << message;
            EXPECT_TRUE(IsValidUtf8(message)) << message;
            EXPECT_EQ(message.substr(0, 3), "...") << message;
            EXPECT_NE(message.find("/s.zyn.cfg(3): ..."), std::string::npos) << message;
            EXPECT_EQ(message.substr(message.size() - c.inner.size() - 1), "/" + c.inner) << message;
            EXPECT_TRUE(Unchanged());
        }
    }
}

TEST_F(SetupImportTest, FromDiskWithIncludeAndScriptFile) {
    TempDir dir;
    const std::string inc = dir.Write("inc.zyn.cfg", "StartupVolume=2\r\nKeyCodes=66 2 5;\r\n");
    const std::string ok = dir.Write("ok.zyn.c", kOkScript);
    const std::string main = dir.Write("main.zyn.cfg", "DODUZAVIZERAZ\n#include \"" + inc + "\"\nScriptFile=\"" + ok + "\"\n");
    ASSERT_EQ(Thrown([&] { ImportSetupFile(main.c_str()); }), "(nothing thrown)");
    EXPECT_EQ(ConfigImage[kCfgSoundByte] & 7, 2);
    EXPECT_EQ(ConfigImage[kCfgKeyCount], 1);
    EXPECT_EQ(ConfigImage[kCfgKeyCodes], 66);
    EXPECT_EQ(SecretCount, 4);

    // A compile error: the setup file's position first, then the script's.
    Reset();
    const std::string bad = dir.Write("bad.zyn.c", kBadScript);
    const std::string broken = dir.Write("broken.zyn.cfg", "DODUZAVIZERAZ\nSecrets=1\nScriptFile=\n\"" + bad + "\"\n");
    EXPECT_EQ(Thrown([&] { ImportSetupFile(broken.c_str()); }),
              Positioned({{broken, 4}, {bad, 2}}, "'q' not found"));
    EXPECT_TRUE(Unchanged());

    // Errors of reading the file carry no position.
    EXPECT_EQ(Thrown([&] { ImportSetupFile(dir.Path("none.zyn.cfg").c_str()); }),
              AsErrorText("unable to open file '" + dir.Path("none.zyn.cfg") + "'"));
    EXPECT_TRUE(Unchanged());
}

}  // namespace
