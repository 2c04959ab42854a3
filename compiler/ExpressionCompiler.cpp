/*
 * Compiles expressions by precedence climbing into byte code whose operands are immediates, RAM
 * bytes or bytes reached through a pointer. Binary reads a Primary and then folds in every
 * operator stronger than its bound. Primary handles unary operators, parentheses and numbers, and
 * Name handles constants, parameters, secrets, variables, array elements and calls. Intermediate
 * results go to temporaries from the function's TTempPool, and an operation on two immediates is
 * folded at compile time. Call compiles each argument ahead into its own TCode while a TPieceProbe
 * records that code's calls and temporaries. EmitScriptCall and EmitSystemCall then order the
 * pieces so that no value is overwritten before it reaches its parameter byte or system register.
 */
#include "compiler/ExpressionCompiler.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "objlib/Errors.h"
#include "objlib/TStringCursor.h"

namespace {

enum class OperatorForm { Plain, Swapped, Assign, Compound };

struct TOperatorInfo {
    const char* text;
    int precedence;
    unsigned alu;       // ALU opcode (Plain, Swapped, Compound)
    OperatorForm form;  // Swapped: emitted with the operands exchanged
};

// Higher precedence binds tighter. Binary stops at an operator whose precedence is not above its
// bound, so equal operators group to the left: a-b-c is (a-b)-c. '>' and '>=' reuse the less-than
// opcodes with the operands swapped, so a>b is computed as b<a.
constexpr TOperatorInfo kOperators[] = {
    {"*", 11, kAluMul, OperatorForm::Plain},
    {"/", 11, kAluDiv, OperatorForm::Plain},
    {"%", 11, kAluMod, OperatorForm::Plain},
    {"+", 10, kAluAdd, OperatorForm::Plain},
    {"-", 10, kAluSub, OperatorForm::Plain},
    {"<<", 9, kAluShiftLeft, OperatorForm::Plain},
    {">>", 9, kAluShiftRight, OperatorForm::Plain},
    {"<", 8, kAluLess, OperatorForm::Plain},
    {"<=", 8, kAluLessEqual, OperatorForm::Plain},
    {">", 8, kAluLess, OperatorForm::Swapped},
    {">=", 8, kAluLessEqual, OperatorForm::Swapped},
    {"==", 7, kAluEqual, OperatorForm::Plain},
    {"!=", 7, kAluNotEqual, OperatorForm::Plain},
    {"&", 6, kAluAnd, OperatorForm::Plain},
    {"^", 5, kAluXor, OperatorForm::Plain},
    {"|", 4, kAluOr, OperatorForm::Plain},
    {"&&", 3, kAluLogicalAnd, OperatorForm::Plain},
    {"||", 2, kAluLogicalOr, OperatorForm::Plain},
    {"=", kAssignPrecedence, 0, OperatorForm::Assign},
    {"*=", kAssignPrecedence, kAluMul, OperatorForm::Compound},
    {"/=", kAssignPrecedence, kAluDiv, OperatorForm::Compound},
    {"%=", kAssignPrecedence, kAluMod, OperatorForm::Compound},
    {"+=", kAssignPrecedence, kAluAdd, OperatorForm::Compound},
    {"-=", kAssignPrecedence, kAluSub, OperatorForm::Compound},
    {"&=", kAssignPrecedence, kAluAnd, OperatorForm::Compound},
    {"^=", kAssignPrecedence, kAluXor, OperatorForm::Compound},
    {"|=", kAssignPrecedence, kAluOr, OperatorForm::Compound},
    {"<<=", kAssignPrecedence, kAluShiftLeft, OperatorForm::Compound},
    {">>=", kAssignPrecedence, kAluShiftRight, OperatorForm::Compound},
};

// A linear search by exact text; an operator missing from the table is a text error.
const TOperatorInfo& FindOperator(const char* text) {
    for (const TOperatorInfo& info : kOperators) {
        if (std::strcmp(info.text, text) == 0) return info;
    }
    ThrowText("unexpected operator");
}

// The result of an ALU operation on two immediate bytes.
unsigned Fold(unsigned alu, unsigned l, unsigned r) {
    switch (alu) {
    case kAluLess: return l < r;
    case kAluLessEqual: return l <= r;
    case kAluEqual: return l == r;
    case kAluNotEqual: return l != r;
    case kAluAdd: return (l + r) & 0xFF;
    case kAluSub: return (l - r) & 0xFF;
    case kAluAnd: return l & r;
    case kAluOr: return l | r;
    case kAluXor: return l ^ r;
    case kAluLogicalAnd: return l != 0 && r != 0;
    case kAluLogicalOr: return l != 0 || r != 0;
    case kAluShiftLeft: return (l << (r % 32)) & 0xFF;
    case kAluShiftRight: return l >> (r % 32);
    case kAluMul: return (l * r) & 0xFF;
    case kAluDiv:
        if (r == 0) ThrowText("division by zero");
        return l / r;
    case kAluMod:
        if (r == 0) ThrowText("division by zero");
        return l % r;
    default: return 0;
    }
}

// The move that copies operand into a RAM byte: 0xE0 immediate, 0x60 direct,
// 0x64 indirect.
unsigned MoveOpcode(Operand operand) {
    if (IsImmediate(operand)) return kOpMoveImmediate;
    return IsIndirect(operand) ? kOpMoveFromPointer : kOpMove;
}

// A by-reference argument: its kind lowered by one (a variable becomes its
// address, a pointer the variable that holds it).
Operand Lowered(Operand operand) { return MakeOperand(OperandKindOf(operand) - 1, OperandByte(operand)); }

// The value of an expression, and whether it is $S_0 as a call left it (a
// later call overwrites it).
struct TValue {
    Operand op = ImmediateOperand(0);
    bool callResult = false;
};

// Watches a piece of code compiled ahead: which calls it makes and which
// temporaries it writes. What it finds is also added to the function's own
// record when the piece ends.
class TPieceProbe {
public:
    // Moves the function's running effects and reach aside and starts them from zero, so
    // everything recorded until Finish belongs to this piece alone.
    explicit TPieceProbe(TFunction& function)
        : function_(function), outerEffects_(std::move(function.effects)), outerReach_(function.temps.reach) {
        function.effects = TCallEffects();
        function.temps.reach = 0;
    }
    // Without Finish, e.g. while a text error unwinds, the outer record is put back and the
    // piece's findings are dropped.
    ~TPieceProbe() {
        if (done_) return;
        function_.effects = std::move(outerEffects_);
        function_.temps.reach = outerReach_;
    }
    TPieceProbe(const TPieceProbe&) = delete;
    TPieceProbe& operator=(const TPieceProbe&) = delete;

