// A model of the reader's script machine, for tests: it runs compiled byte
// code over a 128-byte RAM and the 62-byte secret area and records what the
// script did, so that a test can check what a script computes.
//
// Typical use:
//     ScriptMachine m;
//     m.LoadCode(bytes, count);                 // or m.LoadImage(ConfigImage)
//     m.SetSysCallHook([](ScriptMachine&, const ScriptSysCall& c)
//                          -> std::optional<std::uint8_t> { return c.regs[0] + 1; });
//     ScriptRunResult r = m.Run();
//     ASSERT_TRUE(r.ok()) << m.Report();
//     EXPECT_EQ(m.Ram()[8], 42);
//
// The semantics chosen where the byte code leaves them open are listed at the
// top of ScriptMachine.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/sim/ScriptInstruction.h"

// One executed system call.
struct ScriptSysCall {
    unsigned number = 0;                   // N of "0x90 N"
    unsigned address = 0;                  // code position of the instruction
    std::array<std::uint8_t, 8> regs{};    // $S_0..$S_7 when the call was made
    std::optional<std::uint8_t> result;    // what the hook put into $S_0, if anything
};

enum class ScriptStatus {
    Returned,            // the top-level function returned (normal end)
    Halted,              // a system-call hook asked the machine to stop
    StepLimit,           // run-away: the step limit was reached
    InvalidInstruction,  // unknown opcode, or an instruction cut off by the end of the code
    CodeRange,           // a jump, call or the next instruction lies outside the code
    RamRange,            // a RAM address (direct or through a pointer) of 128 or above
    StackOverflow,       // too many nested calls
    DivisionByZero,      // div or mod by 0
    NoCode,              // Run without any code loaded
};

const char* ScriptStatusName(ScriptStatus status);

struct ScriptRunResult {
    ScriptStatus status = ScriptStatus::NoCode;
    unsigned pc = 0;          // code position of the last instruction run (the faulty one)
    unsigned long steps = 0;  // instructions run
    std::string message;      // one line: what happened where
    bool ok() const { return status == ScriptStatus::Returned || status == ScriptStatus::Halted; }
};

// One executed instruction, with the RAM byte it wrote if any.
struct ScriptTraceEntry {
    ScriptInstruction instruction;
    int written = -1;               // RAM address written, -1 for none
    std::uint8_t value = 0;         // the value written there
    unsigned depth = 0;             // call depth when it ran
};

class ScriptMachine {
public:
    static constexpr std::size_t kCodeMax = 596;
    static constexpr std::size_t kRamSize = 128;
    static constexpr std::size_t kSecretMax = 62;
    static constexpr std::size_t kRegisters = 8;
    static constexpr std::size_t kImageScript = 0x19C;  // script area in the configuration image
    static constexpr std::size_t kImageSecrets = 2;     // secret bytes in the configuration image
    static constexpr std::size_t kImageSize = 1024;

    // Returns the value for $S_0, or nothing to leave $S_0 as it is.
    using SysCallHook =
        std::function<std::optional<std::uint8_t>(ScriptMachine&, const ScriptSysCall&)>;

    ScriptMachine();

    // Code: at most 596 bytes (std::invalid_argument otherwise). The words
    // form takes the low byte of each element, as the image store does.
    void LoadCode(const std::uint8_t* code, std::size_t length);
    void LoadCode(const std::vector<std::uint8_t>& code) { LoadCode(code.data(), code.size()); }
    void LoadCodeWords(const unsigned* words, std::size_t length);
    // Secret bytes: at most 62; the rest of the area reads 0xFF.
    void LoadSecrets(const std::uint8_t* secrets, std::size_t length);
    // A 1024-byte configuration image: the whole 596-byte script area (its
    // 0xFF padding included) and the 62 secret bytes.
    void LoadImage(const std::uint8_t* image);

    // Clears RAM, call stack, system-call record and trace; keeps code,
    // secrets, hook and limits.
    void Reset();

    // Runs from code position entry (0, the jump to main, by default) until
    // the function started there returns, a hook halts the machine, or an
    // error. RAM is not cleared first, so a test may preset it; the call
    // stack, record and trace start empty.
    ScriptRunResult Run(unsigned entry = 0);

    void SetSysCallHook(SysCallHook hook) { hook_ = std::move(hook); }
    void Halt() { haltRequested_ = true; }  // from a hook: stop after this call

    void SetStepLimit(unsigned long steps) { stepLimit_ = steps; }          // default 100000
    void SetCallDepthLimit(unsigned depth) { depthLimit_ = depth; }         // default 16
    void SetTraceLimit(std::size_t entries) { traceLimit_ = entries; }      // default 64, 0: none

    std::array<std::uint8_t, kRamSize>& Ram() { return ram_; }
    const std::array<std::uint8_t, kRamSize>& Ram() const { return ram_; }
    std::uint8_t Register(unsigned n) const { return ram_[n & 7]; }
    const std::array<std::uint8_t, kSecretMax>& Secrets() const { return secrets_; }
    const std::vector<std::uint8_t>& Code() const { return code_; }

    const std::vector<ScriptSysCall>& SysCalls() const { return sysCalls_; }
    const std::deque<ScriptTraceEntry>& Trace() const { return trace_; }  // the last entries
    const ScriptRunResult& LastResult() const { return result_; }

    // The trace as text, one instruction a line, e.g.
    // "0x004: add [8], [8], #1    ; [8] = 4".
    std::string TraceText() const;
    // For a failed expectation: the result, the system calls and the trace.
    std::string Report() const;

private:
    struct Fault {
        ScriptStatus status;
        std::string message;
    };

    std::optional<Fault> Step(const ScriptInstruction& in, unsigned& pc, ScriptTraceEntry& entry);
    std::optional<Fault> Read(const ScriptOperand& op, std::uint8_t& value) const;
    std::optional<Fault> Write(const ScriptOperand& op, std::uint8_t value, ScriptTraceEntry& entry);
    std::optional<Fault> CheckTarget(unsigned target, const char* what) const;

    std::vector<std::uint8_t> code_;
    std::array<std::uint8_t, kRamSize> ram_{};
    std::array<std::uint8_t, kSecretMax> secrets_{};
    std::vector<unsigned> callStack_;
    std::vector<ScriptSysCall> sysCalls_;
    std::deque<ScriptTraceEntry> trace_;
    ScriptRunResult result_;
    SysCallHook hook_;
    bool haltRequested_ = false;
    unsigned long stepLimit_ = 100000;
    unsigned depthLimit_ = 16;
    std::size_t traceLimit_ = 64;
};
