// The expression compiler: the bytes of the forms that the design spells out,
// folding, and what expressions compute on the test script machine.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/compiler/CompileFixture.h"

namespace {

using namespace compiler_test;

// x=8 y=9 a=10 b=11 c=12 i=13 arr=14..17; main's first temporary is 18.
const char* const kDecls = "byte x; byte y; byte a; byte b; byte c; byte i; byte arr[4];\n";

// The bytes of main's body without its final return.
Bytes MainBody(const std::string& decls, const std::string& body) {
    const Compiled c = Compile(decls + "void main() {\n" + body + "\n}\n");
    EXPECT_TRUE(c.ok()) << body << ": " << c.error;
    // The last byte is dropped so the rows compare only the statements, and an empty body is left
    // alone so pop_back never runs on an empty vector.
    Bytes bytes = BodyOf(c, "main");
    if (!bytes.empty()) bytes.pop_back();
    return bytes;
}

// The value of the constant X after "const byte X = <expression>;".
int Folded(const std::string& expression) {
    // Folding is checked through a constant declaration, which needs a constant value; main is
    // added so the program links.
    const Compiled c = Compile("const byte X = " + expression + ";\nvoid main() { }\n");
    EXPECT_TRUE(c.ok()) << expression << ": " << c.error;
    // -1 marks a failed compile, a value outside the 0 to 255 that every folded byte in the cases
    // below takes.
    return c.ok() ? c.script->constants.Get("X")->value : -1;
}

// All arithmetic wraps at 256: 200 + 100 = 300 gives 44, 16 * 17 = 272 gives 16, and 1 - 2 gives
// 255. -2 + 3 is -(5) = 251 and 2 * -1 + 1 is 2 * -(2) = 252. Binary operators keep the usual C
// ranks: in 1 | 2 ^ 3 & 4, 3 & 4 = 0, then 2 ^ 0 = 2, then 1 | 2 = 3, and 1 << 2 + 1 shifts by 3.
TEST(Expression, FoldingOnBytes) {
    const struct {
        const char* expression;
        int value;
    } cases[] = {
        {"3 + 4 * 2", 11}, {"200 + 100", 44}, {"7 / 2", 3}, {"7 % 4", 3}, {"1 << 9", 0}, {"1 << 33", 2},
        {"0x80 >> 7", 1}, {"5 > 3", 1}, {"3 >= 5", 0}, {"3 <= 3", 1}, {"2 < 1", 0}, {"4 == 4", 1},
        {"4 != 4", 0}, {"0 && 7", 0}, {"2 && 7", 1}, {"0 || 7", 1}, {"0 || 0", 0}, {"!0", 1}, {"!9", 0},
        {"-1", 255}, {"~0x0F", 0xF0}, {"+7", 7}, {"6 & 3", 2}, {"6 | 3", 7}, {"6 ^ 3", 5}, {"16 * 17", 16},
        {"1 - 2", 255}, {"300", 44}, {"'A'", 65},
        // A unary operator takes the whole rest of the expression.
        {"-2 + 3", 251}, {"!0 && 0", 1}, {"2 * -1 + 1", 252},
        // Equal precedence groups to the left.
        {"20 - 5 - 3", 12}, {"64 / 4 / 2", 8},
        {"(3 + 4) * 2", 14}, {"1 + 2 == 3", 1}, {"1 | 2 ^ 3 & 4", 3}, {"1 < 2 == 1", 1}, {"1 << 2 + 1", 8},
    };
    for (const auto& c : cases) EXPECT_EQ(Folded(c.expression), c.value) << c.expression;
}

// The expected bytes use kDecls' addresses: x = arr[2] folds the index into the element address 16
// = 14 + 2, while arr[i] needs main's first temporary 18. An assignment chain a = b = c writes to
// a, at 10, twice. x; yields no code, and 200 + 100 appears already folded as 44.
TEST(Expression, BytesOfTheBasicForms) {
    const struct {
        const char* body;
        Bytes bytes;
    } cases[] = {
        {"x = y;", {0x60, 8, 9}},
        {"x = 5;", {0xE0, 8, 5}},
        {"x = 200 + 100;", {0xE0, 8, 44}},
        {"x = ;", {0xE0, 8, 0}},
        {"x;", {}},
        {"x = arr[i];", {0x74, 18, 13, 14, 0x64, 8, 18}},
        {"x = arr[2];", {0x60, 8, 16}},
        {"x = a > b;", {0x30, 18, 11, 10, 0x60, 8, 18}},
        {"x = a >= b;", {0x31, 18, 11, 10, 0x60, 8, 18}},
        {"x += 1;", {0x74, 8, 8, 1}},
        {"a = b = c;", {0x60, 10, 11, 0x60, 10, 12}},
        {"x = -a + b;", {0x34, 18, 10, 11, 0xB5, 18, 0, 18, 0x60, 8, 18}},
        {"x = !a;", {0x28, 18, 10, 0x60, 8, 18}},
        {"x = ~a;", {0xB8, 18, 0xFF, 10, 0x60, 8, 18}},
        {"x = 0 - a;", {0xB5, 18, 0, 10, 0x60, 8, 18}},
        {"x = a - 1;", {0x75, 18, 10, 1, 0x60, 8, 18}},
        {"arr[i] = 7;", {0x74, 18, 13, 14, 0xE8, 18, 7}},
        {"arr[i] = arr[a];", {0x74, 18, 13, 14, 0x74, 19, 10, 14, 0x6C, 18, 19}},
        {"x = a / b % c;", {0x3E, 18, 10, 11, 0x3F, 18, 18, 12, 0x60, 8, 18}},
        {"x = (a + b) * (b + c);", {0x34, 18, 10, 11, 0x34, 19, 11, 12, 0x3D, 18, 18, 19, 0x60, 8, 18}},
        {"arr[i] += 2;", {0x74, 18, 13, 14, 0x64, 19, 18, 0x74, 20, 19, 2, 0x68, 18, 20}},
        {"x = a && b || c;", {0x39, 18, 10, 11, 0x3A, 18, 18, 12, 0x60, 8, 18}},
    };
    for (const auto& c : cases) EXPECT_EQ(MainBody(kDecls, c.body), c.bytes) << c.body;
}

// Runs main after the given statements; the value of x afterwards.
int Computed(const std::string& body, const std::string& extra = "") {
    // extra lets functions be declared between the globals and main; kDecls comes first so that x
    // keeps address 8.
    const Compiled c = Compile(std::string(kDecls) + extra + "void main() {\n" + body + "\n}\n");
    EXPECT_TRUE(c.ok()) << body << ": " << c.error;
    // A failed compile returns -1 at once, so no program is run.
    if (!c.ok()) return -1;
    const Execution run(c);
    return run["x"];
}

// With a = 7, b = 3, c = 2, i = 1 and arr = {10, 20, 30, 40}: a - b * c = 1 shows * binding first,
// b - a = -4 wraps to 252, -a + b = -(10) = 246, and arr[arr[0] - 8] + arr[i] = arr[2] + arr[1] =
// 50. In the row x = 1; y = 2; x = y = a; x = y; the chain writes only x, so y stays 2.
TEST(Expression, ComputesOnTheMachine) {
    // Sets every variable the rows read, and is placed before each row's body.
    const std::string set = "a = 7; b = 3; c = 2; i = 1; arr[0] = 10; arr[1] = 20; arr[2] = 30; arr[3] = 40;\n";
    const struct {
        const char* body;
        int x;
    } cases[] = {
        {"x = a - b * c;", 1},
        {"x = (a - b) * c;", 8},
        {"x = a / b;", 2},
        {"x = a % b;", 1},
        {"x = b - a;", 252},
        {"x = a * a * a;", 87},  // 343 mod 256
        {"x = a << c;", 28},
        {"x = a >> 1;", 3},
        {"x = a > b;", 1},
        {"x = a < b;", 0},
        {"x = b >= b;", 1},
        {"x = a <= b;", 0},
        {"x = a == 7;", 1},
        {"x = a != 7;", 0},
        {"x = a & b;", 3},
        {"x = a | 8;", 15},
        {"x = a ^ b;", 4},
        {"x = a && 0;", 0},
        {"x = a || 0;", 1},
        {"x = !a;", 0},
        {"x = ~a;", 248},
        {"x = -a;", 249},
        {"x = -a + b;", 246},  // the negation of a + b
        {"x = a + b * c - i;", 12},
        {"x = (a + b) * (b + c) - (a - c) * (i + i);", 40},
        {"x = arr[i];", 20},
        {"x = arr[i + 1];", 30},
        {"x = arr[arr[0] - 8] + arr[i];", 50},
        {"arr[i] = 5; x = arr[1];", 5},
        {"arr[c] = arr[i] + arr[i + 2]; x = arr[2];", 60},
        {"x = 4; x += a;", 11},
        {"x = 9; x -= a;", 2},
        {"x = 3; x *= a;", 21},
        {"x = 50; x /= a;", 7},
        {"x = 50; x %= a;", 1},
        {"x = 1; x <<= c;", 4},
        {"x = 128; x >>= a;", 1},
        {"x = 6; x &= b;", 2},
        {"x = 6; x |= b;", 7},
        {"x = 6; x ^= b;", 5},
        {"arr[i] += a; x = arr[1];", 27},
        {"arr[i] -= arr[0]; x = arr[1];", 10},
        {"x = y = a;", 7},
        {"x = 1; y = 2; x = y = a; x = y;", 2},  // a = b = c stores b, then c, into a
        {"x = (a * b) + arr[i];", 41},           // a computed left, an element on the right
        {"x = arr[i] + (a * b);", 41},
        {"x = arr[i] * arr[c];", 88},            // 600 mod 256
        {"arr[i] += a * b; x = arr[1];", 41},
        {"x = arr[i] + arr[a - 5] + arr[0];", 60},
    };
    for (const auto& c : cases) EXPECT_EQ(Computed(set + c.body), c.x) << c.body;
}

// inc adds through a reference, also to an array element picked by a variable index (arr[2] goes
// from 9 to 10) or by a constant one; sum mixes a value parameter and a reference parameter, 12 +
// 30 = 42.
TEST(Expression, ParametersByValueAndByReference) {
    const std::string functions =
        "void inc(byte &v) { v += 1; }\n"
        "byte sum(byte p, byte &q) { return p + q; }\n"
        "void set(byte &v, byte n) { v = n; }\n"
        // A pointer parameter beside a computed operand.
        "byte mix(byte &v, byte n) { return v + (n * 2) + v * n; }\n";
    EXPECT_EQ(Computed("x = 4; inc(x);", functions), 5);
    EXPECT_EQ(Computed("arr[2] = 9; i = 2; inc(arr[i]); x = arr[2];", functions), 10);
    EXPECT_EQ(Computed("arr[3] = 1; inc(arr[3]); x = arr[3];", functions), 2);
    EXPECT_EQ(Computed("a = 30; x = sum(12, a);", functions), 42);
    EXPECT_EQ(Computed("set(x, 77);", functions), 77);
    EXPECT_EQ(Computed("a = 3; x = mix(a, 5);", functions), 28);  // 3 + 10 + 15

    // The first parameter written is carried by $P_<function number>_0.
    const Compiled c = Compile("byte f(byte b, byte a) { return b - a; } byte x; void main() { x = f(9, 2); }");
    // Parameters get RAM like globals: b, written first, at 8 and a at 9; the call fills them with
    // 9 and 2, so b - a = 7.
    ASSERT_TRUE(c.ok()) << c.error;
    EXPECT_EQ(c.address("$P_1_0"), 8);
    EXPECT_EQ(c.address("$P_1_1"), 9);
    const Execution run(c);
    EXPECT_EQ(run["x"], 7);
}

// A hook that records each system call and answers number N with N * 10.
struct SysLog {
    // Calls are kept in the order the machine makes them, so a nested call appears before the call
    // whose argument it computes.
    std::vector<ScriptSysCall> calls;
    ScriptMachine::SysCallHook Hook() {
        // The returned byte becomes the call's result in the program: get0, get2 and get3 below,
        // numbers 4, 3 and 6, yield 40, 30 and 60.
        return [this](ScriptMachine&, const ScriptSysCall& c) -> std::optional<std::uint8_t> {
            calls.push_back(c);
            return static_cast<std::uint8_t>(c.number * 10);
        };
    }
    // Copies registers 0 to n - 1 of call k; at() throws if k is past the calls recorded.
    std::vector<int> Regs(size_t k, int n) const {
        std::vector<int> out;
        for (int r = 0; r < n; ++r) out.push_back(calls.at(k).regs[static_cast<size_t>(r)]);
        return out;
    }
};

// Each declaration binds a name to a system call number, which the hook multiplies by 10 to give
// the result.
const char* const kSystemCalls =
    "byte x; byte y; byte z;\n"
    "void out2(byte a, byte b) system 1;\n"
    "void out3(byte a, byte b, byte c) system 2;\n"
    "byte get2(byte a, byte b) system 3;\n"
    "byte get0() system 4;\n"
    "void out8(byte a, byte b, byte c, byte d, byte e, byte f, byte g, byte h) system 5;\n"
    "byte get3(byte a, byte b, byte c) system 6;\n";

TEST(Expression, SystemCallArgumentsGoToTheirRegisters) {
    // Two plain arguments: register 1, then register 0.
    EXPECT_EQ(MainBody(kSystemCalls, "out2(x, y);"), (Bytes{0x51, 9, 0x50, 8, 0x90, 1}));
    // A nested system call: the outer arguments wait in temporaries.
    EXPECT_EQ(MainBody(kSystemCalls, "out2(x, get2(y, 5));"),
              (Bytes{0xD1, 5, 0x50, 9, 0x90, 3, 0x60, 11, 0, 0x60, 12, 8, 0x50, 12, 0x51, 11, 0x90, 1}));

    // regs lists registers from 0 upward, one for each argument in the order written.
    const struct {
        const char* body;
        std::vector<int> regs;  // of the last call
    } cases[] = {
        {"out2(x, y);", {1, 2}},
        {"out3(x + 1, y * 2, z - 1);", {2, 4, 2}},
        {"out2(get0(), y);", {40, 2}},
        {"out2(x, get2(y, 5));", {1, 30}},
        {"out3(get2(1, 2), x, y);", {30, 1, 2}},
        {"out3(x, y, get2(1, 2));", {1, 2, 30}},
        {"out3(get3(1, 2, 3), x, y);", {60, 1, 2}},
        {"out8(1, x, y, z, 5, 6, 7, 8);", {1, 1, 2, 3, 5, 6, 7, 8}},
        {"out8(x, get2(1, 2), 3, get3(4, 5, 6), y, z, get0(), 9);", {1, 30, 3, 60, 2, 3, 40, 9}},
    };
    // The outer call is the last one logged, since each nested call finishes first. out3(x + 1, y
    // * 2, z - 1) with x = 1, y = 2 and z = 3 gives 2, 4, 2.
    for (const auto& c : cases) {
        const Compiled compiled = Compile(std::string(kSystemCalls) + "void main() { x = 1; y = 2; z = 3;\n" + c.body + "\n}");
        SysLog log;
        const Execution run(compiled, log.Hook());
        ASSERT_FALSE(log.calls.empty()) << c.body;
        EXPECT_EQ(log.Regs(log.calls.size() - 1, static_cast<int>(c.regs.size())), c.regs) << c.body << "\n"
                                                                                            << compiled.disassembly();
    }
}

// f(1) = 2 and g(5) = 10: the sum 12 and the difference 2 - 10 = 248 both need f's result kept
// past the call to g. f(f(1) + g(2)) = f(2 + 4) = 7, and f(1) + get2(4, 5) = 2 + 30 = 32 mixes a
// function with a system call.
TEST(Expression, SecondCallsKeepEarlierValues) {
    // The result of f is kept before g overwrites $S_0.
    const std::string two =
        "byte f(byte a) { return a + 1; }\n"
        "byte g(byte a) { return a * 2; }\n"
        "byte get2(byte a, byte b) system 3;\n"
        "void out2(byte a, byte b) system 1;\n"
        "byte x; byte y;\n";
    const struct {
        const char* body;
        int x;
    } cases[] = {
        {"x = f(1) + g(5);", 12},
        {"x = f(1) - g(5);", 248},
        {"x = g(5) - f(1) * 2;", 6},
        {"x = f(f(1) + g(2));", 7},
        {"x = f(1) + get2(4, 5);", 32},
        {"x = (f(1)) * (g(3));", 12},
        {"y = 3; x = f(y) + y;", 7},
        // f(1, f(2, 3)) style: the second argument runs the same function.
        {"x = g(g(3));", 12},
    };
    for (const auto& c : cases) {
        const Compiled compiled = Compile(two + "void main() {\n" + c.body + "\n}");
        // Answers with the same rule as SysLog, without recording.
        const Execution run(compiled, [](ScriptMachine&, const ScriptSysCall& s) -> std::optional<std::uint8_t> {
            return static_cast<std::uint8_t>(s.number * 10);
        });
        EXPECT_EQ(run["x"], c.x) << c.body << "\n" << compiled.disassembly();
    }

    const std::string shared = "byte f(byte a, byte b) { return a - b; } byte x;\n";
    // f(10, f(5, 3)) = 10 - (5 - 3) = 8; the inner call fills the same parameters of f that the
    // outer call needs.
    const Compiled nested = Compile(shared + "void main() { x = f(10, f(5, 3)); }");
    EXPECT_EQ(Execution(nested)["x"], 8);
    // The first argument waits in a temporary while the nested call runs.
    EXPECT_EQ(BodyOf(nested, "main"), (Bytes{0xE0, 12, 10, 0xE0, 8, 5, 0xE0, 9, 3, 0x10, 0x02, 0x60, 9, 0, 0x60, 8,
                                             12, 0x10, 0x02, 0x60, 11, 0, 0x00}));
    // A call that cannot reach f changes nothing: each argument goes to its
    // parameter at once.
    const Compiled apart = Compile(shared + "byte g(byte a) { return a; } void main() { x = f(10, g(4)); }");
    // 10 - g(4) = 10 - 4 = 6.
    EXPECT_EQ(Execution(apart)["x"], 6);
    // In the rows below, h(4) = f(4, 1) = 3 gives 10 - 3 = 7, both when h is defined first and
    // when only its prototype comes before main.
    EXPECT_EQ(BodyOf(apart, "main"),
              (Bytes{0xE0, 8, 10, 0xE0, 12, 4, 0x10, 0x09, 0x60, 9, 0, 0x10, 0x02, 0x60, 11, 0, 0x00}));
    // Through a function that calls f.
    EXPECT_EQ(Execution(Compile(shared + "byte h(byte a) { return f(a, 1); } void main() { x = f(10, h(4)); }"))["x"], 7);
    // Through a function only declared so far.
    EXPECT_EQ(Execution(Compile(shared + "byte h(byte a); void main() { x = f(10, h(4)); }\n"
                                   "byte h(byte a) { return f(a, 1); }"))["x"],
              7);
}

// With x = 1, y = 2, arr[1] = 11 and arr[2] = 12: arr[get2(4, 5) - 29] = arr[30 - 29] = 11,
// wrap(1) returns get3's 60, plain(1) = 2, and arr[x] + 1 = 12 and arr[y] * 2 = 24 must survive
// the later get3 call.
TEST(Expression, SystemCallsInsideArgumentsOfSystemCalls) {
    const std::string decls =
        "byte x; byte y; byte arr[4];\n"
        "void out2(byte a, byte b) system 1;\n"
        "byte get2(byte a, byte b) system 3;\n"
        "byte get3(byte a, byte b, byte c) system 6;\n"
        "void out3(byte a, byte b, byte c) system 2;\n"
        "byte wrap(byte a) { return get3(a, a, a); }\n"
        "byte plain(byte a) { return a + 1; }\n";
    const struct {
        const char* body;
        std::vector<int> regs;
    } cases[] = {
        // In parentheses and indexes as outside them.
        {"out2((get2(4, 5)), y);", {30, 2}},
        {"out2(arr[get2(4, 5) - 29], y);", {11, 2}},
        {"out2(1 + (get2(4, 5)), y);", {31, 2}},
        // A system call inside a nested call's argument.
        {"out3(get2(x, get3(4, 5, 6)), 7, y);", {30, 7, 2}},
        // A function that makes system calls itself.
        {"out3(wrap(1), 7, y);", {60, 7, 2}},
        // A function without system calls changes nothing.
        {"out2(plain(1), y);", {2, 2}},
        // Temporaries of arguments placed later stay apart from the ones
        // that hold earlier-placed arguments.
        {"out3(x * 5, y * 7, get2(1, 2));", {5, 14, 30}},
        {"out3(arr[x] + 1, arr[y] * 2, get3(4, 5, 6));", {12, 24, 60}},
    };
    for (const auto& c : cases) {
        const Compiled compiled =
            Compile(decls + "void main() { x = 1; y = 2; arr[1] = 11; arr[2] = 12;\n" + c.body + "\n}");
        SysLog log;
        const Execution run(compiled, log.Hook());
        ASSERT_FALSE(log.calls.empty()) << c.body;
        EXPECT_EQ(log.Regs(log.calls.size() - 1, static_cast<int>(c.regs.size())), c.regs) << c.body << "\n"
                                                                                            << compiled.disassembly();
    }
    // plain() only loads $S_0: the arguments go straight to their registers.
    const Compiled plain = Compile(decls + "void main() { out2(plain(1), y); }");
    // The expected bytes take plain's code address from the compiled result, so the row holds
    // wherever plain is placed.
    EXPECT_EQ(BodyOf(plain, "main"), (Bytes{0x51, 9, 0xE0, 15, 1, 0x10, static_cast<unsigned>(plain.codeAddress("plain")), 0x50, 0, 0x90, 1, 0}));
}

TEST(Expression, NestingIsBounded) {
    const std::string deep(90, '(');
    EXPECT_TRUE(Compile("byte x; void main() { x = " + deep + "1" + std::string(90, ')') + "; }").ok());
    EXPECT_EQ(ErrorOf("byte x; void main() { x = " + std::string(5000, '(') + "1; }"),
              "test.zyn.c(1): expression nested too deeply");
    EXPECT_EQ(ErrorOf("byte x; void main() { x = " + std::string(5000, '-') + "1; }"),
              "test.zyn.c(1): expression nested too deeply");
    std::string calls = "byte f(byte a) { return a; } byte x; void main() { x = ";
    for (int k = 0; k < 3000; ++k) calls += "f(";
    EXPECT_EQ(ErrorOf(calls + "1; }"), "test.zyn.c(1): expression nested too deeply");
}

// three is function 1 and none is function 2. three holds three partial results at once, a + b, a
// - b and b - a, so $T_1_0 to $T_1_2 become variables after a at 8 and b at 9. none computes
// nothing and gets no temporary.
TEST(Expression, TemporariesBecomeVariablesAfterTheBody) {
    const Compiled c = Compile(
        "byte a; byte b;\n"
        "byte three() { return (a + b) * ((a - b) * (b - a)); }\n"
        "void none() { a = b; }\n"
        "void main() { }\n");
    ASSERT_TRUE(c.ok()) << c.error;
    EXPECT_EQ(c.address("$T_1_0"), 10);
    EXPECT_EQ(c.address("$T_1_1"), 11);
    EXPECT_EQ(c.address("$T_1_2"), 12);
    // address gives -1 for a name that has no variable.
    EXPECT_EQ(c.address("$T_1_3"), -1);
    EXPECT_EQ(c.address("$T_2_0"), -1);
    // RAM ends after the last temporary: 12 + 1 = 13.
    EXPECT_EQ(c.script->ramSize, 13);
}

}  // namespace