    // Hands the piece's own findings out through effects and reach, then restores the outer record
    // and merges them in, with reach taking the larger of the two.
    void Finish() {
        effects = std::move(function_.effects);
        reach = function_.temps.reach;
        function_.effects = std::move(outerEffects_);
        function_.effects.Merge(effects);
        function_.temps.reach = std::max(outerReach_, reach);
        done_ = true;
    }

    // Filled only by Finish: the piece's own calls and the highest temporary reach its code wrote.
    TCallEffects effects;
    std::int32_t reach = 0;

private:
    TFunction& function_;
    TCallEffects outerEffects_;
    std::int32_t outerReach_;
    bool done_ = false;
};

// One argument of a call, compiled ahead.
struct TArgument {
    // Kept apart from the caller's code until EmitScriptCall or EmitSystemCall decides where this
    // argument's code is appended.
    TCode code;
    Operand op = ImmediateOperand(0);
    int carrier = 0;  // address of the callee's parameter byte (script functions)
    TCallEffects effects;
    std::int32_t reach = 0;
};

class TExpressionCompiler {
public:
    TExpressionCompiler(TCharStream& stream, TScript& script, TFunction& function)
        : stream_(stream), script_(script), function_(function), temps_(function.temps) {}

    TValue Binary(TCode& code, int minPrecedence, int* sysRegUse);
    TValue Primary(TCode& code, int* sysRegUse);

private:
    TValue Name(TCode& code, int* sysRegUse);
    TValue Call(TCode& code, const TString& name, int* sysRegUse);
    void EmitScriptCall(TCode& code, const TFunction& callee, std::vector<std::unique_ptr<TArgument>>& args);
    void EmitSystemCall(TCode& code, const TFunction& callee, std::vector<std::unique_ptr<TArgument>>& args,
                        int m);
    Operand Apply(TCode& code, const TOperatorInfo& info, Operand left, Operand right);
    void EmitAluGuarded(TCode& code, unsigned alu, Operand dest, Operand left, Operand right);
    // True when a non-immediate operand is the byte at the pool's next free temporary.
    bool AtNext(Operand operand) const {
        return !IsImmediate(operand) && OperandByte(operand) == (temps_.next & 0xFF);
    }

