#include "compiler/TSourceText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Bounded.h"
#include "tests/support/DirScope.h"
#include "tests/support/FileHandles.h"
#include "tests/support/Positioned.h"
#include "tests/support/TempDir.h"
#include "tests/support/Thrown.h"

namespace {

// "file:line:text" for each line.
std::vector<std::string> Dump(const TSourceText& source) {
    std::vector<std::string> out;
    for (const TSourceLine* line : source.lines)
        out.push_back(std::string(line->FileName()) + ":" + std::to_string(line->lineNo) + ":" + line->text.c_str());
    return out;
}

std::string ReadTextError(const std::string& text, const TSourceFileMap& includes = {}) {
    TSourceText source;
    return Thrown([&] { source.ReadText("main.zyn.c", text, includes); });
}

int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST(SourceText, LinesAreNumberedWithOneMoreEmptyLineAtTheEnd) {
    TSourceText source;
    source.ReadText("a.zyn.c", "one\ntwo\nthree\n");
    EXPECT_EQ(Dump(source), (std::vector<std::string>{"a.zyn.c:1:one", "a.zyn.c:2:two", "a.zyn.c:3:three",
                                                       "a.zyn.c:4:"}));
    TSourceText empty;
    empty.ReadText("e", "");
    EXPECT_EQ(Dump(empty), (std::vector<std::string>{"e:1:"}));
    TSourceText unterminated;
    unterminated.ReadText("u", "x");
    EXPECT_EQ(Dump(unterminated), (std::vector<std::string>{"u:1:x", "u:2:"}));
}

TEST(SourceText, CommentsAndLineEnds) {
    TSourceText source;
    source.ReadText("c",
                    "byte a; // note\r\n"
                    "// only a comment\r\n"
                    "  x = \"a//b\";\n"
                    "y = 4 / 2 /\n"
                    "\tz # w\r\n"
                    "cr\rinside\n");
    EXPECT_EQ(Dump(source), (std::vector<std::string>{"c:1:byte a; ", "c:2:", "c:3:  x = \"a", "c:4:y = 4 / 2 /",
                                                       "c:5:\tz # w", "c:6:cr\rinside", "c:7:"}));
}

// Lines of any length come whole and are numbered as lines, read from disk
// (where the file gives them in pieces of 1001 characters) or from memory.
TEST(SourceText, LongLinesAreReadWhole) {
    const std::string nul("\0", 1);
    const std::string text = std::string(1000, 'a') + "\n" + std::string(1001, 'b') + "\n" + std::string(2500, 'c') +
                             "\r\nx\ry\r\r\n" + "n" + nul + "ul\n" + "ab" + nul + std::string(1500, 'z') + "\n" +
                             std::string(1100, 'q') + nul + std::string(1000, 'r') + "\n\r\n" + std::string(1001, 'e');
    const std::vector<std::string> expected = {
        std::string(1000, 'a'), std::string(1001, 'b'), std::string(2500, 'c'),
        "x\ry\r",                // CR LF is a line end, a lone CR is not
        "n", "ab", std::string(1100, 'q'),  // a 0 byte ends the text, in the first piece of a line or a later one
        "", std::string(1001, 'e'), ""};   // a last line without a line end, then the empty line at the end
    TempDir dir;
    TSourceText fromDisk;
    fromDisk.ReadFile(dir.Write("long.txt", text).c_str());
    TSourceText fromMemory;
    fromMemory.ReadText("long.txt", text);
    for (const TSourceText* source : {&fromDisk, &fromMemory}) {
        std::vector<std::string> lines;
        for (const TSourceLine* line : source->lines) {
            EXPECT_EQ(line->lineNo, static_cast<int>(lines.size()) + 1);
            lines.emplace_back(line->text.c_str());
        }
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(source->TextBytes(), static_cast<std::int64_t>(text.size()));
    }
}

// A UTF-8 byte order mark is skipped at the very start of a file, main file
// or header, from disk or from memory, and counted as text; anywhere else
// its bytes stay in the line.
TEST(SourceText, ByteOrderMarkAtTheStartOfAFileIsSkipped) {
    const std::string mark = "\xEF\xBB\xBF";
    const struct {
        std::string main;
        std::string header;
        std::vector<std::string> lines;  // "file:line:text", the main file "m", the header "h"
    } cases[] = {
        {mark + "#include \"h\"\nx", mark + "y\n", {"h:1:y", "h:2:", "m:2:x", "m:3:"}},
        {mark, "", {"m:1:"}},  // the mark alone reads as an empty file
        {mark + "\n" + mark + "z" + mark, "", {"m:1:", "m:2:" + mark + "z" + mark, "m:3:"}},
        {mark + mark + "a", "", {"m:1:" + mark + "a", "m:2:"}},
        {"\xEF\xBB" + std::string("b"), "", {"m:1:\xEF\xBB" "b", "m:2:"}},  // part of a mark is no mark
    };
    TempDir dir;
    for (const auto& c : cases) {
        const std::string main = dir.Write("m", c.main);
        const std::string header = dir.Write("h", c.header);
        TSourceText fromDisk;
        fromDisk.ReadFile(main.c_str());
        TSourceText fromMemory;
        fromMemory.ReadText("m", c.main, {{"h", c.header}});
        for (const TSourceText* source : {&fromDisk, &fromMemory}) {
            std::vector<std::string> lines = Dump(*source);
            for (std::string& line : lines) {
                if (line.starts_with(dir.Path(""))) line.erase(0, dir.Path("").size());
            }
            EXPECT_EQ(lines, c.lines) << c.main;
            const bool included = c.main.find("#include") != std::string::npos;
            EXPECT_EQ(source->TextBytes(), static_cast<std::int64_t>(c.main.size() + (included ? c.header.size() : 0)));
        }
    }
}

TEST(SourceText, IncludedLinesComeInPlaceWithTheirOwnFileAndNumbers) {
    const TSourceFileMap includes = {
        {"ports.inc", "const byte P = 1;\n#include \"deep.h\"\nbyte q;"},
        {"deep.h", "// deep\nbyte d;"},
    };
    TSourceText source;
    source.ReadText("main.zyn.c", "before\n  #  include <ports.inc> trailing\nafter\n", includes);
    EXPECT_EQ(Dump(source),
              (std::vector<std::string>{"main.zyn.c:1:before", "ports.inc:1:const byte P = 1;", "deep.h:1:",
                                        "deep.h:2:byte d;", "deep.h:3:", "ports.inc:3:byte q;", "ports.inc:4:",
                                        "main.zyn.c:3:after", "main.zyn.c:4:"}));
    ASSERT_EQ(source.files.Count(), 3);
    EXPECT_STREQ(source.files.At(0)->path.c_str(), "main.zyn.c");
    EXPECT_STREQ(source.files.At(1)->path.c_str(), "ports.inc");
    EXPECT_STREQ(source.files.At(2)->path.c_str(), "deep.h");
}

// A bad directive gives the file and line that hold it, in the main file
// and in a header.
TEST(SourceText, DirectiveErrors) {
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {"#define X 1", "unknown preprocessor directive"},
        {"#", "no valid name given"},
        {"# 5", "no valid name given"},
        {"#include h", "invalid include directive"},
        {"#include", "invalid include directive"},
        {"#include \"h>", "missing '\"'"},
        {"#include <h", "missing '>'"},
        {"#include <h|x>", "missing '>'"},
        {"#include \"\"", "no file name given"},
        {"#include \"nothere.h\"", "unable to open file 'nothere.h'"},
    };
    for (const Case& c : cases) {
        const TSourceFileMap includes = {{"h", "x"}, {"bad.h", std::string("\n\n") + c.line}};
        EXPECT_EQ(ReadTextError(std::string("x\n") + c.line, includes), std::string("main.zyn.c(2): ") + c.error);
        EXPECT_EQ(ReadTextError("#include \"h\"\n#include \"bad.h\"", includes), std::string("bad.h(3): ") + c.error);
    }
    EXPECT_EQ(ReadTextError("#include \"h\"", {{"h", "x"}}), "(nothing thrown)");
}

