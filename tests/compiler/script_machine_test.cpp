// The test model of the script machine and its disassembler, on byte code
// written by hand from the instruction encoding.
#include "tests/sim/Disasm.h"
#include "tests/sim/ScriptMachine.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using RamValues = std::vector<std::pair<int, int>>;  // address, value

// Disassembles the whole vector starting at address 0; the default gives plain text, while
// DisasmBytes adds a column of hex bytes.
std::string Dis(const Bytes& code, unsigned flags = DisasmPlain) {
    return Disassemble(code.data(), code.size(), flags);
}

// ---------------------------------------------------------------------------
// One instruction followed by a return: its effect on RAM and its text.

struct EffectCase {
    const char* name;
    Bytes code;        // one instruction
    RamValues preset;  // RAM before
    const char* text;  // disassembly of the instruction
    RamValues expect;  // RAM after
};

// Each case holds one instruction. RAM addresses that are not listed must keep their preset
// values; for example, "mov both indirect" follows [8] = 30 and [9] = 31 to copy [31] = 55 into
// [30]. "lor false" shows that both zero operands overwrite the preset 9 in [8] with 0.
const EffectCase kEffects[] = {
    // moves: the six forms
    {"mov direct", {0x60, 0x08, 0x09}, {{9, 77}}, "mov [8], [9]", {{8, 77}, {9, 77}}},
    {"mov source indirect", {0x64, 0x08, 0x09}, {{9, 20}, {20, 33}}, "mov [8], [[9]]", {{8, 33}}},
    {"mov dest indirect", {0x68, 0x08, 0x09}, {{8, 30}, {9, 44}}, "mov [[8]], [9]",
     {{8, 30}, {30, 44}}},
    {"mov both indirect", {0x6C, 0x08, 0x09}, {{8, 30}, {9, 31}, {31, 55}}, "mov [[8]], [[9]]",
     {{30, 55}, {8, 30}}},
    {"mov immediate", {0xE0, 0x05, 0x03}, {}, "mov [5], #3", {{5, 3}}},
    {"mov immediate indirect", {0xE8, 0x08, 0xC8}, {{8, 127}}, "mov [[8]], #200", {{127, 200}}},
    // loads of the system registers
    {"ld immediate", {0xD0, 0x05}, {}, "ld $S_0, #5", {{0, 5}}},
    {"ld direct", {0x57, 0x0C}, {{12, 9}}, "ld $S_7, [12]", {{7, 9}}},
    {"ld indirect", {0x58, 0x0C}, {{12, 40}, {40, 66}}, "ld $S_0, [[12]]", {{0, 66}}},
    {"ld indirect reg 3", {0x5B, 0x0C}, {{12, 40}, {40, 66}}, "ld $S_3, [[12]]", {{3, 66}}},
    // logical not
    {"not of 0", {0x28, 0x08, 0x09}, {{8, 7}, {9, 0}}, "not [8], [9]", {{8, 1}}},
    {"not of 5", {0x28, 0x08, 0x09}, {{8, 7}, {9, 5}}, "not [8], [9]", {{8, 0}}},
    {"not immediate", {0xA8, 0x08, 0x00}, {}, "not [8], #0", {{8, 1}}},
    // ALU, both from RAM: [8] = [9] op [10]
    {"lt true", {0x30, 0x08, 0x09, 0x0A}, {{9, 3}, {10, 5}}, "lt [8], [9], [10]", {{8, 1}}},
    {"lt equal", {0x30, 0x08, 0x09, 0x0A}, {{9, 5}, {10, 5}}, "lt [8], [9], [10]", {{8, 0}}},
    {"lt unsigned", {0x30, 0x08, 0x09, 0x0A}, {{9, 200}, {10, 5}}, "lt [8], [9], [10]",
     {{8, 0}}},
    {"le equal", {0x31, 0x08, 0x09, 0x0A}, {{9, 5}, {10, 5}}, "le [8], [9], [10]", {{8, 1}}},
    {"le false", {0x31, 0x08, 0x09, 0x0A}, {{9, 6}, {10, 5}}, "le [8], [9], [10]", {{8, 0}}},
    {"eq", {0x32, 0x08, 0x09, 0x0A}, {{9, 4}, {10, 4}}, "eq [8], [9], [10]", {{8, 1}}},
    {"ne", {0x33, 0x08, 0x09, 0x0A}, {{9, 4}, {10, 4}}, "ne [8], [9], [10]", {{8, 0}}},
    {"add wraps", {0x34, 0x08, 0x09, 0x0A}, {{9, 200}, {10, 100}}, "add [8], [9], [10]",
     {{8, 44}}},
    {"sub wraps", {0x35, 0x08, 0x09, 0x0A}, {{9, 3}, {10, 5}}, "sub [8], [9], [10]", {{8, 254}}},
    {"and", {0x36, 0x08, 0x09, 0x0A}, {{9, 0x3C}, {10, 0x0F}}, "and [8], [9], [10]",
     {{8, 0x0C}}},
    {"or", {0x37, 0x08, 0x09, 0x0A}, {{9, 0x30}, {10, 0x03}}, "or [8], [9], [10]", {{8, 0x33}}},
    {"xor", {0x38, 0x08, 0x09, 0x0A}, {{9, 0xFF}, {10, 0x0F}}, "xor [8], [9], [10]",
     {{8, 0xF0}}},
    {"land false", {0x39, 0x08, 0x09, 0x0A}, {{9, 0}, {10, 7}}, "land [8], [9], [10]", {{8, 0}}},
    {"land true", {0x39, 0x08, 0x09, 0x0A}, {{9, 2}, {10, 128}}, "land [8], [9], [10]",
     {{8, 1}}},
    {"lor", {0x3A, 0x08, 0x09, 0x0A}, {{9, 0}, {10, 7}}, "lor [8], [9], [10]", {{8, 1}}},
    {"lor false", {0x3A, 0x08, 0x09, 0x0A}, {{8, 9}}, "lor [8], [9], [10]", {{8, 0}}},
    {"shl", {0x3B, 0x08, 0x09, 0x0A}, {{9, 3}, {10, 2}}, "shl [8], [9], [10]", {{8, 12}}},
    {"shl out", {0x3B, 0x08, 0x09, 0x0A}, {{9, 1}, {10, 9}}, "shl [8], [9], [10]", {{8, 0}}},
    {"shl count mod 32", {0x3B, 0x08, 0x09, 0x0A}, {{9, 1}, {10, 33}}, "shl [8], [9], [10]",
     {{8, 2}}},
    {"shr", {0x3C, 0x08, 0x09, 0x0A}, {{9, 0x80}, {10, 7}}, "shr [8], [9], [10]", {{8, 1}}},
    {"shr count mod 32", {0x3C, 0x08, 0x09, 0x0A}, {{9, 0x80}, {10, 39}}, "shr [8], [9], [10]",
     {{8, 1}}},
    {"mul wraps", {0x3D, 0x08, 0x09, 0x0A}, {{9, 16}, {10, 17}}, "mul [8], [9], [10]",
     {{8, 16}}},
    {"div", {0x3E, 0x08, 0x09, 0x0A}, {{9, 7}, {10, 2}}, "div [8], [9], [10]", {{8, 3}}},
    {"mod", {0x3F, 0x08, 0x09, 0x0A}, {{9, 7}, {10, 3}}, "mod [8], [9], [10]", {{8, 1}}},
    // ALU with an immediate operand
    {"sub left immediate", {0xB5, 0x14, 0x00, 0x09}, {{9, 1}}, "sub [20], #0, [9]", {{20, 255}}},
    {"add right immediate", {0x74, 0x08, 0x08, 0x01}, {{8, 41}}, "add [8], [8], #1", {{8, 42}}},
    {"xor right immediate", {0x78, 0x08, 0x09, 0xFF}, {{9, 0x0F}}, "xor [8], [9], #255",
     {{8, 0xF0}}},
    {"lt left immediate", {0xB0, 0x08, 0x05, 0x09}, {{9, 3}}, "lt [8], #5, [9]", {{8, 0}}},
    // the system registers are RAM bytes 0..7
    {"add into register", {0x74, 0x00, 0x07, 0x02}, {{7, 40}}, "add [0], [7], #2", {{0, 42}}},
    // RAM edge: address 127 is the last byte
    {"last RAM byte", {0x60, 0x7F, 0x7E}, {{126, 9}}, "mov [127], [126]", {{127, 9}}},
};