    TCharStream& stream_;
    TScript& script_;
    TFunction& function_;
    TTempPool& temps_;
};

TValue TExpressionCompiler::Binary(TCode& code, int minPrecedence, int* sysRegUse) {
    TValue left = Primary(code, sysRegUse);
    for (;;) {
        stream_.SkipBlanks();
        if (stream_.NextTokenKind() != kTokenOperator) return left;
        // A copy of the stream lets an operator too weak for this level be put back, so an outer
        // Binary call can read it again.
        const TCharStream mark(stream_);
        const TString op = stream_.ReadOperator();
        const TOperatorInfo& info = FindOperator(op.c_str());
        if (info.precedence <= minPrecedence) {
            stream_ = mark;
            return left;
        }
        // A left value lying in a temporary is kept taken, so the right side's temporaries start
        // above it and cannot overwrite it.
        const bool reserved = temps_.Holds(left.op);
        if (reserved) temps_.Take();
        TValue right;
        if (left.callResult && info.precedence > kAssignPrecedence) {
            // The left value lies in $S_0. Compile the right side ahead; when
            // its calls may overwrite $S_0, copy the left value first into a
            // temporary above every one that the right side writes.
            const std::int32_t next = temps_.next;
            TCode ahead;
            TPieceProbe probe(function_);
            right = Binary(ahead, info.precedence, sysRegUse);
            probe.Finish();
            if (probe.effects.Registers() > 0) {
                // The pool is advanced to the larger of the old next and the right side's reach,
                // so the held copy sits above every temporary the right side writes. Release(below
                // + 1) frees those and the hold together once the copy has been emitted.
                const int below = temps_.TakeUpTo(std::max(next, probe.reach));
                const Operand hold = temps_.Peek();
                code.Emit3(MoveOpcode(left.op), OperandByte(hold), OperandByte(left.op));
                temps_.Take();
                temps_.Release(below + 1);
                left = TValue{hold, false};
            }
            // The right side's code is appended after the copy, so $S_0 has been saved before the
            // right side's calls run.
            code.Append(ahead);
        } else {
            right = Binary(code, info.precedence, sysRegUse);
        }
        if (reserved) temps_.Release();
        const Operand result = Apply(code, info, left.op, right.op);
        // An assignment's value is its left operand and keeps that operand's call flag; any other
        // operator yields a fresh temporary or an immediate.
        left = TValue{result, info.form == OperatorForm::Assign || info.form == OperatorForm::Compound
                                  ? left.callResult
                                  : false};
    }
}

// dest = left op right, with one temporary more reserved when the spill of an
// indirect operand would land on the byte that holds the other operand.
void TExpressionCompiler::EmitAluGuarded(TCode& code, unsigned alu, Operand dest, Operand left, Operand right) {
    // E.g. when left is indirect and right lies in the next temporary, the byte at next is the one
    // the guard takes first, so it stays reserved while the ALU code is emitted.
    const bool overlap = (IsIndirect(left) && AtNext(right)) || (IsIndirect(right) && IsDirect(left) && AtNext(left));
    if (overlap) temps_.Take();
    code.EmitAlu(function_, alu, dest, left, right);
    if (overlap) temps_.Release();
}

Operand TExpressionCompiler::Apply(TCode& code, const TOperatorInfo& info, Operand left, Operand right) {
    switch (info.form) {
    case OperatorForm::Assign: {
        if (IsImmediate(left)) ThrowText("l-value required");
        // The move opcode is built from flag bits: 0x08 when the destination is indirect, 0x80 for
        // an immediate source, 0x04 for an indirect source. Assigning 5 to a by-reference
        // parameter gives kOpMove | 0x88.
        unsigned opcode = kOpMove;
        if (IsIndirect(left)) opcode |= 0x08;
        if (IsImmediate(right)) {
            opcode |= 0x80;
        } else if (IsIndirect(right)) {
            opcode |= 0x04;
        }
        code.Emit3(opcode, OperandByte(left), OperandByte(right));
        return left;
    }
    case OperatorForm::Compound: {
        if (IsImmediate(left)) ThrowText("l-value required");
        const bool leftHeld = IsIndirect(left);
        const bool rightHeld = IsIndirect(right);
        // Each indirect operand takes one more temporary while the ALU code is emitted; the
        // reservations are released in reverse order of taking.
        if (leftHeld) temps_.Take();
        if (rightHeld) temps_.Take();
        EmitAluGuarded(code, info.alu, left, left, right);
        if (rightHeld) temps_.Release();
        if (leftHeld) temps_.Release();
        return left;
    }
    case OperatorForm::Plain:
    case OperatorForm::Swapped: break;
    }
    // The swap happens before folding too, so 5 > 3 folds as Fold(kAluLess, 3, 5), which is 1.
    if (info.form == OperatorForm::Swapped) std::swap(left, right);
    if (IsImmediate(left) && IsImmediate(right)) {
        return ImmediateOperand(static_cast<int>(Fold(info.alu, OperandByte(left), OperandByte(right))));
    }
    // The result goes to the next free temporary without taking it, so the slot is free again for
    // later code once the caller has used the value.
    const Operand t = temps_.Peek();
    EmitAluGuarded(code, info.alu, t, left, right);
    temps_.Peek();
    return t;
}

TValue TExpressionCompiler::Primary(TCode& code, int* sysRegUse) {
    // Each Primary counts one nesting level on the function, so a deep chain of parentheses or
    // unary operators ends in a text error.
    TNestingGuard guard(function_.expressionDepth, "expression");
    stream_.SkipBlanks();
    const char c = stream_.Peek();
    if (c == '!' || c == '~' || c == '-' || c == '+') {
        stream_.Skip();
        const TValue x = Binary(code, -1, sysRegUse);
        if (c == '+') return x;
        if (IsImmediate(x.op)) {
            const unsigned v = OperandByte(x.op);
            // Immediate operands fold as bytes: -1 gives 255, ~0 gives 255, and !7 gives 0.
            const unsigned folded = c == '!' ? (v == 0 ? 1u : 0u) : c == '-' ? ((0u - v) & 0xFF) : (~v & 0xFF);
            return TValue{ImmediateOperand(static_cast<int>(folded))};
        }
        const Operand t = temps_.Peek();
        if (c == '!') {
            code.EmitNot(function_, t, x.op);
        } else if (c == '-') {
            // Negation is computed as 0 - x, and the complement below as 0xFF ^ x.
            code.EmitAlu(function_, kAluSub, t, ImmediateOperand(0), x.op);
        } else {
            code.EmitAlu(function_, kAluXor, t, ImmediateOperand(0xFF), x.op);
        }
        return TValue{temps_.Peek()};
    }
    switch (stream_.NextTokenKind()) {
    case kTokenEnd: ThrowText("unexpected end of file in expression");
    case kTokenOpen: {
        stream_.Skip();
        // Registers used inside parentheses are not reported through sysRegUse; EmitSystemCall
        // finds them through the argument's effects instead.
        const TValue inner = Binary(code, -1, nullptr);
        stream_.SkipBlanks();
        if (stream_.Peek() != ')') ThrowText("missing parenthesis");
        stream_.Skip();
        return inner;
    }
    // A number is cut to its low byte, so 300 becomes 44.
    case kTokenNumber: return TValue{ImmediateOperand(static_cast<int>(stream_.ReadNumber() & 0xFF))};
    case kTokenString: ThrowText("string not allowed here");
    // A ';' where an operand belongs gives 0 without being consumed, so an empty expression ends
    // at the semicolon with the value 0.
    case kTokenSemicolon: return TValue{ImmediateOperand(0)};
    case kTokenName: return Name(code, sysRegUse);
    default: ThrowText("unexpected or missing character in expression");
    }
}

TValue TExpressionCompiler::Name(TCode& code, int* sysRegUse) {
    const TString name = stream_.ReadName();
    stream_.SkipBlanks();
    if (stream_.Peek() == '(') return Call(code, name, sysRegUse);

    // Lookup order is a call, then constants, this function's parameters, secrets, and variables;
    // an earlier kind hides a later one of the same name.
    if (const TConstant* constant = script_.constants.Find(name)) return TValue{ImmediateOperand(constant->value)};

    if (const TParameter* parameter = function_.parameters.Find(name)) {
        if (stream_.Peek() == '[') ThrowText("indexed access is not allowed here");
        if (!parameter->variable) ThrowText("'%s' not found", name.c_str());
        const int address = parameter->variable->address;
        // A by-reference parameter's byte holds an address, so it is used indirectly.
        return TValue{parameter->byReference ? IndirectOperand(address) : DirectOperand(address)};
    }

    const TVariable* variable = script_.secrets.Find(name);
    if (!variable) variable = script_.variables.Get(name);
    if (!variable->isArray) {
        if (stream_.Peek() == '[') ThrowText("indexed access not allowed here");
        return TValue{DirectOperand(variable->address)};
    }
    // An array name without an index stands for its first byte.
    if (stream_.Peek() != '[') return TValue{DirectOperand(variable->address)};
    stream_.Skip();
    const TValue index = Binary(code, -1, nullptr);
    stream_.SkipBlanks();
    if (stream_.Peek() != ']') ThrowText("missing closing square braket");
    stream_.Skip();
    // A constant index folds into the address: a[2] with a at 40 is byte 42. Otherwise index plus
    // base is computed into a temporary, which then serves as a pointer.
    if (IsImmediate(index.op)) return TValue{DirectOperand(variable->address + OperandByte(index.op))};
    const Operand t = temps_.Peek();
    code.EmitAlu(function_, kAluAdd, t, index.op, ImmediateOperand(variable->address));
    return TValue{IndirectOperand(OperandByte(t))};
}

TValue TExpressionCompiler::Call(TCode& code, const TString& name, int* sysRegUse) {
    stream_.Skip();  // "("
    const TFunction& callee = *script_.functions.Get(name);
    const bool system = callee.isSystemCall != 0;
    const int n = callee.parameters.Count();
    int m = 0;  // system call: registers overwritten by its arguments' system calls

    // Every argument is compiled ahead into a code of its own; how they are
    // placed is decided once all are known.
    std::vector<std::unique_ptr<TArgument>> args;
    int count = 0;
    while (count < n) {
        stream_.SkipBlanks();
        if (stream_.Peek() == ')') break;
        TArgument& arg = *args.emplace_back(std::make_unique<TArgument>());
        {
            TPieceProbe probe(function_);
            // A system call's arguments report their own system-call register use into m, while a
            // script call's arguments pass the caller's counter on.
            arg.op = Binary(arg.code, -1, system ? &m : sysRegUse).op;
            arg.code.Fit();
            probe.Finish();
            arg.effects = std::move(probe.effects);
            arg.reach = probe.reach;
        }
        ++count;
        // When this system call sits in an argument of an outer system call, the outer counter is
        // raised to the number of registers this call's arguments have filled so far.
        if (system && sysRegUse && *sysRegUse < count) *sysRegUse = count;
        const TParameter& parameter = *callee.parameters.At(count - 1);
        if (parameter.byReference) {
            if (IsImmediate(arg.op)) ThrowText("parameter '%s' can't reference a constant", parameter.name.c_str());
            // The argument's address is passed instead of its value, so a constant cannot be
            // passed by reference.
            arg.op = Lowered(arg.op);
        }
        // A script call's arguments go into the callee's parameter bytes, the global variables
        // made at its first declaration.
        if (!system) arg.carrier = script_.variables.Get(callee.ParamName(static_cast<unsigned>(count - 1)))->address;
        stream_.SkipBlanks();
        if (stream_.Peek() != ',') break;
        stream_.Skip();
    }
    stream_.SkipBlanks();
    // Too few arguments stop at ')' and too many leave a ',' here; in both cases the count or the
    // closing parenthesis check fails.
    if (stream_.Peek() != ')' || count != n) {
        ThrowText("call of function '%s' does not match count of parameters", callee.name.c_str());
    }
    stream_.Skip();

    TCallEffects effects;
    if (system) {
        EmitSystemCall(code, callee, args, m);
        // A system call is taken to overwrite one register per parameter, and at least register 0.
        effects.registers = std::max(n, 1);
    } else {
        EmitScriptCall(code, callee, args);
        if (callee.effectsKnown) {
            effects = callee.effects;
            // A known callee's effects are copied and its entry address added, so a later MayEnter
            // check can tell that this code runs it.
            effects.enters.set(static_cast<size_t>(callee.codeAddress));
        } else {
            effects.unknown = true;
        }
    }
    function_.effects.Merge(effects);

    if (!callee.returnsByte) return TValue{ImmediateOperand(0)};
    // A byte result is read from $S_0 and flagged, so Binary saves it before a later call can
    // overwrite it.
    return TValue{DirectOperand(script_.variables.Get("$S_0")->address), true};
}

void TExpressionCompiler::EmitScriptCall(TCode& code, const TFunction& callee,
                                         std::vector<std::unique_ptr<TArgument>>& args) {
    // Each argument goes into the callee's parameter byte right after its
    // code. When a later argument may run the callee itself (f(1, f(2, 3))),
    // the arguments before it are kept in temporaries until all are computed.
    const int count = static_cast<int>(args.size());
    // kept becomes the index of the last argument whose code may enter the callee, and every
    // argument before it is held. In f(1, f(2, 3)), argument 1 enters f, so kept = 1 and the value
    // 1 is held while the inner call writes f's parameter bytes.
    int kept = 0;
    std::int32_t holdAt = temps_.next;
    for (int i = 1; i < count; ++i) {
        if (args[static_cast<size_t>(i)]->effects.MayEnter(callee)) kept = i;
        // holdAt lies above every temporary that an argument after the first writes, so held
        // values survive that code.
        holdAt = std::max(holdAt, args[static_cast<size_t>(i)]->reach);
    }
    const int below = kept > 0 ? temps_.TakeUpTo(holdAt) : 0;
    for (int i = 0; i < count; ++i) {
        const TArgument& arg = *args[static_cast<size_t>(i)];
        code.Append(arg.code);
        if (i < kept) {
            const Operand hold = temps_.Peek();
            code.Emit3(MoveOpcode(arg.op), OperandByte(hold), OperandByte(arg.op));
            temps_.Take();
        } else {
            code.Emit3(MoveOpcode(arg.op), static_cast<unsigned>(arg.carrier), OperandByte(arg.op));
        }
    }
    if (kept > 0) {
        for (int i = 0; i < kept; ++i) {
            // Held values sit at holdAt, holdAt + 1 and onward in argument order, and move into
            // their parameter bytes only after every argument is computed.
            code.Emit3(kOpMove, static_cast<unsigned>(args[static_cast<size_t>(i)]->carrier),
                       static_cast<unsigned>(holdAt + i));
        }
        temps_.Release(kept + below);
    }
    code.EmitCall(kOpCall, callee.name.c_str());
}

void TExpressionCompiler::EmitSystemCall(TCode& code, const TFunction& callee,
                                         std::vector<std::unique_ptr<TArgument>>& args, int m) {
    const int n = static_cast<int>(args.size());
    // m: the registers below it are overwritten by the code of some argument.
    // Besides what the arguments' system calls reported, count every call
    // (in parentheses, indexes and called functions too) whose registers
    // reach above the argument's own.
    for (int i = 0; i < n; ++i) {
        const int overwritten = args[static_cast<size_t>(i)]->effects.Registers();
        // Loading runs from the last register down, so an argument whose code overwrites registers
        // above its own index would clobber values already loaded. With three arguments and
        // argument 0 calling a two-parameter system call, m becomes 2.
        if (overwritten > i + 1) m = std::max(m, overwritten);
    }
    // m never exceeds the argument count.
    m = std::min(m, n);
    const auto arg = [&](int i) -> const TArgument& { return *args[static_cast<size_t>(i)]; };

    // Registers m.. straight from their arguments, the last argument first.
    for (int i = n - 1; i >= m; --i) {
        // With m at most 1, register 0 is left for the end and loaded right before the call, after
        // every other argument's code has run.
        if (i == 0 && m <= 1) continue;
        code.Append(arg(i).code);
        code.EmitLoad(i, arg(i).op);
    }
    // Arguments below m through temporaries, placed above every temporary
    // that the code of a later-placed argument writes.
    int below = 0;
    if (m >= 2) {
        std::int32_t holdAt = temps_.next;
        // Only arguments 0 to m-2 are checked, because argument m-1's code is appended first,
        // before any value is held.
        for (int i = 0; i <= m - 2; ++i) holdAt = std::max(holdAt, arg(i).reach);
        below = temps_.TakeUpTo(holdAt);
        for (int i = m - 1; i >= 0; --i) {
            code.Append(arg(i).code);
            const Operand hold = temps_.Peek();
            code.Emit3(MoveOpcode(arg(i).op), OperandByte(hold), OperandByte(arg(i).op));
            temps_.Take();
        }
        // Holds were taken from argument m-1 down to 0, so each Release steps back onto the
        // next-lower argument: the first release yields argument 0 for register 0.
        for (int j = 0; j < m; ++j) {
            temps_.Release();
            code.Emit2(kOpLoadSystem | static_cast<unsigned>(j), static_cast<unsigned>(temps_.next));
        }
        temps_.Release(below);
    }
    if (n > 0 && m <= 1) {
        code.Append(arg(0).code);
        code.EmitLoad(0, arg(0).op);
    }
    // The call is emitted after every register load, so each argument is in place when the system
    // call runs.
    code.Emit2(kOpSystemCall, callee.systemCallNumber);
}

}  // namespace

