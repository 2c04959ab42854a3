// Scripts and setup files read from disk, as the Scripting page and Import
// read them: the bound on the text of one compilation or import, long lines,
// numbers that do not fit in 32 bits, includes found beside the file that
// holds them, and messages of long file names. A table of small files; a
// failure leaves ConfigImage and SecretCount as they were.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/core/SetupFile.h"
#include "compiler/CompileScript.h"
#include "objlib/ConfigImage.h"
#include "reader/ConfigMemory.h"
#include "tests/support/DirScope.h"
#include "tests/support/Positioned.h"
#include "tests/support/TempDir.h"
#include "tests/support/Thrown.h"

namespace {

// bytes of comment lines, 1000 characters and a line end each.
std::string Filler(std::size_t bytes) {
    // Builds exactly the given number of characters: whole 1001-byte lines while they fit, then
    // one line of blanks for the rest. For example, 2500 gives two full lines and a 498-byte line
    // of 497 blanks, and 0 gives an empty string.
    std::string text;
    text.reserve(bytes);
    while (text.size() + 1001 <= bytes) text += "//" + std::string(998, '-') + "\n";
    if (text.size() < bytes) text += std::string(bytes - text.size() - 1, ' ') + "\n";
    return text;
}

// The bound as a size_t, so padding can be sized against it.
const std::size_t kBound = static_cast<std::size_t>(TSourceText::kMaxTextBytes);
const char* const kScript = "byte a;\nvoid main() { a = 1; }\n";
// 202 characters of folder names, so together with the test folder the full path passes 199
// characters.
const std::string kLong = std::string(100, 'd') + "/" + std::string(100, 'e') + "/";  // folders of a long path

// One run: the files written, the file compiled or imported, and what the run must leave behind.
struct TCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // path below the test folder, text
    std::string main;                                        // the file compiled (.zyn.c) or imported
    std::string expected;                                    // the message, {dir} for the test folder; "" is success
    std::string workDir = "work";                            // the current directory during the run
    // After a success: ConfigImage bytes (address, value) and, unless -1,
    // SecretCount; with neither given, that the image changed at all.
    std::vector<std::pair<int, int>> bytes = {};
    int secretCount = -1;
};

// What RunCase puts into ConfigImage before the run.
int Before(int address) { return (address * 7 + 1) & 0xFF; }

// Each search resumes after the inserted folder, so a folder name that itself contains the marker
// is not replaced again.
std::string Replace(std::string text, const std::string& dir) {
    for (size_t at = text.find("{dir}"); at != std::string::npos; at = text.find("{dir}", at + dir.size()))
        text.replace(at, 5, dir);
    return text;
}

// A message as its positions, "file(line): " each, and its reason.
std::pair<std::vector<std::pair<std::string, int>>, std::string> Parts(const std::string& message) {
    // Splits "A(3): B(2): reason" into the positions (A, 3) and (B, 2) and the reason. A
    // parenthesis whose content is not all digits, as in a reason or a file name, is skipped, and
    // a message with no position is all reason.
    std::vector<std::pair<std::string, int>> positions;
    size_t from = 0;
    for (size_t open = message.find('('); open != std::string::npos; open = message.find('(', open + 1)) {
        const size_t close = message.find("): ", open);
        // With no closing "): " the length is 0, so the empty check skips this parenthesis.
        const std::string line = message.substr(open + 1, close == std::string::npos ? 0 : close - open - 1);
        if (line.empty() || line.find_first_not_of("0123456789") != std::string::npos) continue;
        positions.emplace_back(message.substr(from, open - from), std::stoi(line));
        from = close + 3;
        // The next search starts after this position's closing parenthesis, not inside it.
        open = close;
    }
    return {positions, message.substr(from)};
}

