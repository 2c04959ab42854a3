/*
 * Reads a script as a flat sequence of declarations and compiles each into the shared TScript.
 * Secret bytes and constants are evaluated at compile time, variables get RAM bytes, and function
 * bodies are compiled into the script's code. Run dispatches on the first word of each
 * declaration. Function decides between prototype, system call and definition, and Define compiles
 * a body and patches its labels. Calls are emitted with symbolic names, so LinkScript has to run
 * after every declaration has been read, when each called function has its code address.
 */
#include "compiler/DeclarationCompiler.h"

#include "compiler/ExpressionCompiler.h"
#include "compiler/StatementCompiler.h"
#include "objlib/Errors.h"
#include "objlib/TStringCursor.h"

namespace {

class TDeclarationCompiler {
public:
    TDeclarationCompiler(TCharStream& stream, TScript& script) : stream_(stream), script_(script) {}

    void Run();

private:
    void Secret();
    void Constant();
    void Variable(const TString& type, TString name);
    void Function(const TString& type, const TString& name);
    void CheckRedeclaration(const TFunction& function, const TFunction& earlier);
    void Define(TFunction& function, const TFunction* earlier);

    // Skips blanks and looks at the next character.
    bool PeekIs(char c) {
        stream_.SkipBlanks();
        return stream_.Peek() == c;
    }
    // Skips blanks, takes one character and tells whether it was c.
    bool Take(char c) {
        stream_.SkipBlanks();
        return stream_.Get() == c;
    }
    // Secret values are no code: the bound on code size does not apply. The
    // secret area's limit is tested when the script is stored.
    void AppendSecret() {
        TValList<unsigned int>& values = script_.secretBytes.bytes;
        values.Insert(values.count, EvalConstExpression(stream_, script_));
    }