TEST(SourceText, CircularAndTooDeepIncludesArePositionedErrors) {
    EXPECT_EQ(ReadTextError("\n#include \"self\"", {{"self", "#include \"self\""}}),
              "self(1): circular include of 'self'");
    EXPECT_EQ(ReadTextError("#include \"a\"", {{"a", "x\n#include \"b\""}, {"b", "#include \"a\""}}),
              "b(1): circular include of 'a'");

    // A chain of 16 includes below the main file is read; a 17th level is not.
    TSourceFileMap chain;
    for (int i = 1; i <= 17; ++i) {
        std::string name = "f";
        name += std::to_string(i);
        chain[name] = i < 17 ? "#include \"f" + std::to_string(i + 1) + "\"" : "end";
    }
    {
        TSourceFileMap sixteen = chain;
        sixteen["f16"] = "end";
        TSourceText source;
        source.ReadText("main", "#include \"f1\"", sixteen);
        EXPECT_EQ(source.files.Count(), 17);
    }
    EXPECT_EQ(ReadTextError("#include \"f1\"", chain), "f16(1): includes nested deeper than 16 levels");

    // The same header included twice in a row is no cycle.
    TSourceText twice;
    twice.ReadText("main", "#include \"h\"\n#include \"h\"", {{"h", "x"}});
    EXPECT_EQ(twice.files.Count(), 3);
}

