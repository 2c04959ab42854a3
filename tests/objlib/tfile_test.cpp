/*
 * Tests TFile, which reads a text file line by line after OpenRead, and the TStringCursor helpers
 * that scan names in a TString. ReadAll collects lines until eof is set and joins them with '|',
 * so that one string can describe a whole file. Across calls the file keeps lineNo, bytesRead and
 * cut. Errors arrive as thrown const char* texts.
 */
#include "objlib/TFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/Bounded.h"
#include "tests/support/FileHandles.h"
#include "tests/support/TempDir.h"
#include "tests/support/Thrown.h"
#include "objlib/TStringCursor.h"

namespace {

// eof is checked after ReadLine and before the line is used, because the call that reaches the end
// returns an empty line that is not part of the file. lineNos records the count after each line.
std::string ReadAll(TFile& f, std::vector<int>* lineNos = nullptr) {
    std::string out;
    while (true) {
        TString line = f.ReadLine();
        if (f.eof) break;
        out += line.c_str();
        out += '|';
        if (lineNos) lineNos->push_back(f.lineNo);
    }
    return out;
}

TEST(TFileTest, LinesAndLineEnds) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        const char* lines;
        int count;
    } cases[] = {
        {"plain", "one\ntwo\n", "one|two|", 2},
        {"nolast", "one\ntwo", "one|two|", 2},
        {"empty", "", "", 0},
        {"crlf", "one\r\ntwo\r\n", "one|two|", 2},
        {"lonecr", "a\rb\n", "a\rb|", 1},
        {"blank", "\n\nx\n", "||x|", 3},
        {"zero", std::string("ab\0cd\nx\n", 8), "ab|x|", 2},
        {"mark", "\xEF\xBB\xBFone\n\xEF\xBB\xBFtwo", "one|\xEF\xBB\xBFtwo|", 2},  // skipped at the start only
        {"onlymark", "\xEF\xBB\xBF", "", 0},
        {"nomark", "\xEF\xBB", "\xEF\xBB|", 1},
    };
    // A lone CR stays inside the line. With a zero byte, c_str shows only "ab". The three-byte
    // UTF-8 mark is dropped only at the very start and only when it is complete.
    for (const auto& c : cases) {
        TFile f(dir.Write(c.name, c.bytes).c_str());
        f.OpenRead();
        EXPECT_EQ(ReadAll(f), c.lines) << c.name;
        EXPECT_EQ(f.lineNo, c.count) << c.name;
        EXPECT_TRUE(f.ReadLine() == "");  // stays at the end
        EXPECT_TRUE(f.eof);
        // bytesRead counts every byte, including line ends and a skipped mark.
        EXPECT_EQ(f.bytesRead, static_cast<std::int64_t>(c.bytes.size())) << c.name;  // line ends counted
    }
}

// A piece holds at most 1001 characters, and cut says whether more of that line follows. A line of
// exactly 1001 is returned cut and then followed by an empty piece, and 2500 characters come as
// 1001, 1001 and 498.
TEST(TFileTest, LongLinesComeInPiecesOf1001) {
    TempDir dir;
    const std::string l1000(1000, 'a'), l1001(1001, 'b'), l2500(2500, 'c');
    TFile f(dir.Write("long", l1000 + "\n" + l1001 + "\n" + l2500 + "\r\n").c_str());
    f.OpenRead();
    std::vector<std::string> lines;
    std::vector<bool> cut;  // whether the line goes on in the next piece
    while (true) {
        TString line = f.ReadLine();
        if (f.eof) break;
        lines.emplace_back(line.c_str());
        cut.push_back(f.cut);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{l1000, l1001, "", std::string(1001, 'c'), std::string(1001, 'c'),
                                                std::string(498, 'c')}));
    EXPECT_EQ(cut, (std::vector<bool>{false, true, false, true, true, false}));
    EXPECT_FALSE(f.cut);
    // A CR LF pair counts as one newline even where it straddles a piece.
    TFile g(dir.Write("straddle", std::string(1000, 'd') + "\r\nx\n").c_str());
    g.OpenRead();
    EXPECT_EQ(ReadAll(g), std::string(1000, 'd') + "|x|");
}