TEST(ScriptMachineTest, InstructionEffectsAndText) {
    for (const EffectCase& c : kEffects) {
        SCOPED_TRACE(c.name);
        ScriptMachine m;
        Bytes code = c.code;
        // The appended 0x00 is ret, so the run ends as Returned right after the instruction under
        // test.
        code.push_back(0x00);
        m.LoadCode(code);
        for (auto [address, value] : c.preset) m.Ram()[address] = static_cast<std::uint8_t>(value);
        // The expectation starts from the preset RAM and the whole array is compared, so a write
        // to any unlisted byte fails the case.
        std::array<std::uint8_t, ScriptMachine::kRamSize> expected = m.Ram();
        for (auto [address, value] : c.expect) expected[address] = static_cast<std::uint8_t>(value);

        const ScriptRunResult r = m.Run();
        ASSERT_EQ(r.status, ScriptStatus::Returned) << m.Report();
        // The two steps are the instruction and the appended ret.
        EXPECT_EQ(r.steps, 2u);
        // The run stops on the ret, whose address equals the instruction's length, for example 4
        // for a three-operand instruction.
        EXPECT_EQ(r.pc, c.code.size());  // the return after the instruction
        EXPECT_EQ(m.Ram(), expected) << m.Report();
        // Only the instruction under test is disassembled, without the appended ret.
        EXPECT_EQ(Dis(c.code), std::string("0x000: ") + c.text + "\n");
    }
}

