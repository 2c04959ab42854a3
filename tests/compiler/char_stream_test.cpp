/*
 * Tests TCharStream, which reads the lines of a TSourceText as one character sequence: line ends
 * read as blanks and the end as 0, with line and column kept. On top of Peek and Get it reads
 * names, numbers in decimal, hex and binary forms up to 32 bits, character literals and operators,
 * and it classifies the next token without consuming it. Errors are thrown as text, which Thrown
 * turns into a string, and what was read before an error stays consumed. A copy of a stream saves
 * a position that assignment restores.
 */
#include "compiler/TCharStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include "tests/support/Thrown.h"

namespace {

// A source text in memory with a stream on it.
struct Source {
    // text is declared before stream, so it is built first and destroyed last, and the lines the
    // stream attaches to outlive it.
    TSourceText text;
    TCharStream stream;
    explicit Source(const std::string& body) {
        text.ReadText("t.zyn.c", body);
        stream.Attach(text.lines);
    }
};

// Gives the value as decimal text or the error text, so one table column can hold both.
std::string NumberOrError(const std::string& text) {
    Source s(text);
    std::string result;
    const std::string error = Thrown([&] { result = std::to_string(s.stream.ReadNumber()); });
    return error == "(nothing thrown)" ? result : error;
}

std::string OperatorOrError(const std::string& text) {
    Source s(text);
    std::string result;
    const std::string error = Thrown([&] { result = s.stream.ReadOperator().c_str(); });
    return error == "(nothing thrown)" ? result : error;
}

TEST(CharStream, LineEndsReadAsBlanksAndTheEndAsZero) {
    Source s("ab\n\nc");
    // Lines: "ab", "", "c", "" (the reader's closing line).
    std::string read;
    while (s.stream.Peek() != 0) read += s.stream.Get();
    EXPECT_EQ(read, "ab  c  ");
    EXPECT_EQ(s.stream.line, 4);
    EXPECT_EQ(s.stream.Peek(), 0);
    EXPECT_EQ(s.stream.Get(), 0);
    EXPECT_EQ(s.stream.line, 4);
    EXPECT_EQ(s.stream.column, 0);
    EXPECT_TRUE(s.stream.AtEnd());
    EXPECT_EQ(s.stream.CurrentLine(), nullptr);

    // A stream attached to nothing behaves like one at its end.
    TCharStream detached;
    EXPECT_EQ(detached.Peek(), 0);
    EXPECT_EQ(detached.Get(), 0);
    EXPECT_EQ(detached.NextTokenKind(), kTokenEnd);
}

TEST(CharStream, NamesStopAtLineEndsAndNonNameCharacters) {
    // A name is letters, digits and underscores, not starting with a digit. Blanks and line ends
    // before it are skipped, and it stops at any other character.
    Source s("  alpha\nbeta_2x(gamma\t_");
    EXPECT_STREQ(s.stream.ReadName().c_str(), "alpha");
    EXPECT_STREQ(s.stream.ReadName().c_str(), "beta_2x");
    EXPECT_EQ(s.stream.Get(), '(');
    EXPECT_STREQ(s.stream.ReadName().c_str(), "gamma");
    EXPECT_TRUE(s.stream.AtName());
    EXPECT_STREQ(s.stream.ReadName().c_str(), "_");
    EXPECT_FALSE(s.stream.AtName());
    EXPECT_EQ(Thrown([&] { s.stream.ReadName(); }), "no valid name given");

    // The leading blank is skipped before the digit is rejected, so the column stays at 1.
    Source digit(" 9a");
    EXPECT_EQ(Thrown([&] { digit.stream.ReadName(); }), "no valid name given");
    EXPECT_EQ(digit.stream.column, 1);  // the blanks stay skipped
}

TEST(CharStream, PositionOfTheCurrentLineNamesFileAndNumber) {
    TSourceText text;
    text.ReadText("main.zyn.c", "a\n#include \"x.h\"\nb", {{"x.h", "\n  y"}});
    TCharStream stream(text.lines);
    stream.ReadName();
    stream.SkipBlanks();
    ASSERT_NE(stream.CurrentLine(), nullptr);
    EXPECT_STREQ(stream.CurrentLine()->FileName(), "x.h");
    EXPECT_EQ(stream.CurrentLine()->lineNo, 2);
    // A copy remembers the position; assigning it back restores it.
    const TCharStream mark(stream);
    EXPECT_STREQ(stream.ReadName().c_str(), "y");
    stream = mark;
    EXPECT_STREQ(stream.ReadName().c_str(), "y");
    EXPECT_STREQ(stream.ReadName().c_str(), "b");
    EXPECT_STREQ(stream.CurrentLine()->FileName(), "main.zyn.c");
    EXPECT_EQ(stream.CurrentLine()->lineNo, 3);
}

// NextTokenKind only looks and does not skip blanks, so " x" is Other. A quoted character counts
// as a number, and a byte above 127 is Other.
TEST(CharStream, TokenKinds) {
    const struct {
        const char* text;
        int kind;
    } cases[] = {
        {"(", kTokenOpen},      {")", kTokenClose},     {"7", kTokenNumber},    {"'a'", kTokenNumber},
        {"\"s\"", kTokenString}, {"x", kTokenName},      {"_", kTokenName},      {"~", kTokenOperator},
        {"!", kTokenOperator},  {"|", kTokenOperator},  {"^", kTokenOperator},  {"%", kTokenOperator},
        {",", kTokenComma},     {";", kTokenSemicolon}, {"{", kTokenOther},     {"[", kTokenOther},
        {"$", kTokenOther},     {" x", kTokenOther},    {"\xC4", kTokenOther},
    };
    for (const auto& c : cases) {
        Source s(c.text);
        EXPECT_EQ(s.stream.NextTokenKind(), c.kind) << c.text;
    }
    Source lineEnd("x");
    lineEnd.stream.Skip();
    EXPECT_EQ(lineEnd.stream.NextTokenKind(), kTokenOther);  // the blank of the line end
}

// A leading 0 is not octal, so 012 is 12. A final h wins over a b that is a hex digit, so 0b1h is
// 0xB1, 177. A prefix with no digits gives 0, while a prefix plus a suffix, or a letter outside
// the base, is illegal.
TEST(CharStream, Numbers) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"10", "10"},           {"0x0A", "10"},        {"0X0a", "10"},         {"0Ah", "10"},
        {"0aH", "10"},          {"1010b", "10"},       {"0b1010", "10"},       {"0B1010", "10"},
        {"1010B", "10"},        {"012", "12"},         {"0", "0"},             {"7", "7"},
        {"0x", "0"},            {"0b", "0"},           {"0h", "0"},            {"000", "0"},
        {"0x1b", "27"},         {"0b1h", "177"},       {"0xFF", "255"},        {"4294967295", "4294967295"},
        {"0x1h", "illegal number"}, {"1_0", "illegal number"},
        {"12ab", "illegal number"}, {"0b102", "illegal number"}, {"19h", "25"}, {"x1", "illegal number"},
        {"255;", "255"},        {"3)", "3"},
        // 32 bits at most, in every base; leading zeros do not count.
        {"4294967296", "illegal number"}, {"4294967301", "illegal number"}, {"99999999999", "illegal number"},
        {"0xFFFFFFFF", "4294967295"}, {"0x100000000", "illegal number"}, {"100000000h", "illegal number"},
        {"0b11111111111111111111111111111111", "4294967295"}, {"0b100000000000000000000000000000000", "illegal number"},
        {"000004294967295", "4294967295"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberOrError(c.text), c.expected) << c.text;

    // The number ends at the line end.
    Source s("12\n34");
    EXPECT_EQ(s.stream.ReadNumber(), 12u);
    s.stream.SkipBlanks();
    EXPECT_EQ(s.stream.ReadNumber(), 34u);
    // ReadNumberText returns the raw spelling and leaves the following character unread.
    Source text("0x1F+");
    EXPECT_STREQ(text.stream.ReadNumberText().c_str(), "0x1F");
    EXPECT_EQ(text.stream.Peek(), '+');
}

