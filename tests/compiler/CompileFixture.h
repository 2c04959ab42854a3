// Helpers of the compiler tests: compile a source given as text, look at its
// bytes and tables, and run it on the test script machine.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/CompileScript.h"
#include "compiler/TScript.h"
#include "compiler/TSourceText.h"
#include "tests/sim/Disasm.h"
#include "tests/sim/ScriptMachine.h"

namespace compiler_test {

using Bytes = std::vector<unsigned>;

// A compiled source: the script on success, else the error text.
struct Compiled {
    std::unique_ptr<TScript> script;
    std::string error;

    bool ok() const { return error.empty(); }
    Bytes code() const {
        return script ? Bytes(script->code.bytes.data, script->code.bytes.data + script->code.bytes.count) : Bytes();
    }
    std::vector<std::uint8_t> codeBytes() const {
        std::vector<std::uint8_t> out;
        for (unsigned b : code()) out.push_back(static_cast<std::uint8_t>(b & 0xFF));
        return out;
    }
    std::string disassembly() const {
        const auto bytes = codeBytes();
        return Disassemble(bytes.data(), bytes.size());
    }
    // RAM address of a variable (also $S_, $P_ and $T_ ones); -1 if unknown.
    int address(const char* name) const {
        const TVariable* v = script ? script->variables.Find(name) : nullptr;
        return v ? v->address : -1;
    }
    int codeAddress(const char* function) const {
        const TFunction* f = script ? script->functions.Find(function) : nullptr;
        return f ? f->codeAddress : -1;
    }
};

// Compiles text as the file name (the memory limits are not tested).
inline Compiled Compile(std::string_view text, const TSourceFileMap& includes = {},
                        const char* name = "test.zyn.c") {
    Compiled result;
    result.script = std::make_unique<TScript>();
    try {
        TSourceText source;
        source.ReadText(name, text, includes);
        CompileSource(source, *result.script);
    } catch (const char* message) {
        result.error = message;
        result.script.reset();
    }
    return result;
}

// The error text of compiling text, or "" when it compiles.
inline std::string ErrorOf(std::string_view text, const TSourceFileMap& includes = {}) {
    return Compile(text, includes).error;
}

// The bytes of a whole script, from the second function on: the code of the
// last function defined, for scripts that put the function of interest last.
inline Bytes BodyOf(const Compiled& c, const char* function) {
    const Bytes all = c.code();
    const int at = c.codeAddress(function);
    return at < 0 ? Bytes() : Bytes(all.begin() + at, all.end());
}

// Runs a compiled script from its start; fails the test when it does not end
// normally.
struct Execution {
    ScriptMachine machine;
    const Compiled& compiled;

    explicit Execution(const Compiled& c, ScriptMachine::SysCallHook hook = nullptr) : compiled(c) {
        EXPECT_TRUE(c.ok()) << c.error;
        if (!c.ok()) return;
        const auto bytes = c.codeBytes();
        machine.LoadCode(bytes.data(), bytes.size());
        if (hook) machine.SetSysCallHook(std::move(hook));
        const ScriptRunResult r = machine.Run();
        EXPECT_TRUE(r.ok()) << machine.Report() << "\n" << c.disassembly();
    }
    // The RAM byte of a variable.
    int operator[](const char* name) const {
        const int at = compiled.address(name);
        EXPECT_GE(at, 0) << name;
        return at < 0 ? -1 : machine.Ram()[static_cast<size_t>(at)];
    }
};

}  // namespace compiler_test