// ---------------------------------------------------------------------------
// Jumps: the instruction at 0; falling through writes 1 to [20], the target
// at 0x105 writes 2. The target's bits 8-9 sit in the opcode.

struct JumpCase {
    const char* name;
    Bytes code;
    RamValues preset;
    const char* text;
    int result;  // [20] afterwards: 1 fell through, 2 jumped
};

// The second byte holds the low 8 bits of the target and the opcode adds bits 8 and 9; for
// example, 0x19 0x05 is jmp with 1 added, giving 0x105. Conditional jumps read their condition
// from a third byte, which is an immediate value in the 0xA1 and 0xA5 forms.
const JumpCase kJumps[] = {
    {"jmp", {0x19, 0x05}, {}, "jmp 0x105", 2},
    {"jz taken", {0x21, 0x05, 0x09}, {{9, 0}}, "jz [9], 0x105", 2},
    {"jz not taken", {0x21, 0x05, 0x09}, {{9, 1}}, "jz [9], 0x105", 1},
    {"jz immediate 1", {0xA1, 0x05, 0x01}, {}, "jz #1, 0x105", 1},
    {"jz immediate 0", {0xA1, 0x05, 0x00}, {}, "jz #0, 0x105", 2},
    {"jnz taken", {0x25, 0x05, 0x09}, {{9, 200}}, "jnz [9], 0x105", 2},
    {"jnz not taken", {0x25, 0x05, 0x09}, {{9, 0}}, "jnz [9], 0x105", 1},
    {"jnz immediate", {0xA5, 0x05, 0x03}, {}, "jnz #3, 0x105", 2},
};

// The fall-through code sits right behind the jump, at its length of 2 or 3, and 0xFF padding
// fills up to the target at 0x105. A run that reaches the padding stops with InvalidInstruction
// and fails the Returned assertion.
Bytes JumpProgram(const Bytes& jump) {
    Bytes code = jump;
    for (std::uint8_t b : {0xE0, 0x14, 0x01, 0x00}) code.push_back(b);  // mov [20], #1; ret
    code.resize(0x105, 0xFF);
    for (std::uint8_t b : {0xE0, 0x14, 0x02, 0x00}) code.push_back(b);  // mov [20], #2; ret
    return code;
}

TEST(ScriptMachineTest, JumpsAndText) {
    for (const JumpCase& c : kJumps) {
        SCOPED_TRACE(c.name);
        ScriptMachine m;
        m.LoadCode(JumpProgram(c.code));
        for (auto [address, value] : c.preset) m.Ram()[address] = static_cast<std::uint8_t>(value);
        const ScriptRunResult r = m.Run();
        ASSERT_EQ(r.status, ScriptStatus::Returned) << m.Report();
        EXPECT_EQ(m.Ram()[20], c.result) << m.Report();
        EXPECT_EQ(Dis(c.code), std::string("0x000: ") + c.text + "\n");
    }
}

// Bits 8 and 9 of the target can take the value 2 or 3, and jumps reach the last bytes of the code
// area.
TEST(ScriptMachineTest, HighAddressBits) {
    // jmp 0x250 is 0x1a 0x50; the target, the last four bytes of a full
    // script area, writes 2 to [20].
    Bytes code = {0x1A, 0x50};
    // Padding places the target at 0x250; with its four bytes the code is 0x254, which is 596
    // bytes and exactly kCodeMax.
    code.resize(0x250, 0xFF);
    for (std::uint8_t b : {0xE0, 0x14, 0x02, 0x00}) code.push_back(b);
    ASSERT_EQ(code.size(), ScriptMachine::kCodeMax);
    ScriptMachine m;
    m.LoadCode(code);
    ASSERT_TRUE(m.Run().ok()) << m.Report();
    EXPECT_EQ(m.Ram()[20], 2);
    // The opcode adds 3 to 0x18 for 0x3ff, 3 to 0x10 for call 0x300 and 2 to the immediate jnz
    // base 0xA4 for 0x280. These targets lie beyond the 7 bytes given, and the disassembler prints
    // them without checking the range.
    EXPECT_EQ(Dis({0x1B, 0xFF, 0x13, 0x00, 0xA6, 0x80, 0x07}),
              "0x000: jmp 0x3ff\n0x002: call 0x300\n0x004: jnz #7, 0x280\n");
}

// ---------------------------------------------------------------------------
// Calls, returns and system calls.

TEST(ScriptMachineTest, CallReturnsBehindTheCall) {
    // 0: call 6; mov [8], [0]; ret   6: ld $S_0, #9; ret
    ScriptMachine m;
    m.LoadCode({0x10, 0x06, 0x60, 0x08, 0x00, 0x00, 0xD0, 0x09, 0x00});
    const ScriptRunResult r = m.Run();
    ASSERT_EQ(r.status, ScriptStatus::Returned) << m.Report();
    EXPECT_EQ(m.Ram()[8], 9);
    // pc 5 is the caller's ret behind the mov, where the outermost return ends the run.
    EXPECT_EQ(r.pc, 5u);
    // The five steps are call, ld, ret, mov and ret.
    EXPECT_EQ(r.steps, 5u);
}

