/*
 * Compiles one statement of the script language into byte code, recursing through nested
 * statements and blocks. Statement takes an optional "name:" label, then dispatches on a leading
 * keyword; any other text is reread from a saved position as an expression. Loops and switch push
 * jump targets onto the function's breakTargets and continueTargets stacks, break and continue add
 * placeholder jumps to the top target, and Close pops it and patches every collected site once the
 * address is known. Labels and goto share the function's label list, so a goto may come before its
 * label.
 */
#include "compiler/StatementCompiler.h"

#include <algorithm>

#include "compiler/ExpressionCompiler.h"
#include "objlib/Errors.h"
#include "objlib/TList.h"
#include "objlib/TStringCursor.h"

namespace {

// One case of a switch statement: its value and the code position of its body.
class TCase : public TObj {
public:
    // The case constant, already reduced to a byte by EvalConstExpression.
    std::uint8_t value = 0;
    // Code position where the case's statements begin; the compare table jumps here.
    std::int32_t address = 0;

    TCase(std::uint8_t caseValue, std::int32_t at) : TObj("Case"), value(caseValue), address(at) {}
};

// Holds only references, so nesting depth, targets, labels and temporaries are all kept in the
// shared TFunction and TCode.
class TStatementCompiler {
public:
    TStatementCompiler(TCharStream& stream, TScript& script, TFunction& function, TCode& code)
        : stream_(stream), script_(script), function_(function), code_(code) {}

    bool Statement();

private:
    void If();
    void While();
    void Do();
    void For();
    void Switch();
    void Break();
    void Continue();
    void Goto();
    bool Return();
    bool Block();
    void DefineLabel(const TString& name);

    // No sysRegUse is passed, because a statement-level expression is not the argument of a system
    // call.
    Operand Expression() { return CompileExpression(stream_, script_, function_, code_, nullptr); }
    // Skips blanks and takes c, or throws message.
    void Expect(char c, const char* message) {
        stream_.SkipBlanks();
        if (stream_.Peek() != c) ThrowText("%s", message);
        stream_.Skip();
    }
    // A placeholder jump for the target on top of stack.
    void JumpTo(TStack& stack) { stack.Top().AddSite(code_.EmitJump(0)); }
    // Pops the target on top of stack and patches its jumps with address.
    void Close(TStack& stack, int address) {
        // Pops before patching; the sites include break and continue jumps and the loop's
        // condition exit.
        const TJumpDest dest = stack.Pop();
        for (int i = 0; i < dest.sites.count; ++i) code_.PatchJump(static_cast<int>(dest.sites[i]), address);
    }

