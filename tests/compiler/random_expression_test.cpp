// Random expressions over variables, array elements, a pointer parameter,
// function calls and system calls, compiled and run on the test script
// machine, against a direct evaluation of the same expression.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>

#include "tests/compiler/CompileFixture.h"

namespace {

using namespace compiler_test;

// These fixed inputs are both stored by the generated main before it calls e and read by the
// generator's direct evaluation, so both sides work on the same operands.
struct Values {
    std::uint8_t a = 7, b = 200, c = 13, q = 91;
    std::uint8_t arr[4] = {3, 250, 18, 77};
};

// The answer of the machine's system calls 3 (two arguments) and 6 (three).
std::uint8_t System(unsigned number, std::uint8_t r0, std::uint8_t r1, std::uint8_t r2) {
    // The result is computed in int and cut to a byte; for example, number 3 with r0 = 2 and r1 =
    // 4 gives 14 + 12 + 1 = 27, and any number other than 3 takes the three-argument formula.
    return static_cast<std::uint8_t>(number == 3 ? r0 * 7 + r1 * 3 + 1 : r0 * 5 + r1 * 11 + r2 * 13 + 2);
}

// The source text of an expression is paired with the byte value it must produce, and both are
// built in the same step.
struct Expr {
    std::string text;
    std::uint8_t value;
};

class Generator {
public:
    explicit Generator(unsigned seed) : random_(seed) {}

    Expr Make(int depth) {
        // At depth 0 or below only the leaf cases 0 to 3 can be picked, so recursion ends there.
        // Otherwise cases 4 to 7 all lead to Binary, so a third of inner picks are binary
        // operators, and 11 takes the default branch of system calls.
        const int choice = Pick(depth <= 0 ? 4 : 12);
        switch (choice) {
        case 0: return Named("a", values_.a);
        case 1: {
            const int k = Pick(4);
            return Expr{"arr[" + std::to_string(k) + "]", values_.arr[k]};
        }
        // p is bound to a by reference in the generated call e(a, q), so reading p must give a's
        // value.
        case 2: return Pick(2) ? Named("p", values_.a) : Named("q", values_.q);  // p points at a
        case 3: {
            const int n = Pick(256);
            return Expr{std::to_string(n), static_cast<std::uint8_t>(n)};
        }
        case 4:
        case 5:
        case 6:
        case 7: return Binary(depth);
        case 8: {
            const Expr x = Make(depth - 1);
            const int op = Pick(3);
            const char* sign = op == 0 ? "-" : op == 1 ? "~" : "!";
            // The value is computed in int and then cut to a byte, so with x = 7, -(7) gives 249,
            // ~(7) gives 248 and !(7) gives 0.
            const std::uint8_t v = static_cast<std::uint8_t>(op == 0 ? 0 - x.value : op == 1 ? ~x.value : !x.value);
            return Expr{std::string("(") + sign + "(" + x.text + "))", v};
        }
        case 9: {
            const Expr i = Make(depth - 1);
            // Masking with 3 keeps any index inside arr[4]; for example, 250 & 3 selects arr[2].
            return Expr{"arr[(" + i.text + ") & 3]", values_.arr[i.value & 3]};
        }
        case 10: {
            const Expr x = Make(depth - 1);
            // These values repeat the bodies of g and f in the generated source, cut to a byte as
            // the script's byte return type requires.
            if (Pick(2)) return Expr{"g(" + x.text + ")", static_cast<std::uint8_t>(x.value ^ 0x5A)};
            const Expr y = Make(depth - 1);
            return Expr{"f(" + x.text + ", " + y.text + ")", static_cast<std::uint8_t>(x.value * 3 + y.value)};
        }
        default: {
            const Expr x = Make(depth - 1);
            const Expr y = Make(depth - 1);
            if (Pick(2)) return Expr{"get2(" + x.text + ", " + y.text + ")", System(3, x.value, y.value, 0)};
            const Expr z = Make(depth - 1);
            return Expr{"get3(" + x.text + ", " + y.text + ", " + z.text + ")", System(6, x.value, y.value, z.value)};
        }
        }
    }

    const Values& values() const { return values_; }

private:
    // Taking the mt19937 output modulo n gives a sequence that is the same on every run for a
    // given seed.
    int Pick(int n) { return static_cast<int>(random_() % static_cast<unsigned>(n)); }
    static Expr Named(const char* name, std::uint8_t value) { return Expr{name, value}; }