// Writes the files under a fresh temporary folder with the marker replaced and fills ConfigImage
// and SecretCount with known values. It then compiles or imports from workDir with prog as the
// program directory, and checks the message and whether anything changed.
void RunCase(const TCase& c) {
    SCOPED_TRACE(c.what);
    TempDir root;
    for (const char* folder : {"work", "prog"}) std::filesystem::create_directories(root.Path(folder));
    const std::string dir = root.Path("");
    for (const auto& [path, text] : c.files) {
        std::filesystem::create_directories(std::filesystem::path(root.Path(path)).parent_path());
        root.Write(path, Replace(text, dir));
    }
    std::array<unsigned char, kConfigSize> before;
    // Byte i holds (7i+1) & 0xFF, giving 1, 8, 15 and so on, so a write of almost any value shows
    // up, and cases can name untouched bytes through Before.
    for (int i = 0; i < kConfigSize; ++i) ConfigImage[i] = static_cast<unsigned char>(Before(i));
    std::memcpy(before.data(), ConfigImage, kConfigSize);
    // 9 is the value the changed check compares SecretCount against.
    SecretCount = 9;

    const std::string main = root.Path(c.main);
    std::string message;
    {
        DirScope scope(root.Path(c.workDir), root.Path("prog") + "/");
        // The file name decides the call: a .zyn.c name is compiled, any other is imported.
        const bool script = c.main.ends_with(".zyn.c");
        // Thrown yields the thrown text, or "(nothing thrown)" when the call returns.
        message = Thrown([&] { script ? CompileScript(main.c_str(), false) : ImportSetupFile(main.c_str()); });
    }
    const bool changed = std::memcmp(before.data(), ConfigImage, kConfigSize) != 0 || SecretCount != 9;
    if (c.expected.empty()) {
        EXPECT_EQ(message, "(nothing thrown)");
        for (const auto& [address, value] : c.bytes) {
            EXPECT_EQ(ConfigImage[address], value) << address;
        }
        if (c.secretCount >= 0) {
            EXPECT_EQ(SecretCount, c.secretCount);
        }
        // With nothing specific to check, a success must at least have written something.
        if (c.bytes.empty() && c.secretCount < 0) {
            EXPECT_TRUE(changed);
        }
    } else {
        // Laid out for the folder that is used: past 199 characters the
        // file names give way, and the reason stays whole.
        const auto [positions, reason] = Parts(Replace(c.expected, dir));
        // The whole message must match the laid-out form, and it must separately end with the full
        // reason.
        EXPECT_EQ(message, Positioned(positions, reason));
        EXPECT_TRUE(message.ends_with(reason)) << message;
        // A failure must leave every byte and SecretCount as RunCase set them.
        EXPECT_FALSE(changed);
    }
}

TEST(SourceFiles, TextOfOneCompilationOrImportIsBoundTo1MB) {
    std::string eleven = "DODUZAVIZERAZ\n";
    for (int i = 0; i < 11; ++i) eleven += "#include \"big.zyn.cfg\"\n";
    const std::string head = "void main() { }\n#include \"pad.zyn.h\"\n";  // 33 bytes
    const TCase cases[] = {
        {"the 11th include of 100 KB crosses the bound at its directive",
         {{"main.zyn.cfg", eleven}, {"big.zyn.cfg", Filler(100000)}}, "main.zyn.cfg",
         "{dir}main.zyn.cfg(12): source text exceeds 1 MB"},
        {"1 MB exactly, the main file and its include together",
         {{"main.zyn.c", head}, {"pad.zyn.h", Filler(kBound - head.size())}}, "main.zyn.c", ""},
        {"one byte more", {{"main.zyn.c", head}, {"pad.zyn.h", Filler(kBound - head.size() + 1)}}, "main.zyn.c",
         "{dir}main.zyn.c(2): source text exceeds 1 MB"},
        {"a main file crosses the bound at the line that crosses it (1048576 / 1001 = 1047.5)",
         {{"main.zyn.c", Filler(1100000)}}, "main.zyn.c", "{dir}main.zyn.c(1048): source text exceeds 1 MB"},
        {"so does a line longer than the bound",
         {{"main.zyn.c", "void main() { }\n//" + std::string(kBound, '-') + "\n"}}, "main.zyn.c",
         "{dir}main.zyn.c(2): source text exceeds 1 MB"},
        {"a script of 600 KB compiles on its own",
         {{"s.zyn.c", "void main() { }\n#include \"big.zyn.h\"\n"}, {"big.zyn.h", Filler(600000)}}, "s.zyn.c", ""},
        {"but not behind a setup text of 500 KB: a ScriptFile script counts towards the import",
         {{"main.zyn.cfg", "DODUZAVIZERAZ\n#include \"pad.zyn.cfg\"\nScriptFile=\"{dir}s.zyn.c\"\n"},
          {"pad.zyn.cfg", Filler(500000)},
          {"s.zyn.c", "void main() { }\n#include \"big.zyn.h\"\n"},
          {"big.zyn.h", Filler(600000)}},
         "main.zyn.cfg", "{dir}main.zyn.cfg(3): {dir}s.zyn.c(2): source text exceeds 1 MB"},
    };
    // Each case runs in its own temporary folder with a freshly filled image, so cases share no
    // state.
    for (const TCase& c : cases) RunCase(c);
}