    TCharStream& stream_;
    TScript& script_;
    TFunction& function_;
    TCode& code_;
};

bool TStatementCompiler::Statement() {
    // Limits recursion to kMaxNesting statements per function; the depth drops again when this
    // call returns.
    TNestingGuard guard(function_.statementDepth, "statement");
    // Saved before any name is read, so that an expression such as "x = 1;" can be reparsed from
    // its first character.
    TCharStream mark(stream_);
    stream_.SkipBlanks();
    TString word;
    if (IsNameStart(stream_.Peek())) {
        word = stream_.ReadName();
        stream_.SkipBlanks();
        // A name followed by ':' is a label; the statement after it is compiled as usual, and mark
        // moves past the label.
        if (stream_.Peek() == ':') {
            stream_.Skip();
            DefineLabel(word);
            mark = stream_;
            stream_.SkipBlanks();
            // An empty word sends the statement to the final branch.
            word = IsNameStart(stream_.Peek()) ? stream_.ReadName() : TString();
        }
    }

    if (word == "if") {
        If();
    } else if (word == "while") {
        While();
    } else if (word == "do") {
        Do();
    } else if (word == "for") {
        For();
    } else if (word == "switch") {
        Switch();
    } else if (word == "break") {
        Break();
    } else if (word == "continue") {
        Continue();
    } else if (word == "goto") {
        Goto();
    } else if (word == "return") {
        // Returns true so the enclosing Block can tell that the statement was a return.
        return Return();
    } else {
        stream_.SkipBlanks();
        if (stream_.Peek() == ';') {
            stream_.Skip();
        } else if (stream_.Peek() == '{') {
            return Block();
        } else {
            // Rewinds past the name that was read as a possible keyword.
            stream_ = mark;
            Expression();
            Expect(';', "missing semicolon");
        }
    }
    return false;
}

void TStatementCompiler::DefineLabel(const TString& name) {
    TLabel* label = function_.labels.Find(name);
    if (!label) {
        // First sight of the name is its definition: stored as defined at the current code
        // position.
        function_.labels.AddUnique(TLabel(name, 1, code_.Size()));
        return;
    }
    // An entry found undefined was created by an earlier goto and only now gets its address.
    if (label->defined) ThrowText("duplicate label '%s'", name.c_str());
    label->defined = 1;
    label->address = code_.Size();
}

// Returns whether the last statement in the block was a return; an empty block gives false.
bool TStatementCompiler::Block() {
    stream_.Skip();  // "{"
    bool returned = false;
    for (;;) {
        stream_.SkipBlanks();
        if (stream_.Peek() == '}') break;
        returned = Statement();
    }
    stream_.Skip();
    return returned;
}

void TStatementCompiler::If() {
    Expect('(', "missing parenthesis");
    const Operand condition = Expression();
    Expect(')', "missing parenthesis");
    // Target 0 is a placeholder; the returned position is patched when the end of the branch is
    // known.
    const int skip = code_.EmitCondJump(function_, kOpJumpIfZero, 0, condition);
    Statement();
    stream_.SkipBlanks();
    if (IsNameStart(stream_.Peek())) {
        const TCharStream mark(stream_);
        // A name other than "else" belongs to the next statement, so the stream is rewound to it.
        if (stream_.ReadName() == "else") {
            // The then-branch jumps over the else body, and the skip lands at the start of the
            // else body.
            const int over = code_.EmitJump(0);
            code_.PatchJump(skip, code_.Size());
            Statement();
            code_.PatchJump(over, code_.Size());
            return;
        }
        stream_ = mark;
    }
    code_.PatchJump(skip, code_.Size());
}

void TStatementCompiler::While() {
    Expect('(', "missing parenthesis");
    // Taken before the condition's code, so every iteration evaluates the condition again and
    // continue jumps straight to it.
    const int top = code_.Size();
    function_.continueTargets.Push(TJumpDest(top));
    const Operand condition = Expression();
    Expect(')', "missing parenthesis");
    function_.breakTargets.Push(TJumpDest());
    function_.breakTargets.Top().AddSite(code_.EmitCondJump(function_, kOpJumpIfZero, 0, condition));
    Statement();
    code_.EmitJump(top);
    Close(function_.breakTargets, code_.Size());
    Close(function_.continueTargets, top);
}

void TStatementCompiler::Do() {
    function_.breakTargets.Push(TJumpDest());
    function_.continueTargets.Push(TJumpDest());
    // The continue address is unknown until the body is compiled, so it is filled in at the next
    // step.
    const int top = code_.Size();
    Statement();
    const int next = code_.Size();
    function_.continueTargets.Top().address = next;
    if (!stream_.AtName() || stream_.ReadName() != "while") ThrowText("while expected");
    Expect('(', "missing parenthesis before while condition");
    const Operand condition = Expression();
    // Jumps back to the body's start while the condition is non-zero.
    code_.EmitCondJump(function_, kOpJumpIfNotZero, top, condition);
    Expect(')', "missing parenthesis after while condition");
    if (stream_.Peek() != ';') ThrowText("missing semikolon after while condition");
    stream_.Skip();
    Close(function_.breakTargets, code_.Size());
    Close(function_.continueTargets, next);
}

void TStatementCompiler::For() {
    Expect('(', "missing parenthesis after for");
    stream_.SkipBlanks();
    if (stream_.Peek() == ';') {
        stream_.Skip();
    } else {
        Expression();
        Expect(';', "missing semicolon in for section 1");
    }
    // The first section runs once; every iteration restarts here, at the condition.
    const int top = code_.Size();
    function_.continueTargets.Push(TJumpDest(top));
    function_.breakTargets.Push(TJumpDest());
    stream_.SkipBlanks();
    if (stream_.Peek() == ';') {
        stream_.Skip();
    } else {
        const Operand condition = Expression();
        Expect(';', "missing semicolon in for section 2");
        function_.breakTargets.Top().AddSite(code_.EmitCondJump(function_, kOpJumpIfZero, 0, condition));
    }
    // The third section runs after the body: compiled now, placed later.
    TCode step;
    stream_.SkipBlanks();
    if (stream_.Peek() == ')') {
        stream_.Skip();
    } else {
        CompileExpression(stream_, script_, function_, step, nullptr);
        Expect(')', "missing parenthesis after for section 3");
    }
    Statement();
    // "continue" runs the third section before the condition, as in C.
    const int next = step.Size() > 0 ? code_.Size() : top;
    code_.Append(step);
    code_.EmitJump(top);
    Close(function_.breakTargets, code_.Size());
    Close(function_.continueTargets, next);
}

// Layout: a jump to the compare table, the bodies in source order (falling through as in C), a
// jump to the end, then the table.
void TStatementCompiler::Switch() {
    function_.breakTargets.Push(TJumpDest());
    Expect('(', "missing parenthesis after switch");
    const Operand value = Expression();
    Expect(')', "missing parenthesis in switch statement");
    // The compare table after the bodies reads the value: a computed value
    // stays reserved until then.
    TTempPool& temps = function_.temps;
    // A value held in a pool temporary is taken so that the case bodies cannot reuse it before the
    // table reads it; released at the end.
    const bool held = temps.Holds(value);
    if (held) temps.Take();
    const int table = code_.EmitJump(0);
    Expect('{', "missing '{' in switch statement");

    TList<TCase> cases;
    bool hasDefault = false;
    int defaultAddress = 0;
    for (;;) {
        stream_.SkipBlanks();
        if (stream_.Peek() == '}') break;
        const TString word = PeekIdentifier(stream_);
        if (word == "case") {
            // Keeping default last places its unconditional jump after every compare.
            if (hasDefault) ThrowText("default statement must be last statement");
            stream_.ReadName();
            const std::uint8_t k = EvalConstExpression(stream_, script_);
            for (const TCase* c : cases) {
                if (c->value == k) ThrowText("constant value used twice in switch statement");
            }
            // The current position is where the statements following this label begin.
            cases.AddCopy(TCase(k, code_.Size()));
            Expect(':', "missing ':' for case statement");
        } else if (word == "default") {
            if (hasDefault) ThrowText("default statement can only appear once");
            stream_.ReadName();
            hasDefault = true;
            defaultAddress = code_.Size();
            Expect(':', "missing ':' for default statement");
        } else {
            Statement();
        }
    }
    stream_.Skip();
    // Ends the bodies with a jump to the break target so that control does not run into the table.
    JumpTo(function_.breakTargets);

    code_.PatchJump(table, code_.Size());
    for (const TCase* c : cases) {
        if (IsImmediate(value)) {
            // A constant value is compared at compile time.
            const int difference = (OperandByte(value) - c->value) & 0xFF;
            code_.EmitCondJump(function_, kOpJumpIfZero, c->address, ImmediateOperand(difference));
        } else {
            // The next free temporary, used without being taken; each comparison overwrites it.
            const Operand t = temps.Peek();
            code_.EmitAlu(function_, kAluSub, t, value, ImmediateOperand(c->value));
            code_.EmitCondJump(function_, kOpJumpIfZero, c->address, t);
        }
    }
    // Without a default, no case match falls through to the switch end, which is the break target.
    if (hasDefault) code_.EmitJump(defaultAddress);
    if (held) temps.Release();
    Close(function_.breakTargets, code_.Size());
}

void TStatementCompiler::Break() {
    Expect(';', "missing semicolon after break");
    // The count is checked after the semicolon is read; an empty stack means no enclosing loop or
    // switch.
    if (function_.breakTargets.Count() == 0) ThrowText("break outside of for, while, do/while or switch");
    JumpTo(function_.breakTargets);
}

void TStatementCompiler::Continue() {
    Expect(';', "missing semicolon after continue");
    if (function_.continueTargets.Count() == 0) ThrowText("continue outside of for, while or do/while");
    JumpTo(function_.continueTargets);
}

void TStatementCompiler::Goto() {
    const TString name = stream_.ReadName();
    Expect(';', "missing semicolon after label");
    TLabel* label = function_.labels.Find(name);
    // A goto before its label creates an undefined entry that will collect jump sites.
    if (!label) label = function_.labels.AddUnique(TLabel(name));
    // The placeholder jump site is recorded on the label, to be given the label's address.
    label->AddUse(code_.EmitJump(0));
}

bool TStatementCompiler::Return() {
    if (function_.returnsByte) {
        stream_.SkipBlanks();
        if (stream_.Peek() == ';') ThrowText("return value expected");
        // The return value is loaded into register 0.
        code_.EmitLoad(0, Expression());
        // Records that the function writes at least register 0.
        function_.effects.registers = std::max(function_.effects.registers, 1);
    }
    Expect(';', "missing semicolon");
    code_.Emit1(kOpReturn);
    return true;
}

}  // namespace

// A fresh compiler for each call; everything that persists lives in the function and the code it
// refers to.
bool CompileStatement(TCharStream& stream, TScript& script, TFunction& function, TCode& code) {
    TStatementCompiler compiler(stream, script, function, code);
    return compiler.Statement();
}