TEST(SourceText, ManyIncludesAreBounded) {
    // Fan-out of 4 over 8 levels would read 87381 files.
    TSourceFileMap fan;
    for (int i = 0; i < 8; ++i) {
        std::string text;
        for (int k = 0; k < 4; ++k) text += "#include \"l" + std::to_string(i + 1) + "\"\n";
        fan["l" + std::to_string(i)] = text;
    }
    fan["l8"] = "x";
    const std::string error = ReadTextError("#include \"l0\"", fan);
    EXPECT_NE(error.find("): too many included files"), std::string::npos) << error;
}

TEST(SourceText, FilesOnDiskQuoteFormPrefersCurrentDirectory) {
    TempDir work;
    std::filesystem::create_directories(work.Path("cur"));
    std::filesystem::create_directories(work.Path("prog"));
    work.Write("cur/both.h", "cur");
    work.Write("prog/both.h", "prog");
    work.Write("cur/onlycur.h", "only cur");
    work.Write("prog/onlyprog.h", "only prog");
    const std::string main = work.Write("main.zyn.c",
                                        "#include \"both.h\"\n#include <both.h>\n"
                                        "#include <onlycur.h>\n#include \"onlyprog.h\"\n");
    DirScope scope(work.Path("cur"), work.Path("prog") + "/");
    TSourceText source;
    source.ReadFile(main.c_str());
    const std::string prog = work.Path("prog") + "/";
    EXPECT_EQ(Dump(source), (std::vector<std::string>{"both.h:1:cur", "both.h:2:", prog + "both.h:1:prog",
                                                       prog + "both.h:2:", "onlycur.h:1:only cur", "onlycur.h:2:",
                                                       prog + "onlyprog.h:1:only prog", prog + "onlyprog.h:2:",
                                                       main + ":5:"}));
    EXPECT_EQ(Thrown([&] {
                  TSourceText missing;
                  missing.ReadFile(work.Path("nothere").c_str());
              }),
              AsErrorText("unable to open file '" + work.Path("nothere") + "'"));
    EXPECT_EQ(Thrown([] {
                  TSourceText unnamed;
                  unnamed.ReadFile("");
              }),
              "no file name given");
}