// Only n, a, b, r and t are accepted as escapes, and a lone quote between quotes is 39. 0xE4 is
// 228, read as -28 and widened to 32 bits, giving 4294967268.
TEST(CharStream, CharacterLiterals) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"'A'", "65"},
        {"'\\n'", "10"},
        {"'\\a'", "7"},
        {"'\\b'", "8"},
        {"'\\r'", "13"},
        {"'\\t'", "9"},
        {"'''", "39"},
        {"' '", "32"},
        {"'\\0'", "illegal character format"},
        {"'\\''", "illegal character format"},
        {"'\\\\'", "illegal character format"},
        {"'ab'", "illegal character format"},
        {"'a", "illegal character format"},
        {"'", "illegal character format"},
        {"'\\", "illegal character format"},
        {"'\xE4'", "4294967268"},  // a byte above 127 widens as a signed character
    };
    for (const auto& c : cases) EXPECT_EQ(NumberOrError(c.text), c.expected) << c.text;

    // The line end reads as a blank inside a literal too.
    Source s("'\n'");
    EXPECT_EQ(s.stream.ReadNumber(), 32u);
}

// The longest operator of up to three characters is taken, so "===" gives "==" and "<<<" gives
// "<<". A blank ends it ("+ =" is "+"). "&&=" and "++" fall back to a shorter operator. "~" is an
// operator token to NextTokenKind, but ReadOperator refuses it.
TEST(CharStream, Operators) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"!", "!"},     {"!=", "!="},   {"%=", "%="},   {"*=", "*="},  {"+=", "+="},  {"-=", "-="},
        {"/=", "/="},   {"==", "=="},   {"^=", "^="},   {"===", "=="}, {"+ =", "+"},  {"++", "+"},
        {"&&", "&&"},   {"&&=", "&&"},  {"&=", "&="},   {"&", "&"},    {"||", "||"},  {"|=", "|="},
        {"<<=", "<<="}, {">>=", ">>="}, {"<=", "<="},   {">=", ">="},  {"<<", "<<"},  {"< <", "<"},
        {"<>", "<"},    {"<<<", "<<"},  {"-1", "-"},    {"~", "unexpected operator"},
        {"}", "unexpected operator"},   {"a", "unexpected operator"}, {"\"", "unexpected operator"},
    };
    for (const auto& c : cases) EXPECT_EQ(OperatorOrError(c.text), c.expected) << c.text;

    // An operator never continues on the next line.
    Source s("<\n=");
    EXPECT_STREQ(s.stream.ReadOperator().c_str(), "<");
}

// "0x1h" is consumed up to and including the h before the error, so the semicolon is next.
TEST(CharStream, ErrorsLeaveConsumedCharactersConsumed) {
    Source s("0x1h;");
    EXPECT_EQ(Thrown([&] { s.stream.ReadNumber(); }), "illegal number");
    EXPECT_EQ(s.stream.Peek(), ';');
}

}  // namespace