    TCharStream& stream_;
    TScript& script_;
};

void TDeclarationCompiler::Run() {
    // The system registers are added before any script variable. The jump to main is emitted
    // before any function body, so execution starts there once LinkScript patches the jump.
    for (unsigned n = 0; n < kSystemRegisters; ++n) script_.AddVariable(SystemVarName(n));
    script_.code.EmitCall(kOpJump, "main");
    for (;;) {
        stream_.SkipBlanks();
        if (stream_.AtEnd()) return;
        // The first word is a keyword or a type; for a type, the following name and whether '('
        // comes next decide between function and variable.
        const TString word = stream_.ReadName();
        if (word == "secret") {
            Secret();
        } else if (word == "const") {
            Constant();
        } else {
            const TString name = stream_.ReadName();
            if (PeekIs('(')) {
                Function(word, name);
            } else {
                Variable(word, name);
            }
        }
    }
}

void TDeclarationCompiler::Secret() {
    const TString type = stream_.ReadName();
    if (type != "byte") ThrowText("invalid type '%s' for secret", type.c_str());
    TString name = stream_.ReadName();
    for (;;) {
        // Each secret's address is the secret area's size before its values are appended, so
        // secrets lie back to back in declaration order.
        const int address = script_.secretBytes.Size();
        TVariable item(name, address);
        if (PeekIs('[')) {
            stream_.Skip();
            // An empty [] lets the initializer set the size; an explicit size must match the count
            // exactly, e.g. secret byte k[3] = {1, 2} fails reporting (2) against (3).
            int size = 0;
            bool sized = false;
            if (PeekIs(']')) {
                stream_.Skip();
            } else {
                size = EvalConstExpression(stream_, script_);
                if (size == 0) ThrowText("array size of 0 is not possible");
                sized = true;
                if (!Take(']')) ThrowText("missing closing square braket");
            }
            if (!Take('=')) ThrowText("missing assignment of values");
            if (!Take('{')) ThrowText("missing '{'");
            // At least one value is required, because the first is read before the loop looks for
            // '}'.
            AppendSecret();
            while (!PeekIs('}')) {
                if (!Take(',')) ThrowText("missing comma in declaration for secret '%s'", name.c_str());
                AppendSecret();
            }
            stream_.Skip();
            const int count = script_.secretBytes.Size() - address;
            if (sized && count != size) ThrowText("size of array (%d) does not match definition (%d)", count, size);
            item.size = count;
            item.isArray = 1;
        } else {
            if (!Take('=')) ThrowText("missing assignment of a value");
            AppendSecret();
        }
        script_.secrets.AddUnique(std::move(item));
        if (PeekIs(';')) {
            stream_.Skip();
            return;
        }
        if (!Take(',')) ThrowText("missing comma in declaration for secret '%s'", name.c_str());
        name = stream_.ReadName();
    }
}

void TDeclarationCompiler::Constant() {
    const TString type = stream_.ReadName();
    if (type != "byte") ThrowText("invalid type '%s' for constant", type.c_str());
    TString name = stream_.ReadName();
    for (;;) {
        if (!Take('=')) ThrowText("missing assignment of a value");
        // Evaluated at the declaration, so a constant can only use constants declared before it; a
        // variable operand is not immediate and is rejected.
        const std::uint8_t value = EvalConstExpression(stream_, script_);
        script_.constants.AddUnique(TConstant(name, value));
        if (PeekIs(';')) {
            stream_.Skip();
            return;
        }
        if (!Take(',')) ThrowText("missing comma in declaration for constant '%s'", name.c_str());
        name = stream_.ReadName();
    }
}

void TDeclarationCompiler::Variable(const TString& type, TString name) {
    if (type != "byte") ThrowText("invalid type '%s' for variable", type.c_str());
    for (;;) {
        // A plain variable takes one byte; byte a[4] takes 4 and is marked as an array so Name
        // allows indexing it.
        int size = 1;
        std::uint8_t isArray = 0;
        if (PeekIs('[')) {
            stream_.Skip();
            size = EvalConstExpression(stream_, script_);
            if (size == 0) ThrowText("array size of 0 is not possible");
            if (!Take(']')) ThrowText("missing closing square braket");
            isArray = 1;
        }
        script_.AddVariable(name, size, isArray);
        if (PeekIs(';')) {
            stream_.Skip();
            return;
        }
        if (!Take(',')) ThrowText("invalid declaration for variable '%s'", name.c_str());
        name = stream_.ReadName();
    }
}

void TDeclarationCompiler::Function(const TString& type, const TString& name) {
    TFunction function(name);
    if (type == "void") {
        function.returnsByte = 0;
    } else if (type == "byte") {
        function.returnsByte = 1;
    } else {
        ThrowText("invalid return type '%s' for function '%s'", type.c_str(), name.c_str());
    }

    // Run only calls Function after PeekIs('(') succeeded, so this skip consumes that parenthesis.
    stream_.Skip();  // "("
    stream_.SkipBlanks();
    if (stream_.Peek() != ')') {
        for (;;) {
            const TString parameterType = stream_.ReadName();
            if (parameterType != "byte") ThrowText("invalid data type '%s'", parameterType.c_str());
            std::uint8_t byReference = 0;
            if (PeekIs('&')) {
                stream_.Skip();
                byReference = 1;
            }
            // A parameter is passed by value unless '&' follows its type; a by-reference parameter
            // later receives an address.
            function.parameters.AddUnique(TParameter(stream_.ReadName(), byReference));
            if (PeekIs(')')) break;
            if (!Take(',')) ThrowText("missing comma in declaration for function '%s'", name.c_str());
        }
    }
    stream_.Skip();  // ")"

    // Three endings: ';' makes a prototype, 'system N;' a system-call prototype, and anything else
    // must be a body, which Define checks for '{'.
    stream_.SkipBlanks();
    if (stream_.Peek() == ';') {
        stream_.Skip();
        function.isPrototype = 1;
    } else if (IsNameStart(stream_.Peek())) {
        if (stream_.ReadName() != "system") ThrowText("invalid prototype for function '%s'", name.c_str());
        // One system register per argument.
        if (function.parameters.Count() > kMaxSystemCallParameters) {
            ThrowText("system call '%s' has more than %d parameters", name.c_str(), kMaxSystemCallParameters);
        }
        function.isPrototype = 1;
        function.isSystemCall = 1;
        // The system call number must be a compile-time constant, truncated to a byte.
        function.systemCallNumber = EvalConstExpression(stream_, script_);
        if (!Take(';')) ThrowText("missing semicolon for system call");
    }

    // A redeclaration keeps the earlier entry's number; a new name gets the table count plus one,
    // so numbers start at 1 and follow first declaration order.
    const TFunction* earlier = script_.functions.Find(name);
    if (earlier) CheckRedeclaration(function, *earlier);
    // The table holds one entry per name declared so far.
    function.number = earlier ? earlier->number : static_cast<std::uint32_t>(script_.functions.Count()) + 1;

    // The new system call number is compared against every system call already in the table.
    if (function.isSystemCall) {
        for (const TFunction* other : script_.functions) {
            if (other->isSystemCall && other->systemCallNumber == function.systemCallNumber) {
                ThrowText("system call has already been defined");
            }
        }
    } else if (!earlier) {
        // A script function's parameters become global variables named by ParamName. They are
        // added only at the first declaration, so a prototype and its later definition share the
        // same bytes.
        for (int k = 0; k < function.parameters.Count(); ++k) {
            script_.AddVariable(function.ParamName(static_cast<unsigned>(k)));
        }
    }
    if (function.isPrototype) {
        // A repeated prototype adds nothing, since CheckRedeclaration already found it consistent
        // with the earlier entry.
        if (!earlier) script_.functions.AddUnique(std::move(function));
        return;
    }
    Define(function, earlier);
}

// Compares return type, parameter count, each parameter's by-reference flag, and the call kind;
// parameter names are not compared.
void TDeclarationCompiler::CheckRedeclaration(const TFunction& function, const TFunction& earlier) {
    const char* name = function.name.c_str();
    if (function.returnsByte != earlier.returnsByte) {
        ThrowText("different return types in redeclaration of function '%s'", name);
    }
    const int count = function.parameters.Count();
    if (count != earlier.parameters.Count()) {
        ThrowText("different count of parameters in redeclaration of function '%s'", name);
    }
    for (int k = 0; k < count; ++k) {
        if (function.parameters.At(k)->byReference != earlier.parameters.At(k)->byReference) {
            ThrowText("different parameters in redeclaration of function '%s'", name);
        }
    }
    // A system call must match an earlier system call with the same number; a script function must
    // not redeclare a system call.
    const bool differentCall = function.isSystemCall
                                   ? !earlier.isSystemCall || earlier.systemCallNumber != function.systemCallNumber
                                   : earlier.isSystemCall != 0;
    if (differentCall) ThrowText("different prototype in redeclaration of function '%s'", name);
}

void TDeclarationCompiler::Define(TFunction& function, const TFunction* earlier) {
    const char* name = function.name.c_str();
    // Only a prototype may come before a definition; its entry is removed, so the definition
    // replaces it under the same number.
    if (earlier) {
        if (!earlier->isPrototype) ThrowText("function '%s' has already been declared", name);
        script_.functions.Remove(name);
    }
    // Binds each parameter to the variable made at its first declaration; Name reads the
    // parameter's address through this link.
    for (int k = 0; k < function.parameters.Count(); ++k) {
        function.parameters.At(k)->variable = script_.variables.Get(function.ParamName(static_cast<unsigned>(k)));
    }

    // The temporary pool starts at the current RAM size. After the body, the peak number of
    // temporaries used is reserved as variables named by TempName.
    function.temps.Reset(script_.ramSize);
    if (!PeekIs('{')) ThrowText("invalid function body");
    TCode& code = script_.code;
    function.codeAddress = code.Size();
    // A false result means control can reach the end of the body: a void function gets an implicit
    // return there, and a byte function is rejected.
    if (!CompileStatement(stream_, script_, function, code)) {
        if (function.returnsByte) ThrowText("function '%s' must return a value", name);
        code.Emit1(kOpReturn);
    }

    for (int k = 0; k < function.temps.peak; ++k) script_.AddVariable(function.TempName(static_cast<unsigned>(k)));

    // Labels are resolved only after the whole body, so a jump may name a label defined further
    // down; each recorded use is patched with the label's address.
    for (const TLabel* label : function.labels) {
        if (!label->defined) ThrowText("unknown label");
        for (int i = 0; i < label->uses.count; ++i) code.PatchJump(static_cast<int>(label->uses[i]), label->address);
    }
    // Callers copy this function's effects only when effectsKnown is set; otherwise a call to it
    // marks the caller's effects unknown.
    function.effectsKnown = function.effects.unknown ? 0 : 1;
    script_.functions.AddUnique(std::move(function));
}

}  // namespace

void ParseScript(TCharStream& stream, TScript& script) {
    ParseDeclarations(stream, script);
    LinkScript(script);
}

void ParseDeclarations(TCharStream& stream, TScript& script) {
    TDeclarationCompiler compiler(stream, script);
    compiler.Run();
}

// Runs after all declarations, so a call may name a function defined later in the text. Each
// recorded link is patched with its target's code address.
void LinkScript(TScript& script) {
    for (const TSymbolicLink* link : script.code.links) {
        const TFunction* function = script.functions.Get(link->name);
        if (function->isPrototype) {
            ThrowText("function '%s' is declared but never defined", function->name.c_str());
        }
        script.code.PatchJump(link->position, function->codeAddress);
    }
}
