/*
 * Checks the bytes TCode emits for each instruction form, the temporaries that indirect operands
 * borrow from a TFunction's pool, and how jumps and calls are recorded, patched, appended and
 * copied. Each table case runs on a fresh TCode and a function whose temporaries start at kTemp,
 * so expected bytes can name temporaries literally. Jumps and conditional jumps go into jumpSites
 * and calls into links by name. Append shifts both by the receiving code's size and adds that size
 * to targets of jumps inside the piece. Failing emits, patches and appends throw text and leave
 * the bytes as they were.
 */
#include "compiler/TCode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiler/TFunction.h"
#include "tests/support/Thrown.h"

namespace {

using Bytes = std::vector<unsigned>;

// Copies only the count used elements into a vector, so a whole encoding compares against a
// literal list.
Bytes BytesOf(const TCode& code) { return Bytes(code.bytes.data, code.bytes.data + code.bytes.count); }
// jumpSites holds the position of the first byte of each recorded jump, read the same way.
Bytes SitesOf(const TCode& code) { return Bytes(code.jumpSites.data, code.jumpSites.data + code.jumpSites.count); }

// Far above every operand address used here, so a 100, 101 or 102 in an expected list can only be
// a borrowed temporary.
constexpr int kTemp = 100;  // first temporary of the test function

// One emit call and what it must produce; cases with an error expect empty bytes and a peak of 0.
struct EmitCase {
    const char* what;
    std::function<void(TCode&, TFunction&)> emit;
    Bytes expected;
    int peak = 0;                // the pool's peak afterwards
    const char* error = nullptr; // expected text error; nothing may be emitted then
};

TEST(Code, EncodingOfEveryInstructionForm) {
    const Operand d = DirectOperand(20);
    const Operand v = DirectOperand(9);
    const Operand w = DirectOperand(10);
    const Operand pd = IndirectOperand(30);  // RAM[30] holds the address
    const Operand pl = IndirectOperand(12);
    const Operand pr = IndirectOperand(13);
    const int t = kTemp;
    // The first byte packs an opcode with the high bits of a 10-bit target: a jump to 0x2A5 is
    // 0x18 | 2, then 0xA5. Bit 0x80 marks an immediate first source (load 0xD0, not 0xA8, ALU
    // 0xB5), and 0x40 an immediate second ALU source (0x74). An indirect source is fetched into a
    // temporary with 0x64 temp, pointer. An indirect destination is computed into a temporary and
    // stored with 0x68 pointer, temp. In these cases peak equals the number of temporaries
    // borrowed.
    const std::vector<EmitCase> cases = {
        {"move", [](TCode& c, TFunction&) { c.Emit3(kOpMove, 5, 6); }, {0x60, 5, 6}},
        {"one and two bytes", [](TCode& c, TFunction&) { c.Emit1(0x100); c.Emit2(0x90, 0x1FF); }, {0x00, 0x90, 0xFF}},
        {"load immediate", [](TCode& c, TFunction&) { c.EmitLoad(0, ImmediateOperand(5)); }, {0xD0, 0x05}},
        {"load indirect", [](TCode& c, TFunction&) { c.EmitLoad(0, IndirectOperand(12)); }, {0x58, 0x0C}},
        {"load direct r3", [](TCode& c, TFunction&) { c.EmitLoad(3, DirectOperand(9)); }, {0x53, 0x09}},
        {"load immediate r7", [](TCode& c, TFunction&) { c.EmitLoad(7, ImmediateOperand(1)); }, {0xD7, 0x01}},
        {"load r8", [](TCode& c, TFunction&) { c.EmitLoad(8, ImmediateOperand(1)); }, {}, 0,
         "system register 8 does not exist"},
        {"not direct", [&](TCode& c, TFunction& f) { c.EmitNot(f, d, v); }, {0x28, 20, 9}},
        {"not immediate", [&](TCode& c, TFunction& f) { c.EmitNot(f, d, ImmediateOperand(0)); }, {0xA8, 20, 0}},
        {"not from pointer", [&](TCode& c, TFunction& f) { c.EmitNot(f, d, pl); },
         {0x64, 100, 12, 0x28, 20, 100}, 1},
        {"not to pointer", [&](TCode& c, TFunction& f) { c.EmitNot(f, pd, v); }, {0x28, 100, 9, 0x68, 30, 100}, 1},
        {"not pointer to pointer", [&](TCode& c, TFunction& f) { c.EmitNot(f, pd, pl); },
         {0x64, 100, 12, 0x28, 101, 100, 0x68, 30, 101}, 2},
        {"not into a constant", [&](TCode& c, TFunction& f) { c.EmitNot(f, ImmediateOperand(1), v); }, {}, 0,
         "l-value required"},
        {"alu direct", [&](TCode& c, TFunction& f) { c.EmitAlu(f, kAluAdd, d, v, w); }, {0x34, 20, 9, 10}},
        {"alu left immediate", [&](TCode& c, TFunction& f) { c.EmitAlu(f, kAluSub, d, ImmediateOperand(0), v); },
         {0xB5, 0x14, 0x00, 0x09}},
        {"alu right immediate", [&](TCode& c, TFunction& f) { c.EmitAlu(f, kAluAdd, v, v, ImmediateOperand(1)); },
         {0x74, 9, 9, 1}},
        {"alu every operand indirect", [&](TCode& c, TFunction& f) { c.EmitAlu(f, kAluMod, pd, pl, pr); },
         {0x64, unsigned(t), 12, 0x64, unsigned(t + 1), 13, 0x3F, unsigned(t + 2), unsigned(t), unsigned(t + 1),
          0x68, 30, unsigned(t + 2)},
         3},
        {"alu right indirect", [&](TCode& c, TFunction& f) { c.EmitAlu(f, kAluLess, d, ImmediateOperand(4), pr); },
         {0x64, 100, 13, 0xB0, 20, 4, 100}, 1},
        {"alu two immediates", [&](TCode& c, TFunction& f) {
             // Two constants are refused rather than folded, and nothing is emitted.
             c.EmitAlu(f, kAluAdd, d, ImmediateOperand(1), ImmediateOperand(2));
         }, {}, 0, "ALU instruction with two constant operands"},
        {"alu into a constant", [&](TCode& c, TFunction& f) { c.EmitAlu(f, kAluAdd, ImmediateOperand(3), v, w); },
         {}, 0, "l-value required"},
        {"jump", [](TCode& c, TFunction&) { c.EmitJump(0x2A5); }, {0x1A, 0xA5}},
        {"jump 1023", [](TCode& c, TFunction&) { c.EmitJump(1023); }, {0x1B, 0xFF}},
        {"jump 1024", [](TCode& c, TFunction&) { c.EmitJump(1024); }, {}, 0, "address of destination exceeds range"},
        {"jump -1", [](TCode& c, TFunction&) { c.EmitJump(-1); }, {}, 0, "address of destination exceeds range"},
        {"jump if zero immediate", [](TCode& c, TFunction& f) {
             // 0xA1 is 0x80 for the immediate condition, 0x20 for jump-if-zero and 1 for the high
             // bits of 0x105; the low byte 0x05 follows, then the constant.
             c.EmitCondJump(f, kOpJumpIfZero, 0x105, ImmediateOperand(1));
         }, {0xA1, 0x05, 0x01}},
        {"jump if not zero", [&](TCode& c, TFunction& f) { c.EmitCondJump(f, kOpJumpIfNotZero, 1023, v); },
         {0x27, 0xFF, 0x09}},
        {"jump on a pointer", [&](TCode& c, TFunction& f) { c.EmitCondJump(f, kOpJumpIfZero, 0x42, pl); },
         {0x64, 100, 12, 0x20, 0x42, 100}, 1},
        {"conditional jump 1024", [&](TCode& c, TFunction& f) { c.EmitCondJump(f, kOpJumpIfZero, 1024, pl); }, {},
         0, "address of destination exceeds range"},
        {"call", [](TCode& c, TFunction&) { c.EmitCall(kOpCall, "f"); }, {0x10, 0x00}},
    };
    // Each case gets its own code and function, so bytes and temporary counts never carry over
    // between cases.
    for (const EmitCase& c : cases) {
        TCode code;
        TFunction function(TString("f"));
        // Starts the pool at 100; the checks below require next and inUse to be back at these
        // starting values.
        function.temps.Reset(kTemp);
        // Thrown yields the thrown text, or "(nothing thrown)" when the call returns normally,
        // which the comparison below relies on.
        const std::string error = Thrown([&] { c.emit(code, function); });
        EXPECT_EQ(error, c.error ? c.error : "(nothing thrown)") << c.what;
        EXPECT_EQ(BytesOf(code), c.expected) << c.what;
        EXPECT_EQ(function.temps.peak, c.peak) << c.what;
        // Temporaries taken inside an instruction are given back.
        EXPECT_EQ(function.temps.next, kTemp) << c.what;
        // inUse is 1 right after Reset, so 1 here means every borrowed temporary was released, on
        // the error paths too.
        EXPECT_EQ(function.temps.inUse, 1) << c.what;
    }
}

// With one temporary already held, the spill takes 51, 52 and 53 instead of reusing 50, then
// releases them back to next 51; the peak is pinned at 4.
TEST(Code, AluSpillsRaiseThePeakAboveTemporariesAlreadyHeld) {
    TCode code;
    TFunction function(TString("f"));
    function.temps.Reset(50);
    function.temps.Take();  // one temporary held by the caller: next 51, inUse 2
    code.EmitAlu(function, kAluAdd, IndirectOperand(1), IndirectOperand(2), IndirectOperand(3));
    // Left loaded into 51 through pointer 2, right into 52 through pointer 3, the sum into 53,
    // then 53 stored through pointer 1.
    EXPECT_EQ(BytesOf(code), (Bytes{0x64, 51, 2, 0x64, 52, 3, 0x34, 53, 51, 52, 0x68, 1, 53}));
    EXPECT_EQ(function.temps.next, 51);
    EXPECT_EQ(function.temps.inUse, 2);
    EXPECT_EQ(function.temps.peak, 4);  // at least the in-use count before the call plus 2
}

// EmitJump, EmitCondJump and EmitCall each return the position of their instruction's first byte.
TEST(Code, SitesLinksAndJumpSites) {
    TCode code;
    TFunction function(TString("f"));
    function.temps.Reset(kTemp);
    code.Emit1(0);
    // Byte 0 is taken, so the jump occupies 1-2 and the call 3-4.
    EXPECT_EQ(code.EmitJump(5), 1);
    EXPECT_EQ(code.EmitCall(kOpCall, "led"), 3);
    // The site of a conditional jump on a pointer lies after the move.
    EXPECT_EQ(code.EmitCondJump(function, kOpJumpIfZero, 0, IndirectOperand(4)), 8);
    // A call is recorded as a link even with kOpJump as its opcode, so position 11 goes to links
    // and not to jumpSites.
    EXPECT_EQ(code.EmitCall(kOpJump, "main"), 11);
    // Only the two jumps are sites; calls wait to be bound by name.
    EXPECT_EQ(SitesOf(code), (Bytes{1, 8}));
    ASSERT_EQ(code.links.Count(), 2);
    EXPECT_STREQ(code.links.At(0)->name.c_str(), "led");
    EXPECT_EQ(code.links.At(0)->position, 3);
    EXPECT_STREQ(code.links.At(1)->name.c_str(), "main");
    EXPECT_EQ(code.links.At(1)->position, 11);
}

// PatchJump rewrites the 10-bit target of a call, jump or conditional jump in place, keeping the
// opcode bits of the first byte.
TEST(Code, PatchJump) {
    TCode code;
    TFunction function(TString("f"));
    function.temps.Reset(kTemp);
    const int call = code.EmitCall(kOpCall, "f");
    const int jump = code.EmitJump(0);
    const int cond = code.EmitCondJump(function, kOpJumpIfNotZero, 0, DirectOperand(7));
    code.PatchJump(call, 0x123);
    code.PatchJump(jump, 1023);
    code.PatchJump(cond, 0x2F0);
    // 0x11 is call 0x10 | 1, the high bits of 0x123; 0x1B is jump 0x18 | 3 for 1023; 0x26 is
    // jump-if-not-zero 0x24 | 2 for 0x2F0, with operand 7 kept.
    EXPECT_EQ(BytesOf(code), (Bytes{0x11, 0x23, 0x1B, 0xFF, 0x26, 0xF0, 0x07}));

    const Bytes before = BytesOf(code);
    // The last byte, one past the end and a negative position are all refused with the same text.
    EXPECT_EQ(Thrown([&] { code.PatchJump(code.Size() - 1, 1); }), "address error");
    EXPECT_EQ(Thrown([&] { code.PatchJump(code.Size(), 1); }), "address error");
    EXPECT_EQ(Thrown([&] { code.PatchJump(-1, 1); }), "address error");
    EXPECT_EQ(Thrown([&] { code.PatchJump(jump, 1024); }), "address of destination exceeds range");
    // None of the failed patches wrote anything.
    EXPECT_EQ(BytesOf(code), before);
}

// Appending shifts the piece's link and site positions by the receiving size and adds that size to
// targets of jumps inside the piece; call addresses stay for the linker.
TEST(Code, AppendRelocatesLinksAndJumps) {
    TCode base;
    for (int i = 0; i < 50; ++i) base.Emit1(0xEE);
    TCode piece;
    piece.Emit2(0x60, 1);            // 0-1
    piece.EmitJump(7);               // 2-3: a jump inside the piece
    piece.EmitCall(kOpCall, "g");    // 4-5: a call bound later
    piece.Emit4(0x34, 1, 2, 3);      // 6-9
    ASSERT_EQ(piece.Size(), 10);

    // Base holds 50 bytes, so piece position 2 becomes 52 and 4 becomes 54.
    base.Append(piece);
    EXPECT_EQ(base.Size(), 60);
    ASSERT_EQ(base.links.Count(), 1);
    EXPECT_EQ(base.links.At(0)->position, 54);
    EXPECT_STREQ(base.links.At(0)->name.c_str(), "g");
    EXPECT_EQ(SitesOf(base), (Bytes{52}));
    // Target 7 + 50 = 57 has high bits 0, so the first byte stays 0x18.
    EXPECT_EQ(base.bytes[52], 0x18u);  // 57 = 0x039
    EXPECT_EQ(base.bytes[53], 57u);
    // The call's opcode byte is copied as is; its address is bound later through the link.
    EXPECT_EQ(base.bytes[54], 0x10u);
    // The piece itself is unchanged.
    EXPECT_EQ(piece.links.At(0)->position, 4);
    EXPECT_EQ(piece.bytes[3], 7u);

    // A relocation that crosses into the high address bits replaces them.
    TCode high;
    // 0x1F0 zero bytes place the appended conditional jump at 0x1F0.
    for (int i = 0; i < 0x1F0; ++i) high.Emit1(0);
    TCode cond;
    TFunction function(TString("f"));
    cond.EmitCondJump(function, kOpJumpIfZero, 0x1FF, ImmediateOperand(1));
    high.Append(cond);
    // 0xA3 keeps 0x80 | 0x20 and takes 3, the high bits of 0x3EF; 0xEF is the low byte and 0x01
    // the immediate condition.
    EXPECT_EQ(high.bytes[0x1F0], 0xA3u);  // 0x1FF + 0x1F0 = 0x3EF
    EXPECT_EQ(high.bytes[0x1F1], 0xEFu);
    EXPECT_EQ(high.bytes[0x1F2], 0x01u);
}

// Size and target limits hold for Append as well as for each emit.
TEST(Code, AppendAndEmitLimits) {
    TCode full;
    // Fills the code to kMaxCodeElements, so any further byte is one too many.
    for (int i = 0; i < kMaxCodeElements; ++i) full.Emit1(0);
    TCode empty;
    full.Append(empty);  // an empty code never fails
    TCode one;
    one.Emit1(0);
    EXPECT_EQ(Thrown([&] { full.Append(one); }), "code size exceeds maximum space");
    EXPECT_EQ(Thrown([&] { full.Emit1(0); }), "code size exceeds maximum space");
    EXPECT_EQ(Thrown([&] { full.EmitCall(kOpCall, "f"); }), "code size exceeds maximum space");
    // The failed append and emits leave the size where it was.
    EXPECT_EQ(full.Size(), kMaxCodeElements);

    TCode base;
    for (int i = 0; i < 10; ++i) base.Emit1(0);
    TCode far;
    // 1014 + 10 = 1024 is one past the largest target 1023, so this append fails, while 1013 below
    // lands exactly on 1023, low byte 0xFF.
    far.EmitJump(1014);
    EXPECT_EQ(Thrown([&] { base.Append(far); }), "address of destination exceeds range");
    TCode near;
    near.EmitJump(1013);
    TCode base2;
    for (int i = 0; i < 10; ++i) base2.Emit1(0);
    base2.Append(near);
    EXPECT_EQ(BytesOf(base2).back(), 0xFFu);
}

// Appending code to itself copies only the four bytes it held before, and copies must own their
// links.
TEST(Code, AppendToItselfAndCopies) {
    TCode code;
    code.EmitJump(0);
    code.EmitCall(kOpCall, "h");
    code.Append(code);
    // The second jump's target 0 becomes 4, and its site and the call's link move by 4 as well.
    EXPECT_EQ(BytesOf(code), (Bytes{0x18, 0, 0x10, 0, 0x18, 4, 0x10, 0}));
    EXPECT_EQ(SitesOf(code), (Bytes{0, 4}));
    ASSERT_EQ(code.links.Count(), 2);
    EXPECT_EQ(code.links.At(1)->position, 6);

    // Equal LiveCount values after the block show that the copies, the self-assigned one included,
    // freed every link they created.
    const int live = TObj::LiveCount;
    {
        TCode copy(code);
        TCode assigned;
        assigned.EmitCall(kOpCall, "old");
        // Assignment replaces the link to "old" rather than adding to it, as the count of 2 below
        // shows.
        assigned = code;
        const TCode& same = assigned;
        // Self-assignment must leave the contents intact.
        assigned = same;
        EXPECT_EQ(BytesOf(copy), BytesOf(code));
        EXPECT_EQ(SitesOf(assigned), SitesOf(code));
        ASSERT_EQ(assigned.links.Count(), 2);
        EXPECT_STREQ(assigned.links.At(0)->name.c_str(), "h");
        // Links are duplicated, not shared, between the assigned code and its source.
        EXPECT_NE(assigned.links.At(0), code.links.At(0));
    }
    EXPECT_EQ(TObj::LiveCount, live);
}

}  // namespace