TEST(ScriptMachineTest, SysCallRecordsRegistersAndHookResult) {
    ScriptMachine m;
    // ld $S_1, #2; ld $S_0, [8]; sys 3; sys 7; mov [9], [0]; ret
    m.LoadCode({0xD1, 0x02, 0x50, 0x08, 0x90, 0x03, 0x90, 0x07, 0x60, 0x09, 0x00, 0x00});
    // The registers are RAM bytes 0 to 7, so the 70 stored at address 7 shows up as register 7 of
    // the recorded call.
    m.Ram()[8] = 5;
    m.Ram()[7] = 70;
    // The hook answers only system call 7; returning nullopt for 3 leaves $S_0 as it was.
    m.SetSysCallHook([](ScriptMachine&, const ScriptSysCall& c) -> std::optional<std::uint8_t> {
        if (c.number == 7) return 42;
        return std::nullopt;
    });
    const ScriptRunResult r = m.Run();
    ASSERT_TRUE(r.ok()) << m.Report();
    ASSERT_EQ(m.SysCalls().size(), 2u);
    const ScriptSysCall& led = m.SysCalls()[0];
    EXPECT_EQ(led.number, 3u);
    // The recorded address is that of the sys instruction itself: two 2-byte loads come before it.
    EXPECT_EQ(led.address, 4u);
    // The record keeps all eight registers as they were when the call was made.
    EXPECT_EQ(led.regs, (std::array<std::uint8_t, 8>{5, 2, 0, 0, 0, 0, 0, 70}));
    EXPECT_FALSE(led.result.has_value());
    const ScriptSysCall& key = m.SysCalls()[1];
    EXPECT_EQ(key.number, 7u);
    EXPECT_EQ(key.regs[0], 5);  // $S_0 unchanged by a call without result
    EXPECT_EQ(key.result, std::optional<std::uint8_t>(42));
    // The answer 42 is written to $S_0, RAM byte 0, from where the following mov copies it into
    // [9].
    EXPECT_EQ(m.Register(0), 42);
    EXPECT_EQ(m.Ram()[9], 42);
}

// The hook reads secret byte 1 through the offset in $S_0, which is 0x22, and calls Halt. The run
// then ends as Halted before the mov, and Halted still counts as ok.
TEST(ScriptMachineTest, HookCanHaltAndSeesSecrets) {
    ScriptMachine m;
    const std::uint8_t secrets[] = {0x11, 0x22, 0x33};
    m.LoadSecrets(secrets, sizeof secrets);
    // ld $S_0, #1 (a by-reference secret: its offset); sys 9; mov [8], #1; ret
    m.LoadCode({0xD0, 0x01, 0x90, 0x09, 0xE0, 0x08, 0x01, 0x00});
    std::uint8_t seen = 0;
    m.SetSysCallHook([&](ScriptMachine& machine, const ScriptSysCall& c) {
        seen = machine.Secrets()[c.regs[0]];
        machine.Halt();
        return std::optional<std::uint8_t>();
    });
    const ScriptRunResult r = m.Run();
    EXPECT_EQ(r.status, ScriptStatus::Halted);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(seen, 0x22);
    EXPECT_EQ(m.Ram()[8], 0);  // nothing ran after the halt
    // Secret bytes that were not loaded read as 0xFF.
    EXPECT_EQ(m.Secrets()[3], 0xFF);
    EXPECT_EQ(m.Secrets()[61], 0xFF);
}

// A script as the compiler lays it out:
//   byte x;                                  // RAM 8
//   byte add1(byte a) { return a + 1; }      // $P_1_0 = 9, $T_1_0 = 10
//   void led(byte on, byte colour) system 3;
//   byte key() system 7;
//   void main() { x = add1(4); led(x, 2); x = key(); }
const Bytes kProgram = {
    0x18, 0x09,              // 0x000: jmp main
    0x74, 0x0A, 0x09, 0x01,  // 0x002: add1: T = a + 1
    0x50, 0x0A,              //        return T
    0x00,
    0xE0, 0x09, 0x04,        // 0x009: main: a = 4
    0x10, 0x02,              //        call add1
    0x60, 0x08, 0x00,        //        x = $S_0
    0xD1, 0x02,              //        led: $S_1 = 2
    0x50, 0x08,              //             $S_0 = x
    0x90, 0x03,
    0x90, 0x07,              //        key()
    0x60, 0x08, 0x00,        //        x = $S_0
    0x00,
};

// The plain disassembly must match kProgram instruction for instruction; jmp 0x18 0x09 reaches
// main at 0x009.
const char* const kProgramText =
    "0x000: jmp 0x009\n"
    "0x002: add [10], [9], #1\n"
    "0x006: ld $S_0, [10]\n"
    "0x008: ret\n"
    "0x009: mov [9], #4\n"
    "0x00c: call 0x002\n"
    "0x00e: mov [8], [0]\n"
    "0x011: ld $S_1, #2\n"
    "0x013: ld $S_0, [8]\n"
    "0x015: sys 3\n"
    "0x017: sys 7\n"
    "0x019: mov [8], [0]\n"
    "0x01c: ret\n";