// A line means the same whatever its length, and messages count lines.
// (The files come in pieces of 1001 characters.)
TEST(SourceFiles, LongLinesKeepTheirMeaning) {
    // "Secrets=" and "Script= " are 8 characters each, so with 992 blanks the number starts at the
    // 1000-character mark.
    const std::string blanks(992, ' ');
    // A statement or entry after a 1001-character comment is still comment: KeyRate keeps its
    // Before bytes and SecretCount stays 9. Secrets sets SecretCount to 2 with 0xFF after the two
    // values, while the Script entry leaves the third byte as it was. The 2507-character line
    // still counts as one line.
    const TCase cases[] = {
        {"a comment in a script stays a comment",
         {{"s.zyn.c", "byte a;\nvoid main() {\n//" + std::string(999, 'c') + "a = 7;\n}\n"}}, "s.zyn.c", "", "work",
         {{kCfgScript, 0x18}, {kCfgScript + 1, 0x02}, {kCfgScript + 2, 0x00}, {kCfgScript + 3, 0xFF}}},
        {"and in a setup file",
         {{"s.zyn.cfg", "DODUZAVIZERAZ\n//" + std::string(999, 'c') + "KeyRate=77\n"}}, "s.zyn.cfg", "", "work",
         {{kCfgKeyRate, Before(kCfgKeyRate)}, {kCfgKeyRate + 1, Before(kCfgKeyRate + 1)}}, 9},
        {"a number across the old cut stays one number: secrets",
         {{"s.zyn.cfg", "DODUZAVIZERAZ\nSecrets=" + blanks + "123 45\n"}}, "s.zyn.cfg", "", "work",
         {{kCfgSecretBytes, 123}, {kCfgSecretBytes + 1, 45}, {kCfgSecretBytes + 2, 0xFF}}, 2},
        {"and script bytes",
         {{"s.zyn.cfg", "DODUZAVIZERAZ\nScript= " + blanks + "123 45\n"}}, "s.zyn.cfg", "", "work",
         {{kCfgScript, 123}, {kCfgScript + 1, 45}, {kCfgScript + 2, Before(kCfgScript + 2)}}, 9},
        {"a script message gives the line, after a first line of 2507 characters",
         {{"s.zyn.c", "byte a;" + std::string(2500, ' ') + "\nbyte a;\n"}}, "s.zyn.c",
         "{dir}s.zyn.c(2): 'a' is duplicate"},
        {"and so does a setup message",
         {{"s.zyn.cfg", "DODUZAVIZERAZ" + std::string(2494, ' ') + "\nOperationMode=3\n"}}, "s.zyn.cfg",
         "{dir}s.zyn.cfg(2): value is out range, which is 0-2"},
    };
    for (const TCase& c : cases) RunCase(c);
}

