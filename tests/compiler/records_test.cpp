/*
 * Unit tests of the compiler's bookkeeping records. These are the stack of jump targets, each an
 * address with a list of sites, the generated names of temporaries, parameters and system
 * variables, the pool that hands out temporary RAM slots, and the function and script collections
 * with their duplicate checks and deep copies. Errors show up either as text printed to standard
 * output or as exception messages collected by Thrown. TObj::LiveCount is compared before and
 * after a scope to show that the count returns to its starting value once copies and stored
 * objects are gone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/TFunction.h"
#include "compiler/TScript.h"
#include "compiler/TStack.h"
#include "tests/support/Thrown.h"

namespace {

// The site list is copied from its raw data pointer and count into a vector, so lists can be
// compared with EXPECT_EQ.
std::vector<unsigned> Sites(const TJumpDest& dest) {
    return std::vector<unsigned>(dest.sites.data, dest.sites.data + dest.sites.count);
}

// Targets come back last in, first out, each with its own sites. Popping an empty stack prints
// "Stack underflow" and returns a target with address 0 and no sites, and the count stays at 0.
TEST(Stack, PushPopAndUnderflow) {
    TStack stack;
    TJumpDest a(10);
    a.AddSite(1);
    stack.Push(a);
    stack.Push(TJumpDest(20));
    // Top returns a reference, so these sites land in the stored target; the popped b shows 7 and
    // 9.
    stack.Top().AddSite(7);
    stack.Top().AddSite(9);
    EXPECT_EQ(stack.Count(), 2);

    TJumpDest b = stack.Pop();
    EXPECT_EQ(b.address, 20);
    EXPECT_EQ(Sites(b), (std::vector<unsigned>{7, 9}));
    TJumpDest popped = stack.Pop();
    EXPECT_EQ(popped.address, 10);
    EXPECT_EQ(Sites(popped), (std::vector<unsigned>{1}));
    EXPECT_EQ(stack.Count(), 0);

    testing::internal::CaptureStdout();
    TJumpDest none = stack.Pop();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Stack underflow\n");
    EXPECT_EQ(none.address, 0);
    EXPECT_EQ(none.sites.count, 0);
    EXPECT_EQ(stack.Count(), 0);
}

// On an empty stack each Top prints "Stack is empty" and returns a scratch target. A site added to
// it is not kept, since the second Top shows no sites, and the stack stays empty.
TEST(Stack, TopOfAnEmptyStackIsAScratchTarget) {
    TStack stack;
    testing::internal::CaptureStdout();
    stack.Top().AddSite(5);
    TJumpDest& again = stack.Top();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Stack is empty\nStack is empty\n");
    EXPECT_EQ(again.sites.count, 0);
    EXPECT_EQ(again.address, 0);
    EXPECT_EQ(stack.Count(), 0);
}

// The outer reference must stay usable while 100 more targets are pushed and popped above it, so
// the site added through it reaches the stored outer target.
TEST(Stack, TopStaysValidWhileInnerTargetsComeAndGo) {
    TStack stack;
    stack.Push(TJumpDest(1));
    TJumpDest& outer = stack.Top();
    for (int i = 0; i < 100; ++i) stack.Push(TJumpDest(i));
    outer.AddSite(42);
    for (int i = 0; i < 100; ++i) stack.Pop();
    EXPECT_EQ(Sites(stack.Pop()), (std::vector<unsigned>{42}));
}

// Assign replaces the contents, so the target at 99 is dropped, and self-assignment leaves the
// single target in place. The copy and the copy-constructed stack keep site 4 after the source is
// deleted, and adding 5 to the copy does not reach the other stack.
TEST(Stack, CopiesOwnTheirSiteLists) {
    const int live = TObj::LiveCount;
    {
        auto* source = new TStack;
        source->Push(TJumpDest(3));
        source->Top().AddSite(4);
        TStack copy;
        copy.Push(TJumpDest(99));
        copy.Assign(*source);
        copy.Assign(copy);
        TStack constructed(*source);
        delete source;
        ASSERT_EQ(copy.Count(), 1);
        copy.Top().AddSite(5);
        EXPECT_EQ(Sites(copy.Top()), (std::vector<unsigned>{4, 5}));
        EXPECT_EQ(Sites(constructed.Top()), (std::vector<unsigned>{4}));
    }
    EXPECT_EQ(TObj::LiveCount, live);
}

TEST(Records, GeneratedNames) {
    TFunction blink(TString("blink"));
    blink.number = 3;
    // The number of the function and the index form the names; function 3 with temporary 12 gives
    // "$T_3_12", and system variables carry only their register number.
    EXPECT_STREQ(blink.TempName(12).c_str(), "$T_3_12");
    EXPECT_STREQ(blink.ParamName(0).c_str(), "$P_3_0");
    EXPECT_STREQ(SystemVarName(0).c_str(), "$S_0");
    EXPECT_STREQ(SystemVarName(7).c_str(), "$S_7");
}

TEST(Records, TempPoolCountsPeakAndNestsLikeAStack) {
    // A fresh pool reports inUse 1 and peak 0. Reset sets the base, Peek shows the next slot
    // without taking it but still counts it in peak, and Take hands out 20 and then 21, so the
    // peek at 22 raises peak to 3.
    TTempPool pool;
    EXPECT_EQ(pool.inUse, 1);
    EXPECT_EQ(pool.peak, 0);
    pool.Reset(20);
    EXPECT_EQ(pool.Peek(), DirectOperand(20));
    EXPECT_EQ(pool.peak, 1);
    EXPECT_EQ(pool.Take(), DirectOperand(20));
    EXPECT_EQ(pool.Take(), DirectOperand(21));
    EXPECT_EQ(pool.Peek(), DirectOperand(22));
    EXPECT_EQ(pool.peak, 3);
    // Holds accepts direct and indirect operands whose address lies from the base through the
    // peeked slot, so 19 and 23 are rejected, and an immediate is rejected even when its value is
    // in that range.
    EXPECT_TRUE(pool.Holds(DirectOperand(22)));
    EXPECT_TRUE(pool.Holds(IndirectOperand(20)));
    EXPECT_FALSE(pool.Holds(DirectOperand(23)));
    EXPECT_FALSE(pool.Holds(DirectOperand(19)));
    EXPECT_FALSE(pool.Holds(ImmediateOperand(21)));
    // Each Release gives back the last slot taken, so two releases return next to 20 and inUse to
    // 1, while peak keeps its highest value of 3.
    pool.Release();
    pool.Release();
    EXPECT_EQ(pool.next, 20);
    EXPECT_EQ(pool.inUse, 1);
    EXPECT_EQ(pool.peak, 3);
    // Only the low byte is kept, so 286 becomes 30; base and next both move there and peak starts
    // again from 0.
    pool.Reset(256 + 30);  // the low byte of the RAM size
    EXPECT_EQ(pool.base, 30);
    EXPECT_EQ(pool.next, 30);
    EXPECT_EQ(pool.peak, 0);

    // Hundreds of nested temporaries count on instead of wrapping at a byte.
    for (int i = 0; i < 300; ++i) pool.Take();
    // Peak reaches 300, a count above 255, so it is not held in a single byte.
    EXPECT_EQ(pool.peak, 300);
}

TEST(Records, ParametersKeepTheirOrderAndFunctionCopiesAreDeep) {
    const int live = TObj::LiveCount;
    {
        TScript script;
        TFunction f(TString("f"));
        f.returnsByte = 1;
        f.parameters.AddUnique(TParameter(TString("b")));
        f.parameters.AddUnique(TParameter(TString("a"), 1));
        // Duplicates are found by name; the failed add throws and leaves the count at 2.
        EXPECT_EQ(Thrown([&] { f.parameters.AddUnique(TParameter(TString("b"))); }), "'b' is duplicate");
        ASSERT_EQ(f.parameters.Count(), 2);
        EXPECT_STREQ(f.parameters.At(0)->name.c_str(), "b");
        EXPECT_STREQ(f.parameters.At(1)->name.c_str(), "a");
        // Find returns the same stored object that At gives, not a copy.
        EXPECT_EQ(f.parameters.Find("a"), f.parameters.At(1));

        f.labels.AddUnique(TLabel(TString("loop"), 1, 12));
        f.breakTargets.Push(TJumpDest(3));
        f.temps.Reset(9);

        // The stored function is a copy with a new id and its own parameter objects. Labels, break
        // targets, the temporary base and the return flag are carried over.
        TFunction* stored = script.functions.AddUnique(f);
        EXPECT_NE(stored->id, f.id);
        EXPECT_NE(stored->parameters.At(0), f.parameters.At(0));
        EXPECT_STREQ(stored->parameters.At(1)->name.c_str(), "a");
        EXPECT_EQ(stored->parameters.At(1)->byReference, 1);
        EXPECT_EQ(stored->labels.Get("loop")->address, 12);
        EXPECT_EQ(stored->breakTargets.Count(), 1);
        EXPECT_EQ(stored->temps.base, 9);
        EXPECT_EQ(stored->returnsByte, 1);
        // Only the name decides a duplicate; an empty function named "f" is still rejected.
        EXPECT_EQ(Thrown([&] { script.functions.AddUnique(TFunction(TString("f"))); }), "'f' is duplicate");

        // Variables get consecutive RAM addresses.
        for (unsigned n = 0; n < 8; ++n) script.AddVariable(SystemVarName(n));
        // Addresses are handed out in order: the eight $S_ variables take 0 to 7, the four-byte
        // buf takes 8 to 11 and x takes 12, so ramSize becomes 13. The rejected duplicate leaves
        // it unchanged.
        TVariable* buf = script.AddVariable(TString("buf"), 4, 1);
        TVariable* x = script.AddVariable(TString("x"));
        EXPECT_EQ(buf->address, 8);
        EXPECT_EQ(x->address, 12);
        EXPECT_EQ(script.ramSize, 13);
        EXPECT_EQ(script.variables.Get("$S_3")->address, 3);
        EXPECT_EQ(Thrown([&] { script.AddVariable(TString("x")); }), "'x' is duplicate");
        EXPECT_EQ(script.ramSize, 13);
        EXPECT_EQ(Thrown([&] { script.variables.Get("y"); }), "'y' not found");
    }
    EXPECT_EQ(TObj::LiveCount, live);
}

}  // namespace