    Expr Binary(int depth) {
        static const char* const kOps[] = {"+", "-", "*", "&", "|", "^", "<<", ">>", "<", "<=",
                                           ">", ">=", "==", "!=", "&&", "||", "/", "%"};
        // The operator is picked before the operands are generated, so the order in which random
        // numbers are drawn stays the same for a given seed.
        const int op = Pick(18);
        const Expr l = Make(depth - 1);
        Expr r = Make(depth - 1);
        // Division and remainder get their right operand or-ed with 1 in both the text and the
        // value, so the divisor is never zero; for example, 6 becomes 7.
        if (op >= 16) r = Expr{"((" + r.text + ") | 1)", static_cast<std::uint8_t>(r.value | 1)};
        // Operands are widened to unsigned. Shift counts are taken modulo 32, as the machine's shl
        // and shr do, and comparisons and logical operators give 0 or 1 before the result is cut
        // to a byte.
        const unsigned x = l.value, y = r.value;
        unsigned v = 0;
        switch (op) {
        case 0: v = x + y; break;
        case 1: v = x - y; break;
        case 2: v = x * y; break;
        case 3: v = x & y; break;
        case 4: v = x | y; break;
        case 5: v = x ^ y; break;
        case 6: v = x << (y % 32); break;
        case 7: v = x >> (y % 32); break;
        case 8: v = x < y; break;
        case 9: v = x <= y; break;
        case 10: v = x > y; break;
        case 11: v = x >= y; break;
        case 12: v = x == y; break;
        case 13: v = x != y; break;
        case 14: v = x && y; break;
        case 15: v = x || y; break;
        case 16: v = x / y; break;
        default: v = x % y; break;
        }
        // Full parentheses make the script parse the expression in the same order in which it was
        // evaluated here.
        return Expr{"(" + l.text + " " + kOps[op] + " " + r.text + ")", static_cast<std::uint8_t>(v)};
    }

    std::mt19937 random_;
    Values values_;
};

TEST(RandomExpression, MachineAgreesWithDirectEvaluation) {
    // The fixed seed makes the 400 expressions the same on every run, so a failure can be
    // reproduced.
    Generator generator(20240607);
    const Values& v = generator.values();
    int checked = 0;
    for (int k = 0; k < 400; ++k) {
        // The depth cycles through 2, 3 and 4.
        const Expr e = generator.Make(2 + k % 3);
        // e receives a through the by-reference parameter p and q by value, so the expression
        // reads a through a pointer while main stores every input first.
        const std::string source =
            "byte a, x, arr[4];\n"
            "byte get2(byte u, byte w) system 3;\n"
            "byte get3(byte u, byte w, byte z) system 6;\n"
            "byte f(byte s, byte t) { return s * 3 + t; }\n"
            "byte g(byte s) { return s ^ 0x5A; }\n"
            "byte e(byte &p, byte q) { return " + e.text + "; }\n"
            "void main() {\n"
            "  a = " + std::to_string(v.a) + "; arr[0] = " + std::to_string(v.arr[0]) +
            "; arr[1] = " + std::to_string(v.arr[1]) + "; arr[2] = " + std::to_string(v.arr[2]) +
            "; arr[3] = " + std::to_string(v.arr[3]) + ";\n"
            "  x = e(a, " + std::to_string(v.q) + ");\n}\n";
        const Compiled c = Compile(source);
        ASSERT_TRUE(c.ok()) << e.text << ": " << c.error;
        ASSERT_LE(c.script->ramSize, 128) << e.text;
        // The hook answers system calls 3 and 6 from the first three registers with the same
        // System formula that the generator used.
        const Execution run(c, [](ScriptMachine&, const ScriptSysCall& call) -> std::optional<std::uint8_t> {
            return System(call.number, call.regs[0], call.regs[1], call.regs[2]);
        });
        EXPECT_EQ(run["x"], e.value) << e.text << "\n" << c.disassembly();
        // The expression only reads p, so a must still hold its stored value after the call.
        if (run["a"] != v.a) ADD_FAILURE() << "a changed by " << e.text;
        ++checked;
    }
    EXPECT_EQ(checked, 400);
}

}  // namespace
