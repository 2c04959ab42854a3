// Declarations and linking: what the declarations allocate, the rules for
// prototypes and definitions, and the binding of calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/compiler/CompileFixture.h"

namespace {

using namespace compiler_test;

// Reads the count used entries of the compiled script's secret byte list into a vector for
// comparison.
Bytes SecretBytes(const Compiled& c) {
    const TValList<unsigned int>& b = c.script->secretBytes.bytes;
    return Bytes(b.data, b.data + b.count);
}

// Secrets are laid out one after another in declaration order, arrays taking their length, without
// using any RAM.
TEST(Declaration, SecretsTakeTheSecretAreaInOrder) {
    const Compiled c = Compile(
        "secret byte a = 1, b[2] = {2, 3};\n"
        "secret byte k[] = {4, 5, 6}, n[2] = {2 * 4, 0x109};\n"
        "byte x;\n"
        "void main() { x = b; }\n");
    ASSERT_TRUE(c.ok()) << c.error;
    // 2 * 4 is folded to 8, and 0x109 is kept as its low byte 9.
    EXPECT_EQ(SecretBytes(c), (Bytes{1, 2, 3, 4, 5, 6, 8, 9}));
    const struct {
        const char* name;
        int address, size, isArray;
    } expected[] = {{"a", 0, 1, 0}, {"b", 1, 2, 1}, {"k", 3, 3, 1}, {"n", 6, 2, 1}};
    // Addresses are offsets into the secret area: a 0, b 1-2, k 3-5, n 6-7; isArray is 0 only for
    // the single a.
    for (const auto& e : expected) {
        const TVariable* v = c.script->secrets.Find(e.name);
        ASSERT_NE(v, nullptr) << e.name;
        EXPECT_EQ(v->address, e.address) << e.name;
        EXPECT_EQ(v->size, e.size) << e.name;
        EXPECT_EQ(v->isArray, e.isArray) << e.name;
    }
    // A secret is read like the RAM byte at its offset; it takes no RAM.
    EXPECT_EQ(BodyOf(c, "main"), (Bytes{0x60, 8, 1, 0}));
    // RAM 0-7 is already taken, so the single byte x makes the size 9.
    EXPECT_EQ(c.script->ramSize, 9);
}

// Constant values wrap to a byte, and a constant and a variable may share a name.
TEST(Declaration, ConstantsAndArraySizesAreConstantExpressions) {
    const Compiled c = Compile(
        "const byte X = 300, N = 4;\n"
        "const byte M = N * 2 + X - 44;\n"
        "byte buf[N + 4], after;\n"
        "const byte A = 1;\n"
        "byte A;\n"  // tables are apart: the constant wins in expressions
        "void main() { after = A + M; }\n");
    ASSERT_TRUE(c.ok()) << c.error;
    // 300 is stored as 300 - 256 = 44.
    EXPECT_EQ(c.script->constants.Get("X")->value, 44);
    // N * 2 + X - 44 = 8 + 44 - 44 = 8.
    EXPECT_EQ(c.script->constants.Get("M")->value, 8);
    // buf is N + 4 = 8 bytes at 8-15, so after lands at 16 and the variable A at 17.
    EXPECT_EQ(c.address("buf"), 8);
    EXPECT_EQ(c.address("after"), 16);
    EXPECT_EQ(c.address("A"), 17);
    // 0xE0 moves an immediate: A + M is folded to 1 + 8 = 9 from the constants, not from the
    // variable A, and stored into after at 16.
    EXPECT_EQ(BodyOf(c, "main"), (Bytes{0xE0, 16, 9, 0}));
    EXPECT_EQ(ErrorOf("byte v; const byte X = v + 1;"), "test.zyn.c(1): constant value required");
    EXPECT_EQ(ErrorOf("secret byte s = 1; const byte X = s;"), "test.zyn.c(1): constant value required");
    // A call is never constant, not even one of a void function.
    EXPECT_EQ(ErrorOf("void v() { }\nconst byte X = v();"), "test.zyn.c(2): constant value required");
    EXPECT_EQ(ErrorOf("void v() system 1;\nbyte buf[v() + 1];"), "test.zyn.c(2): constant value required");
    EXPECT_EQ(ErrorOf("const byte X = 1 / (2 - 2);"), "test.zyn.c(1): division by zero");
    EXPECT_EQ(ErrorOf("byte x; void main() {\nx = x % 0;\n}"), "");  // not folded: the machine's business
}

// RAM follows the text: globals, a function's parameters at its first declaration, then its
// temporaries when its body is compiled.
TEST(Declaration, RamIsHandedOutInTheOrderOfTheText) {
    const Compiled c = Compile(
        "byte a;\n"
        "void f(byte p, byte &q);\n"
        "byte b[3];\n"
        "void f(byte r, byte &s) { a = r * s + b[0]; }\n"  // a definition after its prototype
        "void f(byte t, byte &u);\n"                      // a prototype after it is ignored
        "byte c;\n"
        "void main() { f(1, c); }\n");
    ASSERT_TRUE(c.ok()) << c.error;
    // $S_0 to $S_7 fill 0-7; f's parameters take 9 and 10 at the prototype, before b; the one
    // temporary of f's body comes after b at 14, and c follows.
    const std::vector<std::pair<const char*, int>> expected = {
        {"$S_0", 0}, {"$S_7", 7}, {"a", 8}, {"$P_1_0", 9}, {"$P_1_1", 10}, {"b", 11}, {"$T_1_0", 14}, {"c", 15},
    };
    for (const auto& [name, address] : expected) EXPECT_EQ(c.address(name), address) << name;
    // f's body needs only one temporary, so no second one exists.
    EXPECT_EQ(c.address("$T_1_1"), -1);
    EXPECT_EQ(c.script->ramSize, 16);
    EXPECT_EQ(c.script->variables.Get("b")->size, 3);
    // The prototype after the definition adds no entry: the two are f and main.
    EXPECT_EQ(c.script->functions.Count(), 2);
    EXPECT_EQ(c.script->functions.Get("f")->isPrototype, 0);
    // The definition's parameter r names the variable created for the prototype's first parameter.
    EXPECT_EQ(c.script->functions.Get("f")->parameters.Get("r")->variable, c.script->variables.Get("$P_1_0"));
}

// Code starts with a two-byte jump to main, then the functions in the order they are defined, each
// ending in a return.
TEST(Declaration, FunctionsFollowEachOtherAndCallsAreLinked) {
    // 0x18, 0x02 jumps to main at 2, and 0x00 is main's return.
    EXPECT_EQ(Compile("void main() { }").code(), (Bytes{0x18, 0x02, 0x00}));

    // Calls before the definition, across the 256-byte line, to main itself.
    std::string text = "byte x;\nvoid late();\nvoid first() { late(); }\nvoid pad() {";
    for (int k = 0; k < 100; ++k) text += " x = 1;";
    text += " }\nvoid late() { x += 1; }\nbyte main(byte a) { first(); late(); return a; }\n";
    const Compiled c = Compile(text);
    ASSERT_TRUE(c.ok()) << c.error;
    // first at 2 holds a 2-byte call and a return; pad at 5 holds 100 three-byte statements and a
    // return, 301 bytes, so late lands at 306 = 0x132.
    EXPECT_EQ(c.codeAddress("first"), 2);
    EXPECT_EQ(c.codeAddress("pad"), 5);
    EXPECT_EQ(c.codeAddress("late"), 306);
    const Bytes code = c.code();
    // The first byte keeps 0x18 and takes the high bits of main's address, which lies past 256.
    EXPECT_EQ(code[0], 0x18u + (static_cast<unsigned>(c.codeAddress("main")) >> 8));
    EXPECT_EQ(code[1], static_cast<unsigned>(c.codeAddress("main")) & 0xFF);
    EXPECT_EQ(code[2], 0x11u);  // call late at 0x132
    EXPECT_EQ(code[3], 0x32u);
    EXPECT_EQ(Execution(c)["x"], 2);  // late runs twice; pad never
}

// A redeclaration must match the return type, the parameter count, the reference kind of each
// parameter, and whether it is a system call with which number; parameter names may differ.
TEST(Declaration, PrototypesAndDefinitionsMustAgree) {
    EXPECT_TRUE(Compile("byte f(byte a, byte &b);\nbyte f(byte x, byte &y) { return x; }\nvoid main() { }").ok());
    EXPECT_EQ(ErrorOf("byte f(byte a, byte &b);\nbyte f(byte &a, byte b) { return a; }"),
              "test.zyn.c(2): different parameters in redeclaration of function 'f'");
    EXPECT_EQ(ErrorOf("byte f();\nvoid f();"), "test.zyn.c(2): different return types in redeclaration of function 'f'");
    EXPECT_EQ(ErrorOf("void f(byte a);\nvoid f();"),
              "test.zyn.c(2): different count of parameters in redeclaration of function 'f'");
    EXPECT_EQ(ErrorOf("void f(byte a);\nvoid f(byte a) system 3;"),
              "test.zyn.c(2): different prototype in redeclaration of function 'f'");
    EXPECT_EQ(ErrorOf("void f(byte a) system 3;\nvoid f(byte a) { }"),
              "test.zyn.c(2): different prototype in redeclaration of function 'f'");
    EXPECT_EQ(ErrorOf("void f(byte a) system 3;\nvoid f(byte a) system 4;"),
              "test.zyn.c(2): different prototype in redeclaration of function 'f'");
    // An identical system declaration is refused, and so is another function given number 3,
    // written here as 1 + 2.
    EXPECT_EQ(ErrorOf("void led(byte on) system 3;\nvoid led(byte on) system 3;"),
              "test.zyn.c(2): system call has already been defined");
    EXPECT_EQ(ErrorOf("void led(byte on) system 3;\nvoid beep() system 1 + 2;"),
              "test.zyn.c(2): system call has already been defined");
    EXPECT_EQ(ErrorOf("void f() { }\nvoid f() { }"), "test.zyn.c(2): function 'f' has already been declared");
    // A definition replaces its prototype without a second set of parameter bytes.
    const Compiled c = Compile("void f(byte a);\nbyte x;\nvoid f(byte b) { x = b; }\nvoid main() { f(4); }");
    ASSERT_TRUE(c.ok()) << c.error;
    // The parameter keeps the byte taken at the prototype, 8, so x, declared after it, gets 9.
    EXPECT_EQ(c.address("$P_1_0"), 8);
    EXPECT_EQ(c.address("x"), 9);
    EXPECT_EQ(Execution(c)["x"], 4);
}

// Arguments are loaded into registers in parameter order, last first, then the system call is made
// and the function returns.
TEST(Declaration, SystemCallsTakeAtMostEightParameters) {
    const std::string eight = "byte a, byte b, byte c, byte d, byte e, byte f, byte g, byte h";
    const Compiled c = Compile("void out(" + eight + ") system 7;\nvoid main() { out(1, 2, 3, 4, 5, 6, 7, 8); }");
    ASSERT_TRUE(c.ok()) << c.error;
    // 0xD7 8 puts the eighth argument into register 7, down to 0xD0 1 for the first; 0x90 7 calls
    // system 7, and 0 returns.
    EXPECT_EQ(BodyOf(c, "main"), (Bytes{0xD7, 8, 0xD6, 7, 0xD5, 6, 0xD4, 5, 0xD3, 4, 0xD2, 3, 0xD1, 2, 0xD0, 1,
                                        0x90, 7, 0}));
    EXPECT_EQ(ErrorOf("void out(" + eight + ", byte i) system 7;"),
              "test.zyn.c(1): system call 'out' has more than 8 parameters");
    // Script functions have no such limit.
    EXPECT_TRUE(Compile("void many(" + eight + ", byte i) { }\nvoid main() { many(1, 2, 3, 4, 5, 6, 7, 8, 9); }").ok());
}

// Every called function needs a body, and main must exist with one; a system main does not count.
TEST(Declaration, LinkingNeedsADefinitionOfEveryCalledFunction) {
    EXPECT_EQ(ErrorOf("void f() { }"), "'main' not found");
    EXPECT_EQ(ErrorOf("void main();"), "function 'main' is declared but never defined");
    EXPECT_EQ(ErrorOf("void main() system 4;"), "function 'main' is declared but never defined");
    EXPECT_EQ(ErrorOf("void f();\nvoid main() { f(); }"), "function 'f' is declared but never defined");
    // A prototype that is never called needs no definition.
    EXPECT_TRUE(Compile("void f();\nvoid main() { }").ok());
}

// Generated variable names stay short however long the function name is, so a 200000-character
// name yields the same code and RAM as 'f'.
TEST(Declaration, GeneratedNamesDoNotRepeatTheFunctionName) {
    const auto compiled = [](const std::string& name) {
        return Compile("byte x;\nbyte " + name + "(byte a, byte b) { return (a + b) * ((a - b) * (b - a)); }\n" +
                       "void main() { x = " + name + "(7, 2); }\n");
    };
    const Compiled shortName = compiled("f");
    const Compiled longName = compiled(std::string(200000, 'f'));
    ASSERT_TRUE(shortName.ok()) << shortName.error;
    ASSERT_TRUE(longName.ok()) << longName.error.substr(0, 80);
    EXPECT_EQ(longName.code(), shortName.code());
    // 5 * 251 = 1255 wraps to 231, and 9 * 231 = 2079 wraps to 31.
    EXPECT_EQ(Execution(longName)["x"], 31);  // 9 * (5 * 251) in bytes
    // 8 reserved bytes, x, the two parameters and three temporaries held at once make 14.
    EXPECT_EQ(longName.script->ramSize, 14);
    // Every variable name, generated ones included, is at most 8 characters long.
    for (const TVariable* variable : longName.script->variables) EXPECT_LE(variable->name.length, 8);
}

}  // namespace