// Throws when depth has already reached kMaxNesting; otherwise counts one more level.
TNestingGuard::TNestingGuard(std::int32_t& depth, const char* what) : depth_(depth) {
    if (depth >= kMaxNesting) ThrowText("%s nested too deeply", what);
    ++depth;
}

Operand CompileExpression(TCharStream& stream, TScript& script, TFunction& function, TCode& code, int* sysRegUse) {
    return CompileBinaryExpression(stream, script, function, code, -1, sysRegUse);
}

Operand CompileBinaryExpression(TCharStream& stream, TScript& script, TFunction& function, TCode& code,
                                int minPrecedence, int* sysRegUse) {
    // Each call builds a fresh compiler; the temporaries and effects it works on live in the
    // function, not in the compiler.
    TExpressionCompiler compiler(stream, script, function);
    return compiler.Binary(code, minPrecedence, sysRegUse).op;
}

Operand ParsePrimary(TCharStream& stream, TScript& script, TFunction& function, TCode& code, int* sysRegUse) {
    TExpressionCompiler compiler(stream, script, function);
    return compiler.Primary(code, sysRegUse).op;
}

// A null op is looked up as an empty string, which matches no table entry and so throws.
int OperatorPrecedence(const char* op) { return FindOperator(op ? op : "").precedence; }

std::uint8_t EvalConstExpression(TCharStream& stream, TScript& script) {
    // A scratch function receives any temporaries and effects, leaving the script's functions
    // untouched.
    TFunction scratch(TString("$"));
    TCode code;
    const Operand value = CompileExpression(stream, script, scratch, code, nullptr);
    // Code means a call, which is never constant, not even a void one.
    if (!IsImmediate(value) || code.Size() > 0) ThrowText("constant value required");
    return static_cast<std::uint8_t>(OperandByte(value));
}

// Reads on a copy, so the caller's stream does not move; an empty TString means no name starts
// here.
TString PeekIdentifier(const TCharStream& stream) {
    TCharStream look(stream);
    look.SkipBlanks();
    if (!IsNameStart(look.Peek())) return TString();
    return look.ReadName();
}