TEST(ScriptMachineTest, ProgramWithCallAndSysCall) {
    ScriptMachine m;
    m.LoadCode(kProgram);
    m.SetSysCallHook([](ScriptMachine&, const ScriptSysCall& c) -> std::optional<std::uint8_t> {
        if (c.number == 7) return 99;
        return std::nullopt;
    });
    const ScriptRunResult r = m.Run();
    ASSERT_EQ(r.status, ScriptStatus::Returned) << m.Report();
    EXPECT_EQ(r.pc, 0x1Cu);
    // The 13 steps are jmp, mov, call, the add, ld and ret inside add1, then mov, ld, ld, sys 3,
    // sys 7, mov and ret.
    EXPECT_EQ(r.steps, 13u);
    ASSERT_EQ(m.SysCalls().size(), 2u);
    EXPECT_EQ(m.SysCalls()[0].number, 3u);
    // add1(4) gave 5, which became x and was loaded into $S_0 for sys 3.
    EXPECT_EQ(m.SysCalls()[0].regs[0], 5);  // x = add1(4)
    EXPECT_EQ(m.SysCalls()[0].regs[1], 2);
    EXPECT_EQ(m.SysCalls()[1].number, 7u);
    EXPECT_EQ(m.Ram()[8], 99);
    // [10] is add1's temporary, and it still holds 5 after the return.
    EXPECT_EQ(m.Ram()[10], 5);
    EXPECT_EQ(Dis(kProgram), kProgramText);

    // The trace shows the call depth and the bytes written.
    const std::string trace = m.TraceText();
    // Lines inside add1 are indented further than those of main, which shows the call depth, and a
    // write is appended as "; [address] = value".
    EXPECT_NE(trace.find("0x002:   add [10], [9], #1"), std::string::npos) << trace;
    EXPECT_NE(trace.find("; [10] = 5"), std::string::npos) << trace;
    EXPECT_NE(trace.find("0x017: sys 7"), std::string::npos) << trace;
    // The report lists each system call with its number, its address and the leading registers.
    EXPECT_NE(m.Report().find("sys 3 at 0x015 regs 5 2 0"), std::string::npos) << m.Report();
}

TEST(ScriptMachineTest, RunFromAFunctionAndReset) {
    ScriptMachine m;
    m.LoadCode(kProgram);
    m.Ram()[9] = 41;
    // Starting at add1 with its parameter preset to 41, add1's own ret ends the run after add, ld
    // and ret.
    ScriptRunResult r = m.Run(0x002);  // add1(41) alone
    ASSERT_EQ(r.status, ScriptStatus::Returned) << m.Report();
    EXPECT_EQ(m.Register(0), 42);
    EXPECT_EQ(r.steps, 3u);
    EXPECT_TRUE(m.SysCalls().empty());

    // Reset clears RAM to all zeros and keeps the loaded code, so the full program runs again
    // afterwards.
    m.Reset();
    EXPECT_EQ(m.Ram(), (std::array<std::uint8_t, ScriptMachine::kRamSize>{}));
    r = m.Run();
    ASSERT_TRUE(r.ok()) << m.Report();
    // With no hook, sys 7 leaves $S_0 as the led call loaded it, which is x = 5, and the mov
    // copies that back into x.
    EXPECT_EQ(m.Ram()[8], 5);  // no hook: key() left $S_0 = x = 5
    EXPECT_EQ(m.SysCalls().size(), 2u);
}

// Image byte 2 is secret 0 and byte 63 is secret 61, while the code area starts at 0x19C and is
// loaded at its full kCodeMax length, 0xFF padding included.
TEST(ScriptMachineTest, ConfigurationImage) {
    std::uint8_t image[ScriptMachine::kImageSize];
    std::fill(std::begin(image), std::end(image), 0xFF);
    std::copy(kProgram.begin(), kProgram.end(), image + 0x19C);
    image[2] = 0xA5;
    image[63] = 0x5A;
    image[64] = 0x00;  // outside the secret area
    ScriptMachine m;
    m.LoadImage(image);
    EXPECT_EQ(m.Code().size(), ScriptMachine::kCodeMax);
    EXPECT_EQ(m.Secrets()[0], 0xA5);
    EXPECT_EQ(m.Secrets()[61], 0x5A);
    ASSERT_TRUE(m.Run().ok()) << m.Report();
    EXPECT_EQ(m.Ram()[8], 5);

    // The length counts only kProgram's 29 bytes, without the trailing 0xFF padding.
    const std::size_t n = ScriptCodeLength(image + 0x19C, ScriptMachine::kCodeMax);
    EXPECT_EQ(n, kProgram.size());
    EXPECT_EQ(Disassemble(image + 0x19C, n), kProgramText);

    // Running into the padding stops at its first byte.
    m.Reset();
    // 0x01D is the first padding byte, just past kProgram's final ret, and 0xFF is not a valid
    // opcode.
    EXPECT_EQ(m.Run(0x01D).status, ScriptStatus::InvalidInstruction);
    EXPECT_EQ(m.LastResult().message, "0x01d: invalid instruction in 'db 0xff'");
}