// Each value would wrap to a legal one: 4294967301 is 2^32 + 5, 4294967296 wraps to 0 and
// 4294968496 to 1200, so only a refusal past 32 bits makes them fail. 0xFFFFFFFF fits and reaches
// the range test instead, and the KeyRate=5 read before the bad entry must not count as a change.
TEST(SourceFiles, NumbersThatDoNotFitIn32BitsAreIllegal) {
    const TCase cases[] = {
        {"KeyRate", {{"n.zyn.cfg", "DODUZAVIZERAZ\nKeyRate=4294967301\n"}}, "n.zyn.cfg",
         "{dir}n.zyn.cfg(2): illegal number"},
        {"OperationMode", {{"n.zyn.cfg", "DODUZAVIZERAZ\nOperationMode=4294967296\n"}}, "n.zyn.cfg",
         "{dir}n.zyn.cfg(2): illegal number"},
        {"V24Baudrate, after an entry that was read", {{"n.zyn.cfg", "DODUZAVIZERAZ KeyRate=5\nV24Baudrate=4294968496\n"}},
         "n.zyn.cfg", "{dir}n.zyn.cfg(2): illegal number"},
        {"the largest number passes, to the range test", {{"n.zyn.cfg", "DODUZAVIZERAZ\nKeyRate=0xFFFFFFFF\n"}},
         "n.zyn.cfg", "{dir}n.zyn.cfg(2): value is out range, which is 0-65535"},
        {"a script constant", {{"n.zyn.c", "const byte C = 0x100000000;\nvoid main() { }\n"}}, "n.zyn.c",
         "{dir}n.zyn.c(1): illegal number"},
        {"a script expression", {{"n.zyn.c", "byte a;\nvoid main() { a = 4294967296 >> 24; }\n"}}, "n.zyn.c",
         "{dir}n.zyn.c(2): illegal number"},
    };
    for (const TCase& c : cases) RunCase(c);
}

// The current directory is "work", the program directory "prog"; the files
// that are compiled or imported lie elsewhere.
TEST(SourceFiles, IncludesAreFoundBesideTheFileThatHoldsThem) {
    // A header that declares x twice, so a case fails if the search picks it.
    const char* const bad = "byte x;\nbyte x;\n";
    // The search order is current directory, then program directory, then the folder of the
    // including file; "elsewhere" is never searched. A ScriptFile name is also tried in the
    // current directory first: work/s.zyn.c wins over cfg/s.zyn.c, and the message names it as
    // written.
    const TCase cases[] = {
        {"a header beside the script",
         {{"src/main.zyn.c", "#include \"defs.zyn.h\"\nvoid main() { a = ONE; }\n"},
          {"src/defs.zyn.h", "const byte ONE = 1;\nbyte a;\n"}},
         "src/main.zyn.c", ""},
        {"the angle form too, and an include beside an included file",
         {{"src/main.zyn.c", "#include <inc/defs.zyn.h>\nvoid main() { a = ONE; }\n"},
          {"src/inc/defs.zyn.h", "#include \"more.zyn.h\"\nbyte a;\n"},
          {"src/inc/more.zyn.h", "const byte ONE = 1;\n"}},
         "src/main.zyn.c", ""},
        {"the current directory comes before the folder of the file",
         {{"src/main.zyn.c", "#include \"defs.zyn.h\"\nvoid main() { a = 1; }\n"},
          {"src/defs.zyn.h", bad},
          {"work/defs.zyn.h", "byte a;\n"}},
         "src/main.zyn.c", ""},
        {"and so does the program directory",
         {{"src/main.zyn.c", "#include <defs.zyn.h>\nvoid main() { a = 1; }\n"},
          {"src/defs.zyn.h", bad},
          {"prog/defs.zyn.h", "byte a;\n"}},
         "src/main.zyn.c", ""},
        {"found nowhere", {{"src/main.zyn.c", "#include \"defs.zyn.h\"\n"}, {"elsewhere/defs.zyn.h", "byte a;\n"}},
         "src/main.zyn.c", "{dir}src/main.zyn.c(1): unable to open file 'defs.zyn.h'"},
        {"a setup file's include",
         {{"cfg/main.zyn.cfg", "DODUZAVIZERAZ\n#include \"keys.zyn.cfg\"\n"}, {"cfg/keys.zyn.cfg", "KeyRate=20\n"}},
         "cfg/main.zyn.cfg", ""},
        {"the script that ScriptFile names, and its header",
         {{"cfg/main.zyn.cfg", "DODUZAVIZERAZ\nScriptFile=\"s.zyn.c\"\n"},
          {"cfg/s.zyn.c", "#include \"s.zyn.h\"\nvoid main() { a = 1; }\n"},
          {"cfg/s.zyn.h", "byte a;\n"}},
         "cfg/main.zyn.cfg", ""},
        {"that script as written comes first",
         {{"cfg/main.zyn.cfg", "DODUZAVIZERAZ\nScriptFile=\"s.zyn.c\"\n"},
          {"cfg/s.zyn.c", kScript},
          {"work/s.zyn.c", bad}},
         "cfg/main.zyn.cfg", "{dir}cfg/main.zyn.cfg(2): s.zyn.c(2): 'x' is duplicate"},
    };
    for (const TCase& c : cases) RunCase(c);
}

