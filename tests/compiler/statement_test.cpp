// The statement compiler: the layouts of the control statements, and what
// they do on the test script machine.
#include <gtest/gtest.h>

#include <string>

#include "tests/compiler/CompileFixture.h"

namespace {

using namespace compiler_test;

// x=8 i=9 n=10 arr=11..14; main (the only function, at 2) has its first
// temporary at 15.
const char* const kDecls = "byte x; byte i; byte n; byte arr[4];\n";

// Compiles kDecls followed by a main holding body. A compile error fails the calling test. The
// result is main's code without its last byte, so the cases below list only the statements' own
// bytes. The empty() check keeps pop_back off an empty result.
Bytes MainBody(const std::string& body) {
    const Compiled c = Compile(std::string(kDecls) + "void main() {\n" + body + "\n}\n");
    EXPECT_TRUE(c.ok()) << body << ": " << c.error;
    Bytes bytes = BodyOf(c, "main");
    if (!bytes.empty()) bytes.pop_back();
    return bytes;
}

// Operands follow the addresses in kDecls: 8 is x, 9 is i, 10 is n, and 15 is main's first
// temporary. "if (1)" starts with 0xA0 where "if (x)" starts with 0x20. Statements with no effect,
// such as "x; ; { } i;", give no bytes at all.
TEST(Statement, LayoutsOfTheControlStatements) {
    const struct {
        const char* body;
        Bytes bytes;
    } cases[] = {
        {"for (;;) { }", {0x18, 0x02}},
        {"if (x) i = 1; else i = 2;", {0x20, 0x0A, 8, 0xE0, 9, 1, 0x18, 0x0D, 0xE0, 9, 2}},
        {"if (x) i = 1; n = 2;", {0x20, 0x08, 8, 0xE0, 9, 1, 0xE0, 10, 2}},
        {"if (1) i = 1;", {0xA0, 0x08, 1, 0xE0, 9, 1}},
        {"while (i < 3) i += 1;", {0x70, 15, 9, 3, 0x20, 0x0F, 15, 0x74, 9, 9, 1, 0x18, 0x02}},
        {"do i += 1; while (i < 3);", {0x74, 9, 9, 1, 0x70, 15, 9, 3, 0x24, 0x02, 15}},
        // continue runs the third section, then the condition.
        {"for (i = 0; i < 3; i += 1) { continue; }",
         {0xE0, 9, 0, 0x70, 15, 9, 3, 0x20, 0x14, 15, 0x18, 0x0E, 0x74, 9, 9, 1, 0x18, 0x05}},
        // Without a third section it goes straight to the condition.
        {"for (; i < 3;) { continue; }", {0x70, 15, 9, 3, 0x20, 0x0D, 15, 0x18, 0x02, 0x18, 0x02}},
        {"while (1) { break; }", {0xA0, 0x09, 1, 0x18, 0x09, 0x18, 0x02}},
        // The compare table after the bodies; the default last.
        {"switch (x) { case 1: i = 1; case 2: i = 2; default: i = 3; }",
         {0x18, 0x0F, 0xE0, 9, 1, 0xE0, 9, 2, 0xE0, 9, 3, 0x18, 0x1F, 0x75, 15, 8, 1, 0x20, 0x04, 15, 0x75, 15, 8, 2,
          0x20, 0x07, 15, 0x18, 0x0A}},
        // A constant value is compared at compile time.
        {"switch (3) { case 1: i = 1; case 3: i = 3; }",
         {0x18, 0x0C, 0xE0, 9, 1, 0xE0, 9, 3, 0x18, 0x12, 0xA0, 0x04, 2, 0xA0, 0x07, 0}},
        {"goto on; x = 1; on: x = 2;", {0x18, 0x07, 0xE0, 8, 1, 0xE0, 8, 2}},
        {"back: x += 1; goto back;", {0x74, 8, 8, 1, 0x18, 0x02}},
        {"x; ; { } i;", {}},
    };
    // The body is printed with a failing case so the mismatch can be traced to its source.
    for (const auto& c : cases) EXPECT_EQ(MainBody(c.body), c.bytes) << c.body;
}

TEST(Statement, ReturnsAndTheFinalReturn) {
    // code() is the whole program, so main's single trailing 0 follows f's bytes here.
    EXPECT_EQ(Compile("byte f() { return 5; } void main() { }").code(), (Bytes{0x18, 0x05, 0xD0, 5, 0, 0}));
    // A void function gets a return only when its body does not end in one.
    EXPECT_EQ(Compile("void main() { return; }").code(), (Bytes{0x18, 0x02, 0}));
    // A return nested in an if is not the body's last statement, so the final 0 is still added
    // after it. Compare it with the bare "return;" above, which gets no second 0.
    EXPECT_EQ(Compile("void main() { if (1) return; }").code(), (Bytes{0x18, 0x02, 0xA0, 0x06, 1, 0, 0}));
    // A return that ends a nested block still counts as ending the body.
    EXPECT_TRUE(Compile("byte f() { { return 1; } } void main() { }").ok());
    EXPECT_TRUE(Compile("byte f() { if (1) return 1; return 2; } void main() { }").ok());
    // Returns in both branches of an if/else are not enough. Only a return that is the last
    // statement, directly or in a block, satisfies a value function.
    EXPECT_EQ(ErrorOf("byte f() { if (1) return 1; else return 2; }\nvoid main() { }"),
              "test.zyn.c(1): function 'f' must return a value");
    // A trailing empty statement after the return makes it no longer last.
    EXPECT_EQ(ErrorOf("byte f() { return 1; ; }\nvoid main() { }"), "test.zyn.c(1): function 'f' must return a value");
}

// Runs main after the given statements; the RAM byte of name afterwards.
int After(const std::string& body, const char* name = "x") {
    // Declares a and b besides kDecls, for the cases below that need two more bytes. Returning -1
    // on a compile error makes the case fail on its value instead of running nothing.
    const Compiled c = Compile(std::string(kDecls) + "byte a; byte b;\nvoid main() {\n" + body + "\n}\n");
    EXPECT_TRUE(c.ok()) << body << ": " << c.error;
    if (!c.ok()) return -1;
    const Execution run(c);
    return run[name];
}

// Worked case with continue in do-while: x becomes 1 and skips the +10, then 2 and 12, then 13 and
// 23, which ends the loop at 23. The switch-in-loop case gives 11 for i=0, nothing for i=1 because
// continue goes to the loop, and then 22 and 33 for i=2 and 3.
TEST(Statement, ComputesOnTheMachine) {
    const struct {
        const char* body;
        int x;
    } cases[] = {
        {"if (1) x = 1; else x = 2;", 1},
        {"if (0) x = 1; else x = 2;", 2},
        {"a = 3; if (a > 2) if (a > 5) x = 1; else x = 2;", 2},  // else belongs to the inner if
        {"while (x < 10) x += 3;", 12},
        {"while (1) { x += 1; if (x == 4) break; }", 4},
        {"do x += 5; while (x < 12);", 15},
        {"do { x += 1; if (x == 1) continue; x += 10; } while (x < 20);", 23},
        {"for (i = 0; i < 5; i += 1) x += i;", 10},
        {"for (i = 0; i < 5; i += 1) { if (i == 2) continue; x += i; }", 8},
        {"for (i = 0; ; i += 1) { if (i == 7) break; x += 1; }", 7},
        {"for (i = 0; i < 3; i += 1) for (n = 0; n < 4; n += 1) { if (n == 2) break; x += 1; }", 6},
        {"for (i = 0; i < 3; i += 1) { n = 0; while (1) { n += 1; if (n < 3) continue; break; } x += n; }", 9},
        {"i = 0; top: i += 1; x += 2; if (i < 5) goto top;", 10},
        {"goto end; x = 1; end: ;", 0},
        {"a = 2; switch (a) { case 1: x = 10; break; case 2: x = 20; break; default: x = 30; }", 20},
        {"a = 9; switch (a) { case 1: x = 10; break; case 2: x = 20; break; default: x = 30; }", 30},
        {"a = 9; x = 5; switch (a) { case 1: x = 10; case 2: x = 20; }", 5},
        {"a = 1; switch (a) { case 1: x += 1; case 2: x += 2; case 3: x += 4; }", 7},  // falls through
        // A computed value stays intact through the compare table.
        {"a = 2; b = 3; switch (a + b) { case 1: x = 1; break; case 4: x = 4; break; case 5: x = a * b + 1; break; }",
         7},
        {"arr[2] = 8; i = 2; switch (arr[i]) { case 7: x = 1; break; case 8: x = 2; break; case 9: x = 3; }", 2},
        {"switch (3) { case 1: x = 1; break; case 3: x = 3; break; default: x = 9; }", 3},
        {"switch (4) { case 1: x = 1; break; default: x = 9; }", 9},
        // continue inside a switch belongs to the loop around it.
        {"for (i = 0; i < 4; i += 1) { switch (i) { case 1: continue; default: x += 1; } x += 10; }", 33},
        {"while (x < 3) { switch (x) { case 0: x = 1; break; default: x += 1; } }", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(After(c.body), c.x) << c.body;
}

TEST(Statement, LabelsBelongToTheirFunction) {
    // Both functions define the label out without a duplicate-label error. Each goto jumps within
    // its own function: main skips x = 7 and calls f, which skips x = 1 and adds 2.
    const Compiled c = Compile(
        "byte x;\n"
        "void f() { goto out; x = 1; out: x += 2; }\n"
        "void main() { goto out; x = 7; out: f(); }\n");
    ASSERT_TRUE(c.ok()) << c.error;
    EXPECT_EQ(Execution(c)["x"], 2);
    // A label defined twice in one function is an error, and so is a goto to a label that no
    // function defines.
    EXPECT_EQ(ErrorOf("void main() { a: ; a: ; }"), "test.zyn.c(1): duplicate label 'a'");
    EXPECT_EQ(ErrorOf("void main() { goto nowhere; }"), "test.zyn.c(1): unknown label");
}

TEST(Statement, NestingIsBounded) {
    std::string blocks;
    for (int k = 0; k < 80; ++k) blocks += "{ ";
    EXPECT_TRUE(Compile("void main() " + blocks + std::string(80, '}')).ok());
    EXPECT_EQ(ErrorOf("void main() " + std::string(5000, '{')), "test.zyn.c(1): statement nested too deeply");
    std::string ifs = "byte x; void main() {";
    for (int k = 0; k < 5000; ++k) ifs += " if (x)";
    EXPECT_EQ(ErrorOf(ifs + " x = 1; }"), "test.zyn.c(1): statement nested too deeply");
    std::string loops = "byte x; void main() {";
    // Each repetition nests four statements (while, do, for and switch). The text never closes, so
    // the depth check has to fire before the end of input is reached.
    for (int k = 0; k < 5000; ++k) loops += " while (x) do for (;;) switch (x) {";
    EXPECT_EQ(ErrorOf(loops), "test.zyn.c(1): statement nested too deeply");
}

}  // namespace