// ---------------------------------------------------------------------------
// Faults: reported in the result, never undefined, and the faulty instruction
// changes nothing.

struct FaultCase {
    const char* name;
    Bytes code;
    RamValues preset;
    ScriptStatus status;
    const char* message;
};

// Each message names the address of the fault, what went wrong and the text of the instruction.
// For example, "cut off" jumps to 2, where a 3-byte mov has only 2 bytes left, and "ran past the
// end" falls through jz #1 to address 3. "read 128" shows that RAM holds addresses 0 to 127.
const FaultCase kFaults[] = {
    {"unknown opcode", {0x01}, {}, ScriptStatus::InvalidInstruction,
     "0x000: invalid instruction in 'db 0x01'"},
    {"two immediates", {0xF4, 0x08, 0x01, 0x02, 0x00}, {}, ScriptStatus::InvalidInstruction,
     "0x000: invalid instruction in 'db 0xf4'"},
    {"immediate and indirect load", {0xD8, 0x08, 0x00}, {}, ScriptStatus::InvalidInstruction,
     "0x000: invalid instruction in 'db 0xd8'"},
    {"immediate and indirect move", {0xE4, 0x08, 0x09, 0x00}, {},
     ScriptStatus::InvalidInstruction, "0x000: invalid instruction in 'db 0xe4'"},
    {"cut off", {0x18, 0x02, 0x60, 0x08}, {}, ScriptStatus::InvalidInstruction,
     "0x002: instruction cut off by the end of the code in 'db 0x60, 0x08'"},
    {"jump outside", {0x18, 0x03, 0x00}, {}, ScriptStatus::CodeRange,
     "0x000: jump to 0x003 outside the code of 3 bytes in 'jmp 0x003'"},
    {"call outside", {0x13, 0xFF, 0x00}, {}, ScriptStatus::CodeRange,
     "0x000: call to 0x3ff outside the code of 3 bytes in 'call 0x3ff'"},
    {"taken jz outside", {0xA0, 0x10, 0x00, 0x00}, {}, ScriptStatus::CodeRange,
     "0x000: jump to 0x010 outside the code of 4 bytes in 'jz #0, 0x010'"},
    {"ran past the end", {0xA0, 0x00, 0x01}, {}, ScriptStatus::CodeRange,
     "0x003: ran past the end of the code of 3 bytes"},
    {"read outside", {0x60, 0x08, 0xC8, 0x00}, {}, ScriptStatus::RamRange,
     "0x000: read of RAM address 200 outside the RAM in 'mov [8], [200]'"},
    {"read 128", {0x74, 0x08, 0x80, 0x01, 0x00}, {}, ScriptStatus::RamRange,
     "0x000: read of RAM address 128 outside the RAM in 'add [8], [128], #1'"},
    {"read right outside", {0x34, 0x08, 0x09, 0xFF, 0x00}, {}, ScriptStatus::RamRange,
     "0x000: read of RAM address 255 outside the RAM in 'add [8], [9], [255]'"},
    {"jz condition outside", {0x20, 0x00, 0x90, 0x00}, {}, ScriptStatus::RamRange,
     "0x000: read of RAM address 144 outside the RAM in 'jz [144], 0x000'"},
    {"read through pointer", {0x64, 0x08, 0x09, 0x00}, {{9, 128}}, ScriptStatus::RamRange,
     "0x000: read through pointer [9] = 128 outside the RAM in 'mov [8], [[9]]'"},
    {"load through pointer", {0x58, 0x09, 0x00}, {{9, 250}}, ScriptStatus::RamRange,
     "0x000: read through pointer [9] = 250 outside the RAM in 'ld $S_0, [[9]]'"},
    {"write outside", {0xE0, 0x80, 0x01, 0x00}, {}, ScriptStatus::RamRange,
     "0x000: write to RAM address 128 outside the RAM in 'mov [128], #1'"},
    {"not into outside", {0xA8, 0x99, 0x00, 0x00}, {}, ScriptStatus::RamRange,
     "0x000: write to RAM address 153 outside the RAM in 'not [153], #0'"},
    {"write through pointer", {0x68, 0x09, 0x0A, 0x00}, {{9, 200}, {10, 1}},
     ScriptStatus::RamRange,
     "0x000: write through pointer [9] = 200 outside the RAM in 'mov [[9]], [10]'"},
    {"div by zero", {0x7E, 0x08, 0x09, 0x00, 0x00}, {{9, 7}}, ScriptStatus::DivisionByZero,
     "0x000: division by zero in 'div [8], [9], #0'"},
    {"mod by zero", {0x3F, 0x08, 0x09, 0x0A, 0x00}, {{9, 7}}, ScriptStatus::DivisionByZero,
     "0x000: division by zero in 'mod [8], [9], [10]'"},
    {"no code", {}, {}, ScriptStatus::NoCode, "no code loaded"},
};