TEST(TFileTest, Errors) {
    TempDir dir;
    TFile notOpen(dir.Write("a", "x\n").c_str());
    // Reading before OpenRead throws rather than returning an empty line.
    EXPECT_THROW(notOpen.ReadLine(), const char*);
    try {
        notOpen.ReadLine();
    } catch (const char* t) {
        EXPECT_STREQ(t, "file is not open");
    }
    TFile noName("");
    try {
        noName.OpenRead();
        FAIL();
    } catch (const char* t) {
        EXPECT_STREQ(t, "no file name given");
    }
    const std::string missing = dir.Path("missing");
    TFile gone(missing.c_str());
    try {
        gone.OpenRead();
        FAIL();
    } catch (const char* t) {
        EXPECT_EQ(std::string(t), AsErrorText("unable to open file '" + missing + "'"));
    }
    // A failed open leaves no handle behind.
    EXPECT_EQ(gone.file, nullptr);
    // A directory or a FIFO is not a text file.
    TFile folder(dir.Path("").c_str());
    EXPECT_THROW(folder.OpenRead(), const char*);
    const std::string fifo = dir.Path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    TFile pipe(fifo.c_str());
    EXPECT_THROW(pipe.OpenRead(), const char*);
    // Exists answers false for a FIFO as well.
    EXPECT_FALSE(TFile::Exists(fifo.c_str()));
}

TEST(TFileTest, NoFileHandleLeftIsSaidSo) {
    TempDir dir;
    const std::string path = dir.Write("there", "x\n");
    std::vector<std::string> texts;
    {
        // Checked once the handles are back: a failure report needs some.
        TUsedUpFileHandles used(0);
        TFile f(path.c_str());
        texts = {Thrown([&] { f.OpenRead(); }), Thrown([&] { TFile::Exists(path.c_str()); })};  // not a plain "no"
    }
    // However long the folder, the file's own name and the reason are told.
    for (const std::string& text : texts) {
        EXPECT_EQ(text.rfind("unable to open file '", 0), 0u) << text;
        EXPECT_TRUE(text.ends_with("/there': too many open files")) << text;
        // Even a long folder path is kept within 199 characters.
        EXPECT_LE(text.size(), 199u);
    }
}

TEST(TFileTest, ExistsAndReopen) {
    TempDir dir;
    EXPECT_TRUE(TFile::Exists(dir.Write("e", "1\n2\n").c_str()));
    EXPECT_FALSE(TFile::Exists(dir.Path("nope").c_str()));
    EXPECT_THROW(TFile::Exists(""), const char*);
    TFile f(dir.Path("e").c_str());
    f.OpenRead();
    f.ReadLine();
    f.OpenRead();  // starts again from the beginning; the count goes on
    EXPECT_TRUE(f.ReadLine() == "1");
    // The count is 2: one line read before the reopen and one after it.
    EXPECT_EQ(f.lineNo, 2);
    TFile copy(f);  // a copy never shares the open handle
    EXPECT_EQ(copy.file, nullptr);
    EXPECT_EQ(copy.lineNo, 2);
    // The copy keeps the same path as the original.
    EXPECT_TRUE(copy.path == f.path.c_str());
}

TEST(TStringCursorTest, NamesAndBlanks) {
    TString text("   _x1+rest");
    TStringCursor cursor{&text, 0};
    // AtName skips the leading blanks, which moves pos to 3 before it checks the character.
    EXPECT_TRUE(cursor.AtName());
    EXPECT_EQ(cursor.pos, 3);
    EXPECT_TRUE(cursor.ReadName() == "_x1");
    // Reading "_x1" from position 3 leaves pos at 6, and Peek does not move it.
    EXPECT_EQ(cursor.Peek(), '+');
    EXPECT_EQ(cursor.pos, 6);

    // A digit first, only blanks, an empty text and a non-name character all throw the same text.
    for (const char* bad : {" 9abc", "   ", "", "+x"}) {
        TString t(bad);
        TStringCursor c{&t, 0};
        try {
            c.ReadName();
            FAIL() << bad;
        } catch (const char* e) {
            EXPECT_STREQ(e, "no valid name given");
        }
    }
    TString end("ab");
    TStringCursor c{&end, 0};
    EXPECT_TRUE(c.ReadName() == "ab");
    // At the end of the text, Peek returns 0.
    EXPECT_EQ(c.Peek(), 0);
}

TEST(TStringCursorTest, CharacterTests) {
    // Only tab, newline, CR and space count as blanks. A name starts only with an ASCII letter or
    // an underscore, so a byte above 127 does not start one.
    for (char c : {'\t', '\n', '\r', ' '}) EXPECT_TRUE(IsBlank(c));
    for (char c : {'\v', '\f', 'a', '\0'}) EXPECT_FALSE(IsBlank(c));
    for (char c : {'a', 'z', 'A', 'Z', '_'}) EXPECT_TRUE(IsNameStart(c));
    for (char c : {'0', '9', '$', '@', '[', '`', '{', static_cast<char>(0xE4)}) EXPECT_FALSE(IsNameStart(c));
}

}  // namespace