// Files saved with a UTF-8 byte order mark read as without it; the same
// bytes later in a file are no blank.
TEST(SourceFiles, ByteOrderMarkAtTheStartOfAFile) {
    // Each file may start with the mark and use CRLF line ends, and the import leaves SecretCount
    // at 0. On a later line the same bytes are not a name, so that line fails.
    const std::string mark = "\xEF\xBB\xBF";
    const TCase cases[] = {
        {"a setup file, the script it names and the script's header",
         {{"s.zyn.cfg", mark + "DODUZAVIZERAZ\r\nScriptFile=\"t.zyn.c\"\r\n"},
          {"t.zyn.c", mark + "#include \"t.zyn.h\"\r\nvoid main() { a = 1; }\r\n"},
          {"t.zyn.h", mark + "byte a;\r\n"}},
         "s.zyn.cfg", "", "work",
         {{kCfgScript, 0x18}},
         0},
        {"a mark on the second line of a script",
         {{"t.zyn.c", "byte a;\n" + mark + "void main() { a = 1; }\n"}}, "t.zyn.c",
         "{dir}t.zyn.c(2): no valid name given"},
    };
    for (const TCase& c : cases) RunCase(c);
}

// A path of about 280 characters: the front of the file name gives way to
// the line and the reason.
TEST(SourceFiles, MessagesOfLongFileNamesKeepTheirReason) {
    // The cycle case is a file that includes itself; each message still ends with its full reason
    // despite the path of about 280 characters.
    const TCase cases[] = {
        {"a compile error", {{kLong + "s.zyn.c", "byte x;\nbyte x;\n"}}, kLong + "s.zyn.c",
         "{dir}" + kLong + "s.zyn.c(2): 'x' is duplicate"},
        {"a setup entry", {{kLong + "s.zyn.cfg", "DODUZAVIZERAZ\nOperationMode=3\n"}}, kLong + "s.zyn.cfg",
         "{dir}" + kLong + "s.zyn.cfg(2): value is out range, which is 0-2"},
        {"an include cycle", {{kLong + "s.zyn.c", "#include \"s.zyn.c\"\n"}}, kLong + "s.zyn.c",
         "{dir}" + kLong + "s.zyn.c(1): circular include of 's.zyn.c'"},
    };
    for (const TCase& c : cases) RunCase(c);
}

}  // namespace