TEST(ScriptMachineTest, FaultsAreReported) {
    for (const FaultCase& c : kFaults) {
        SCOPED_TRACE(c.name);
        ScriptMachine m;
        m.LoadCode(c.code);
        for (auto [address, value] : c.preset) m.Ram()[address] = static_cast<std::uint8_t>(value);
        // RAM is snapshotted after the preset, so the comparison below covers only what the run
        // itself did.
        const auto before = m.Ram();
        const ScriptRunResult r = m.Run();
        EXPECT_EQ(r.status, c.status) << ScriptStatusName(r.status);
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.message, c.message);
        // The whole RAM is compared, so any byte written by the faulting instruction fails the
        // case.
        EXPECT_EQ(m.Ram(), before) << "a faulty instruction must change nothing";
    }
}

TEST(ScriptMachineTest, RunAwayAndStackOverflow) {
    ScriptMachine m;
    m.LoadCode({0x18, 0x00});  // jmp 0
    // Without a limit, jmp 0 would loop for ever; the run stops after exactly 1000 steps.
    m.SetStepLimit(1000);
    ScriptRunResult r = m.Run();
    EXPECT_EQ(r.status, ScriptStatus::StepLimit);
    EXPECT_EQ(r.steps, 1000u);
    EXPECT_EQ(r.message, "0x000: run-away, no end after 1000 instructions");

    // LoadCode replaces the code while the step limit stays in force.
    m.LoadCode({0x10, 0x00});  // endless recursion: call 0
    r = m.Run();
    EXPECT_EQ(r.status, ScriptStatus::StackOverflow);
    // The default depth allows 16 nested calls, and the 17th, failing call is counted as a step
    // too.
    EXPECT_EQ(r.steps, 17u);  // 16 nested calls succeed
    EXPECT_EQ(r.message, "0x000: call nested deeper than 16 in 'call 0x000'");

    m.SetCallDepthLimit(2);
    // With a limit of 2, two calls succeed and the third fails, which makes 3 steps.
    EXPECT_EQ(m.Run().steps, 3u);

    // A script without code, and an entry beyond the code.
    ScriptMachine empty;
    EXPECT_EQ(empty.Run().status, ScriptStatus::NoCode);
    m.LoadCode({0x00});
    // An entry address of 5 lies past the single byte of code, so the run fails before executing
    // anything.
    r = m.Run(5);
    EXPECT_EQ(r.status, ScriptStatus::CodeRange);
    EXPECT_EQ(r.message, "0x005: entry outside of the code of 1 bytes");
}

TEST(ScriptMachineTest, LoadLimits) {
    ScriptMachine m;
    const Bytes full(ScriptMachine::kCodeMax, 0x00);
    EXPECT_NO_THROW(m.LoadCode(full));
    const Bytes tooLong(ScriptMachine::kCodeMax + 1, 0x00);
    // Exactly kCodeMax bytes load, one more throws, and the secrets have their own size limit.
    EXPECT_THROW(m.LoadCode(tooLong), std::invalid_argument);
    const Bytes secrets(ScriptMachine::kSecretMax + 1, 0x00);
    EXPECT_THROW(m.LoadSecrets(secrets.data(), secrets.size()), std::invalid_argument);

    // Code words as the compiler keeps them: only the low byte counts.
    const unsigned words[] = {0x1E0, 0x108, 0x203, 0x100};
    // The low bytes E0 08 03 00 form mov [8], #3 followed by ret, so the higher bits of each word
    // are dropped.
    m.LoadCodeWords(words, 4);
    ASSERT_TRUE(m.Run().ok()) << m.Report();
    EXPECT_EQ(m.Ram()[8], 3);
}

TEST(ScriptMachineTest, TraceKeepsTheLastEntries) {
    ScriptMachine m;
    // mov [8], #0; loop: add [8], [8], #1; lt [9], [8], #10; jnz [9], loop; ret
    m.LoadCode({0xE0, 0x08, 0x00, 0x74, 0x08, 0x08, 0x01, 0x70, 0x09, 0x08, 0x0A,
                0x24, 0x03, 0x09, 0x00});
    // The loop counts [8] up to 10 over dozens of steps, and only the last four entries are kept.
    m.SetTraceLimit(4);
    ASSERT_TRUE(m.Run().ok()) << m.Report();
    EXPECT_EQ(m.Ram()[8], 10);
    ASSERT_EQ(m.Trace().size(), 4u);
    // Entries that write RAM end with the written address and value; jumps and ret show no write.
    EXPECT_EQ(m.TraceText(),
              "0x003: add [8], [8], #1                  ; [8] = 10\n"
              "0x007: lt [9], [8], #10                  ; [9] = 0\n"
              "0x00b: jnz [9], 0x003\n"
              "0x00e: ret\n");
    // A limit of 0 keeps no entries at all.
    m.SetTraceLimit(0);
    ASSERT_TRUE(m.Run().ok());
    EXPECT_TRUE(m.Trace().empty());
}