TEST(SourceText, NoFileStaysOpenAfterReadingOrOnError) {
    TempDir work;
    const std::string a = work.Write("a.h", "#include \"" + work.Path("b.h") + "\"\nA");
    work.Write("b.h", "#include \"" + work.Path("c.h") + "\"\nB");
    work.Write("c.h", "C");
    const std::string loop = work.Write("loop.h", "#include \"" + work.Path("loop.h") + "\"");
    const std::string bad = work.Write("bad.h", "#include \"" + work.Path("b.h") + "\"\n#pragma");
    const int before = OpenDescriptors();
    {
        TSourceText source;
        source.ReadFile(a.c_str());
        EXPECT_EQ(source.lines.Count(), 6);
        EXPECT_EQ(OpenDescriptors(), before);
        for (const TFile* file : source.files) EXPECT_EQ(file->file, nullptr);
        TSourceText cyclic;
        EXPECT_EQ(Thrown([&] { cyclic.ReadFile(loop.c_str()); }),
                  Positioned({{loop, 1}}, "circular include of '" + loop + "'"));
        EXPECT_EQ(OpenDescriptors(), before);
        TSourceText failing;
        EXPECT_EQ(Thrown([&] { failing.ReadFile(bad.c_str()); }),
                  Positioned({{bad, 2}}, "unknown preprocessor directive"));
        EXPECT_EQ(OpenDescriptors(), before);
    }
}

// At most 1 MB of text, line ends included, in all files together: an
// include that would cross the bound fails at its directive, a line that
// crosses it at that line.
TEST(SourceText, TextIsBoundTo1MB) {
    const std::int64_t bound = TSourceText::kMaxTextBytes;
    std::string lines;
    for (int i = 0; i < 1048; ++i) lines += std::string(1000, ';') + "\n";  // 1048 * 1001 bytes cross it
    EXPECT_EQ(ReadTextError(lines), "main.zyn.c(1048): source text exceeds 1 MB");
    EXPECT_EQ(ReadTextError("x\n" + std::string(bound, ';')), "main.zyn.c(2): source text exceeds 1 MB");
    const std::string more = lines.substr(0, 600000);
    EXPECT_EQ(ReadTextError("x\n#include \"a\"\n#include \"a\"\n", {{"a", more}}), "main.zyn.c(3): source text exceeds 1 MB");
    TSourceText exact;
    exact.ReadText("exact", "#include \"a\"\n" + std::string(bound - 13, ';'), {{"a", ""}});
    EXPECT_EQ(exact.TextBytes(), bound);

    // What was read before, for the same import, counts.
    TSourceText after(bound - 3);
    EXPECT_EQ(Thrown([&] { after.ReadText("late", "ab\ncd\n"); }), "late(2): source text exceeds 1 MB");
}

TEST(SourceText, IncludesHoldNoMoreFileHandlesThanTheirDepth) {
    TempDir work;
    work.Write("inc.h", "x\n");
    std::string many;
    for (int i = 0; i < 300; ++i) many += "#include \"" + work.Path("inc.h") + "\"\n";
    const std::string main = work.Write("main.zyn.c", many);
    // Checked once the handles are back: a failure report needs some.
    int lines = 0;
    std::string error;
    {
        // Two handles: the main file's and the include's (the one its
        // search opened).
        TUsedUpFileHandles used(2);
        TSourceText source;
        source.ReadFile(main.c_str());
        lines = source.lines.Count();
    }
    {
        TUsedUpFileHandles used(1);
        TSourceText source;
        error = Thrown([&] { source.ReadFile(main.c_str()); });
    }
    EXPECT_EQ(lines, 601);
    // With no handle left for it, the include says so at its directive:
    // however long the folder, the names, the line and the reason stay.
    EXPECT_NE(error.find("main.zyn.c(1): unable to open file '"), std::string::npos) << error;
    EXPECT_TRUE(error.ends_with("/inc.h': too many open files")) << error;
    EXPECT_LE(error.size(), 199u);
}

TEST(SourceText, CircularIncludeThroughAnotherPathIsFound) {
    TempDir work;
    std::filesystem::create_directories(work.Path("sub"));
    const std::string main = work.Write("sub/x.h", "#include \"../sub/./x.h\"");
    DirScope scope(work.Path("sub"), "");
    TSourceText source;
    EXPECT_EQ(Thrown([&] { source.ReadFile(main.c_str()); }),
              Positioned({{main, 1}}, "circular include of '../sub/./x.h'"));
}

}  // namespace
