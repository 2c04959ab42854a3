// Emitted code run on the test script machine: the encodings mean what the
// compiler intends, also after relocation and linking.
#if __has_include("tests/sim/ScriptMachine.h")

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "compiler/TCode.h"
#include "compiler/TFunction.h"
#include "tests/sim/ScriptMachine.h"

namespace {

// Binds every link of code to the function addresses given.
void Link(TCode& code, const std::map<std::string, int>& addresses) {
    for (const TSymbolicLink* link : code.links) code.PatchJump(link->position, addresses.at(link->name.c_str()));
}

TEST(EmitterOnMachine, ProgramWithPointersLoopsCallsAndRelocatedPieces) {
    TFunction main(TString("main"));
    main.temps.Reset(100);

    TCode program;
    program.EmitCall(kOpJump, "main");

    // count: RAM[41] counts up to 4 in a loop of its own, compiled apart
    // from the program (jump addresses relative to the piece) and appended.
    TCode count;
    count.Emit3(kOpMoveImmediate, 41, 0);
    const int top = count.Size();
    count.EmitAlu(main, kAluAdd, DirectOperand(41), DirectOperand(41), ImmediateOperand(1));
    count.EmitAlu(main, kAluLess, DirectOperand(42), DirectOperand(41), ImmediateOperand(4));
    count.EmitCondJump(main, kOpJumpIfNotZero, top, DirectOperand(42));
    count.Emit1(kOpReturn);
    const int countAddress = program.Size();
    program.Append(count);

    // inc: RAM[40] += 1.
    const int incAddress = program.Size();
    program.EmitAlu(main, kAluAdd, DirectOperand(40), DirectOperand(40), ImmediateOperand(1));
    program.Emit1(kOpReturn);

    const int mainAddress = program.Size();
    program.Emit3(kOpMoveImmediate, 20, 5);
    program.Emit3(kOpMoveImmediate, 21, 20);  // RAM[21] points at RAM[20]
    program.Emit3(kOpMoveImmediate, 22, 3);
    // RAM[20] = RAM[20] - RAM[22] through the pointer, on both sides.
    program.EmitAlu(main, kAluSub, IndirectOperand(21), IndirectOperand(21), DirectOperand(22));
    // a > b as b < a: RAM[25] = 3 > 2.
    program.EmitAlu(main, kAluLess, DirectOperand(25), IndirectOperand(21), DirectOperand(22));
    program.EmitNot(main, DirectOperand(23), ImmediateOperand(0));
    program.EmitNot(main, IndirectOperand(21), IndirectOperand(21));  // RAM[20] = !2 = 0
    // while (RAM[24]) { inc(); RAM[24] -= 1; } with RAM[24] = 3
    program.Emit3(kOpMoveImmediate, 24, 3);
    const int loop = program.Size();
    const int exit = program.EmitCondJump(main, kOpJumpIfZero, 0, DirectOperand(24));
    program.EmitCall(kOpCall, "inc");
    program.EmitAlu(main, kAluSub, DirectOperand(24), DirectOperand(24), ImmediateOperand(1));
    program.EmitJump(loop);
    program.PatchJump(exit, program.Size());
    program.EmitCall(kOpCall, "count");
    program.Emit3(kOpMoveImmediate, 26, 77);
    program.Emit3(kOpMoveImmediate, 27, 26);
    program.EmitLoad(2, IndirectOperand(27));  // $S_2 = RAM[RAM[27]] = 77
    program.EmitLoad(1, ImmediateOperand(9));
    program.Emit2(kOpSystemCall, 12);
    program.Emit1(kOpReturn);
    Link(program, {{"main", mainAddress}, {"inc", incAddress}, {"count", countAddress}});

    ScriptMachine machine;
    machine.LoadCodeWords(program.bytes.data, static_cast<std::size_t>(program.Size()));
    const ScriptRunResult result = machine.Run();
    ASSERT_TRUE(result.ok()) << machine.Report();
    const auto& ram = machine.Ram();
    EXPECT_EQ(ram[20], 0);
    EXPECT_EQ(ram[25], 1);
    EXPECT_EQ(ram[23], 1);
    EXPECT_EQ(ram[24], 0);
    EXPECT_EQ(ram[40], 3);
    EXPECT_EQ(ram[41], 4);
    ASSERT_EQ(machine.SysCalls().size(), 1u);
    EXPECT_EQ(machine.SysCalls()[0].number, 12u);
    EXPECT_EQ(machine.SysCalls()[0].regs[1], 9);
    EXPECT_EQ(machine.SysCalls()[0].regs[2], 77);
    EXPECT_EQ(main.temps.next, 100);
    EXPECT_EQ(main.temps.inUse, 1);
}

}  // namespace

#endif