TEST(ScriptMachineTest, ArbitraryBytesEndInAStatus) {
    // Random code must always end in a reported status (run under the
    // sanitizers, this also shows that nothing reads or writes out of bounds).
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed makes the same bytes on every run; bits 16
    // to 23 of the state form each byte.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    ScriptMachine m;
    m.SetStepLimit(500);
    m.SetSysCallHook([](ScriptMachine&, const ScriptSysCall& c) {
        return std::optional<std::uint8_t>(static_cast<std::uint8_t>(c.number));
    });
    for (int round = 0; round < 300; ++round) {
        // Code lengths cycle from 1 to 97 bytes.
        Bytes code(1 + round % 97);
        for (std::uint8_t& b : code) b = next();
        m.LoadCode(code);
        // Masking to 0..127 makes every RAM byte a valid address when it is used as a pointer, so
        // indirect instructions run instead of faulting at once.
        for (std::uint8_t& b : m.Ram()) b = next() & 0x7F;
        const ScriptRunResult r = m.Run();
        // Every run, including one that ends in Returned, must come with a non-empty message.
        EXPECT_FALSE(r.message.empty());
        EXPECT_LE(r.steps, 500u);
        EXPECT_FALSE(Dis(code).empty());
    }
}

// ---------------------------------------------------------------------------
// Disassembler.

TEST(DisasmTest, ValidOpcodesAreExactlyTheEncodingTable) {
    // These single opcodes are ret, not in two forms, the four mov forms, the two immediate mov
    // forms and sys.
    std::set<unsigned> expected = {0x00, 0x28, 0xA8, 0x60, 0x64, 0x68, 0x6C, 0xE0, 0xE8, 0x90};
    // call, jmp, jz, jnz and the two immediate conditional jumps each take four opcodes, one for
    // each value of target bits 8 and 9.
    for (unsigned h = 0; h < 4; ++h)
        for (unsigned base : {0x10u, 0x18u, 0x20u, 0x24u, 0xA0u, 0xA4u}) expected.insert(base + h);
    // There are 16 ALU operations in three forms: both operands from RAM, an immediate right
    // operand or an immediate left operand.
    for (unsigned op = 0; op < 16; ++op)
        for (unsigned base : {0x30u, 0x70u, 0xB0u}) expected.insert(base + op);
    // ld has eight opcodes per form, one for each system register: direct, indirect and immediate.
    // The set then holds 10 + 24 + 48 + 24 = 106 valid opcodes.
    for (unsigned n = 0; n < 8; ++n)
        for (unsigned base : {0x50u, 0x58u, 0xD0u}) expected.insert(base + n);

    // Each of the 256 opcode bytes is decoded with three operand bytes available. Valid opcodes
    // report their encoded length and invalid ones a length of 1.
    for (unsigned opcode = 0; opcode < 256; ++opcode) {
        SCOPED_TRACE(opcode);
        const std::uint8_t code[4] = {static_cast<std::uint8_t>(opcode), 1, 2, 3};
        const ScriptInstruction in = DecodeScriptInstruction(code, 4, 0);
        EXPECT_EQ(in.op != ScriptOp::Invalid, expected.count(opcode) == 1);
        EXPECT_EQ(in.length, in.op == ScriptOp::Invalid ? 1u : ScriptInstructionLength(code[0]));
    }
}

TEST(DisasmTest, BytesColumnAndOddInput) {
    EXPECT_EQ(Dis({0xE0, 0x05, 0x03, 0x00, 0xB5, 0x14, 0x00, 0x09}, DisasmBytes),
              "0x000: e0 05 03     mov [5], #3\n"
              "0x003: 00           ret\n"
              "0x004: b5 14 00 09  sub [20], #0, [9]\n");
    // An invalid byte takes one line; a cut-off instruction takes the rest.
    EXPECT_EQ(Dis({0x00, 0x55, 0xC3, 0x1C, 0x90, 0x34, 0x01}),
              "0x000: ret\n"
              "0x001: ld $S_5, [195]\n"
              "0x003: db 0x1c\n"
              "0x004: sys 52\n"
              "0x006: db 0x01\n");
    // A three-operand opcode with only two bytes left is shown as one db line holding all three
    // remaining bytes.
    EXPECT_EQ(Dis({0x34, 0x01, 0x02}, DisasmBytes), "0x000: 34 01 02     db 0x34, 0x01, 0x02\n");
    EXPECT_EQ(Dis({}), "");
    // A null area of length 0 has a code length of 0.
    EXPECT_EQ(ScriptCodeLength(nullptr, 0), 0u);
    const std::uint8_t area[] = {0x00, 0xFF, 0x00, 0xFF, 0xFF};
    // Trailing 0xFF bytes are dropped while an 0xFF between valid bytes is kept, so the length
    // here is 3.
    EXPECT_EQ(ScriptCodeLength(area, 5), 3u);
}

}  // namespace
