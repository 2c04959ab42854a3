// Every error text of the compiler with its position, in one table.
#include <gtest/gtest.h>

#include <string>

#include "tests/compiler/CompileFixture.h"

namespace {

using namespace compiler_test;

// Line 1 of every source below; line 2 holds the case's own text.
const char* const kPrelude =
    "byte x; byte arr[4]; byte f(byte a, byte b) { return a; } void inc(byte &v) { v += 1; } "
    "byte g(byte p) { return p; }\n";

struct ErrorCase {
    const char* source;   // line 2 of the file
    const char* message;  // the whole error text
};

const ErrorCase kErrors[] = {
    // Expressions.
    {"void main() { 5 = x; }", "test.zyn.c(2): l-value required"},
    {"void main() { 5 += x; }", "test.zyn.c(2): l-value required"},
    {"void main() { x = (1 + 2; }", "test.zyn.c(2): missing parenthesis"},
    {"void main() { x = \"s\"; }", "test.zyn.c(2): string not allowed here"},
    {"void main() { x = ); }", "test.zyn.c(2): unexpected or missing character in expression"},
    {"void main() { x = * 2; }", "test.zyn.c(2): unexpected or missing character in expression"},
    {"void main() { x = q; }", "test.zyn.c(2): 'q' not found"},
    {"void main() { x = h(); }", "test.zyn.c(2): 'h' not found"},
    {"void main() { x = x[1]; }", "test.zyn.c(2): indexed access not allowed here"},
    {"byte h(byte p) { return p[0]; }", "test.zyn.c(2): indexed access is not allowed here"},
    {"void main() { x = arr[1; }", "test.zyn.c(2): missing closing square braket"},
    {"void main() { x = f(1); }", "test.zyn.c(2): call of function 'f' does not match count of parameters"},
    {"void main() { x = f(1, 2, 3); }", "test.zyn.c(2): call of function 'f' does not match count of parameters"},
    {"void main() { x = g(); }", "test.zyn.c(2): call of function 'g' does not match count of parameters"},
    {"void main() { inc(3); }", "test.zyn.c(2): parameter 'v' can't reference a constant"},
    {"void main() { x = x ~ 1; }", "test.zyn.c(2): unexpected operator"},
    {"void main() { x = x ! 1; }", "test.zyn.c(2): unexpected operator"},
    {"void main() { x = 1 / 0; }", "test.zyn.c(2): division by zero"},
    {"void main() { x = 5 % (3 - 3); }", "test.zyn.c(2): division by zero"},
    {"void main() { x = 12ab; }", "test.zyn.c(2): illegal number"},
    {"void main() { x = '\\q'; }", "test.zyn.c(2): illegal character format"},
    {"void main() { x = 1 +", "unexpected end of file from line 3\n"},
    {"const byte C = x;", "test.zyn.c(2): constant value required"},
    {"const byte C = g(1);", "test.zyn.c(2): constant value required"},
    // Statements.
    {"void main() { a: ; a: ; }", "test.zyn.c(2): duplicate label 'a'"},
    {"void main() { if x) ; }", "test.zyn.c(2): missing parenthesis"},
    {"void main() { if (x ; }", "test.zyn.c(2): missing parenthesis"},
    {"void main() { while x) ; }", "test.zyn.c(2): missing parenthesis"},
    {"void main() { while (x ; }", "test.zyn.c(2): missing parenthesis"},
    {"void main() { do ; x; }", "test.zyn.c(2): while expected"},
    {"void main() { do ; }", "test.zyn.c(2): while expected"},
    {"void main() { do ; while x); }", "test.zyn.c(2): missing parenthesis before while condition"},
    {"void main() { do ; while (x; }", "test.zyn.c(2): missing parenthesis after while condition"},
    {"void main() { do ; while (x) ; }", "test.zyn.c(2): missing semikolon after while condition"},
    {"void main() { for x;;) ; }", "test.zyn.c(2): missing parenthesis after for"},
    {"void main() { for (x x;;) ; }", "test.zyn.c(2): missing semicolon in for section 1"},
    {"void main() { for (; x x;) ; }", "test.zyn.c(2): missing semicolon in for section 2"},
    {"void main() { for (;; x x) ; }", "test.zyn.c(2): missing parenthesis after for section 3"},
    {"void main() { switch x) { } }", "test.zyn.c(2): missing parenthesis after switch"},
    {"void main() { switch (x { } }", "test.zyn.c(2): missing parenthesis in switch statement"},
    {"void main() { switch (x) case 1: ; }", "test.zyn.c(2): missing '{' in switch statement"},
    {"void main() { switch (x) { case 1 x = 1; } }", "test.zyn.c(2): missing ':' for case statement"},
    {"void main() { switch (x) { default x = 1; } }", "test.zyn.c(2): missing ':' for default statement"},
    {"void main() { switch (x) { case 1: case 0 + 1: ; } }",
     "test.zyn.c(2): constant value used twice in switch statement"},
    {"void main() { switch (x) { case x: ; } }", "test.zyn.c(2): constant value required"},
    {"void main() { switch (x) { default: case 3: ; } }", "test.zyn.c(2): default statement must be last statement"},
    {"void main() { switch (x) { default: default: ; } }", "test.zyn.c(2): default statement can only appear once"},
    {"void main() { while (1) break }", "test.zyn.c(2): missing semicolon after break"},
    {"void main() { break; }", "test.zyn.c(2): break outside of for, while, do/while or switch"},
    {"void main() { while (1) continue }", "test.zyn.c(2): missing semicolon after continue"},
    {"void main() { switch (x) { case 1: continue; } }",
     "test.zyn.c(2): continue outside of for, while or do/while"},
    {"void main() { goto a }", "test.zyn.c(2): missing semicolon after label"},
    {"void main() { goto 5; }", "test.zyn.c(2): no valid name given"},
    {"byte h() { return; }", "test.zyn.c(2): return value expected"},
    {"void main() { return 1; }", "test.zyn.c(2): missing semicolon"},
    {"void main() { x = 1 }", "test.zyn.c(2): missing semicolon"},
    {"void main() { goto nowhere; }", "test.zyn.c(2): unknown label"},
    {"byte h() { x = 1; }", "test.zyn.c(2): function 'h' must return a value"},
    // Declarations.
    {"secret int s = 1;", "test.zyn.c(2): invalid type 'int' for secret"},
    {"secret byte s[0] = {1};", "test.zyn.c(2): array size of 0 is not possible"},
    {"secret byte s[2} = {1, 2};", "test.zyn.c(2): missing closing square braket"},
    {"secret byte s[2] {1, 2};", "test.zyn.c(2): missing assignment of values"},
    {"secret byte s[2] = 1, 2;", "test.zyn.c(2): missing '{'"},
    {"secret byte s[2] = {1 2};", "test.zyn.c(2): missing comma in declaration for secret 's'"},
    {"secret byte s = 1 t = 2;", "test.zyn.c(2): missing comma in declaration for secret 's'"},
    {"secret byte s[4] = {1, 2, 3};", "test.zyn.c(2): size of array (3) does not match definition (4)"},
    {"secret byte s 1;", "test.zyn.c(2): missing assignment of a value"},
    {"secret byte s = 1, s = 2;", "test.zyn.c(2): 's' is duplicate"},
    {"const word C = 1;", "test.zyn.c(2): invalid type 'word' for constant"},
    {"const byte C 1;", "test.zyn.c(2): missing assignment of a value"},
    {"const byte C = 1 D = 2;", "test.zyn.c(2): missing comma in declaration for constant 'C'"},
    {"const byte C = 1, C = 2;", "test.zyn.c(2): 'C' is duplicate"},
    {"word y;", "test.zyn.c(2): invalid type 'word' for variable"},
    {"byte y = 1;", "test.zyn.c(2): invalid declaration for variable 'y'"},
    {"byte y[256];", "test.zyn.c(2): array size of 0 is not possible"},
    {"byte y[];", "test.zyn.c(2): unexpected or missing character in expression"},
    {"byte y[2;", "test.zyn.c(2): missing closing square braket"},
    {"byte x;", "test.zyn.c(2): 'x' is duplicate"},
    {"5;", "test.zyn.c(2): no valid name given"},
    {"word h() { }", "test.zyn.c(2): invalid return type 'word' for function 'h'"},
    {"void h(word a) { }", "test.zyn.c(2): invalid data type 'word'"},
    {"void h(void) { }", "test.zyn.c(2): invalid data type 'void'"},
    {"void h(byte a byte b) { }", "test.zyn.c(2): missing comma in declaration for function 'h'"},
    {"void h(byte a, byte a) { }", "test.zyn.c(2): 'a' is duplicate"},
    {"void h() sys 3;", "test.zyn.c(2): invalid prototype for function 'h'"},
    {"void h() system 3 void main() { }", "test.zyn.c(2): missing semicolon for system call"},
    {"void h() system x;", "test.zyn.c(2): constant value required"},
    {"void h(byte a, byte b, byte c, byte d, byte e, byte f, byte g, byte h, byte i) system 3;",
     "test.zyn.c(2): system call 'h' has more than 8 parameters"},
    {"void f(byte a, byte b) { }", "test.zyn.c(2): different return types in redeclaration of function 'f'"},
    {"byte f(byte a) { }", "test.zyn.c(2): different count of parameters in redeclaration of function 'f'"},
    {"byte f(byte &a, byte b) { }", "test.zyn.c(2): different parameters in redeclaration of function 'f'"},
    {"byte f(byte a, byte b) system 9;", "test.zyn.c(2): different prototype in redeclaration of function 'f'"},
    {"void s() system 1; void t() system 1;", "test.zyn.c(2): system call has already been defined"},
    {"byte f(byte a, byte b) { return b; }", "test.zyn.c(2): function 'f' has already been declared"},
    {"void h() = 1;", "test.zyn.c(2): invalid function body"},
    {"void h() { x = 1;", "unexpected end of file from line 3\n"},
    // Linking: after the text, without a position.
    {"void h() { }", "'main' not found"},
    {"void main();", "function 'main' is declared but never defined"},
    {"void h(); void main() { h(); }", "function 'h' is declared but never defined"},
};

// Each row is compiled on its own, so one failing row cannot hide the others, and the source is
// streamed with a failure to name the row.
TEST(ErrorTable, EveryMessageWithItsPosition) {
    for (const ErrorCase& c : kErrors) {
        // The result of ErrorOf must equal the message exactly, the file and line prefix included.
        EXPECT_EQ(ErrorOf(std::string(kPrelude) + c.source), c.message) << c.source;
    }
}

// Covers errors inside include files, the line of a missing semicolon, the end of the text, and
// errors of directives.
TEST(ErrorTable, PositionsOfIncludedFilesAndOfTheEnd) {
    const TSourceFileMap includes = {
        {"ports.inc", "byte a;\n\n\n\n\n\nbyte a;\n"},
        {"ok.zyn.h", "// nothing\nbyte b;\n"},
    };
    EXPECT_EQ(ErrorOf("#include \"ok.zyn.h\"\n#include <ports.inc>\nvoid main() { }\n", includes),
              "ports.inc(7): 'a' is duplicate");
    // The line after an include counts within its own file.
    EXPECT_EQ(ErrorOf("#include \"ok.zyn.h\"\nbyte b;\n", includes), "test.zyn.c(2): 'b' is duplicate");
    // A ";" missing at a line's end is reported on the line of the next token.
    EXPECT_EQ(ErrorOf("byte x\n\nvoid main() { }\n"), "test.zyn.c(3): invalid declaration for variable 'x'");
    // Past the end: the number of lines of the whole text, includes counted.
    EXPECT_EQ(ErrorOf("#include \"ok.zyn.h\"\nvoid main() {\n", includes), "unexpected end of file from line 5\n");
    // Errors of a directive give its file and line, once.
    EXPECT_EQ(ErrorOf("\n#include <missing.h>\n", includes), "test.zyn.c(2): unable to open file 'missing.h'");
    EXPECT_EQ(ErrorOf("#include \"ok.zyn.h\"\n#define X 1\n", includes), "test.zyn.c(2): unknown preprocessor directive");
}

// The full message would hold the 306-character name plus the 21-character tail, so the 199
// characters asserted below show that the message is shortened.
TEST(ErrorTable, LongFileNamesKeepTheMessageWhole) {
    const std::string name(300, 'd');
    // 300 d's plus .zyn.c make 306 characters.
    const std::string file = name + ".zyn.c";
    TScript script;
    std::string error;
    // Compile errors arrive as a thrown const char*, caught below; a compile without error leaves
    // error empty, and the size check then fails.
    try {
        // The source is read from memory under the long name, so the name appears in positions
        // without any file on disk.
        TSourceText source;
        source.ReadText(file.c_str(), "byte x;\nbyte x;\n");
        CompileSource(source, script);
    } catch (const char* text) {
        error = text;
    }
    const std::string tail = "(2): 'x' is duplicate";
    // 199 characters in all: 3 for the leading ... and 21 for the tail leave 175 between them, out
    // of the 306 of the name.
    ASSERT_EQ(error.size(), 199u) << error;
    // The cut is marked at the front of the message.
    EXPECT_EQ(error.substr(0, 3), "...");
    EXPECT_EQ(error.substr(error.size() - tail.size()), tail);
    // The end of the name stays joined to its position, so the part kept is the name's tail, not
    // its head.
    EXPECT_NE(error.find("dddd.zyn.c(2)"), std::string::npos);
}

}  // namespace
