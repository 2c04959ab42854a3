// The test model of the reader's script machine.
//
// The byte code fixes only the encodings and their effects; the rest is the
// reader firmware's business. This model chooses:
// - Start: execution begins at code position 0 (the jump to main), or at a
//   given entry. The run ends normally when the function it started in
//   returns (0x00 with an empty call stack).
// - RAM: 128 bytes, zero after construction and Reset(); $S_0..$S_7 are RAM
//   bytes 0..7. Every RAM address of 128 or above, whether it is an operand
//   byte or a pointer read from RAM, is a fault; the faulting instruction
//   changes nothing.
// - Secrets: no instruction reaches the secret area. An operand that names a
//   secret is an ordinary RAM operand (the compiler writes the secret's offset
//   as a RAM address), so it reads RAM at that address. The secret area is
//   visible to system calls only (a hook reads Secrets()), for instance
//   through a by-reference argument, which passes the secret's offset.
// - ALU: unsigned bytes, results cut to 8 bits; comparisons and && || give 1
//   or 0; shift counts are taken modulo 32, so counts 8 to 31 give 0 (the
//   compiler's constant folding computes the same). Division or remainder by
//   0 is a fault.
// - System calls: the call is recorded with $S_0..$S_7 as they stand; a hook
//   may return a value, which goes to $S_0; without a hook, or when it returns
//   nothing, $S_0 keeps its value. Any number is accepted.
// - Calls nest at most 16 deep (the 17th is a stack overflow); a call pushes
//   the position after it.
// - A jump or call to a position at or beyond the end of the loaded code, or
//   running past its end, is a fault. Within a loaded configuration image the
//   code is the whole 596-byte area, and its 0xFF padding is an invalid
//   instruction.
// - Opcodes that the encoding does not define are invalid, and so are the ALU
//   codes with both operands immediate (0xF0..0xFF) and the contradictory
//   load and move modes (0xD8..0xDF, 0xE4, 0xEC); the compiler never emits
//   them.
// - After 100000 instructions (adjustable) the run stops as a run-away.
#include "tests/sim/ScriptMachine.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "tests/sim/Disasm.h"

namespace {

std::string Hex3(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%03x", value & 0xFFFu);
    return text;
}

std::uint8_t Alu(ScriptAlu op, std::uint8_t l, std::uint8_t r) {
    switch (op) {
        case ScriptAlu::Less: return l < r;
        case ScriptAlu::LessEqual: return l <= r;
        case ScriptAlu::Equal: return l == r;
        case ScriptAlu::NotEqual: return l != r;
        case ScriptAlu::Add: return static_cast<std::uint8_t>(l + r);
        case ScriptAlu::Sub: return static_cast<std::uint8_t>(l - r);
        case ScriptAlu::And: return l & r;
        case ScriptAlu::Or: return l | r;
        case ScriptAlu::Xor: return l ^ r;
        case ScriptAlu::LogicalAnd: return l != 0 && r != 0;
        case ScriptAlu::LogicalOr: return l != 0 || r != 0;
        case ScriptAlu::ShiftLeft: return static_cast<std::uint8_t>(unsigned{l} << (r % 32));
        case ScriptAlu::ShiftRight: return static_cast<std::uint8_t>(unsigned{l} >> (r % 32));
        case ScriptAlu::Mul: return static_cast<std::uint8_t>(l * r);
        case ScriptAlu::Div: return static_cast<std::uint8_t>(l / r);  // r checked by the caller
        case ScriptAlu::Mod: return static_cast<std::uint8_t>(l % r);
    }
    return 0;
}

}  // namespace

const char* ScriptStatusName(ScriptStatus status) {
    switch (status) {
        case ScriptStatus::Returned: return "returned";
        case ScriptStatus::Halted: return "halted";
        case ScriptStatus::StepLimit: return "step limit";
        case ScriptStatus::InvalidInstruction: return "invalid instruction";
        case ScriptStatus::CodeRange: return "outside the code";
        case ScriptStatus::RamRange: return "outside the RAM";
        case ScriptStatus::StackOverflow: return "stack overflow";
        case ScriptStatus::DivisionByZero: return "division by zero";
        case ScriptStatus::NoCode: return "no code";
    }
    return "?";
}

ScriptMachine::ScriptMachine() { secrets_.fill(0xFF); }

void ScriptMachine::LoadCode(const std::uint8_t* code, std::size_t length) {
    if (length > kCodeMax)
        throw std::invalid_argument("script code of " + std::to_string(length) +
                                    " bytes exceeds the 596-byte script area");
    code_.assign(code, code + length);
}

void ScriptMachine::LoadCodeWords(const unsigned* words, std::size_t length) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(words[i]);
    LoadCode(bytes);
}

void ScriptMachine::LoadSecrets(const std::uint8_t* secrets, std::size_t length) {
    if (length > kSecretMax)
        throw std::invalid_argument(std::to_string(length) +
                                    " secret bytes exceed the 62-byte secret area");
    secrets_.fill(0xFF);
    std::copy(secrets, secrets + length, secrets_.begin());
}

void ScriptMachine::LoadImage(const std::uint8_t* image) {
    LoadCode(image + kImageScript, kCodeMax);
    LoadSecrets(image + kImageSecrets, kSecretMax);
}

void ScriptMachine::Reset() {
    ram_.fill(0);
    callStack_.clear();
    sysCalls_.clear();
    trace_.clear();
    result_ = ScriptRunResult{};
    haltRequested_ = false;
}

std::optional<ScriptMachine::Fault> ScriptMachine::Read(const ScriptOperand& op,
                                                        std::uint8_t& value) const {
    if (op.mode == ScriptMode::Immediate) {
        value = op.byte;
        return std::nullopt;
    }
    if (op.byte >= kRamSize)
        return Fault{ScriptStatus::RamRange,
                     "read of RAM address " + std::to_string(op.byte) + " outside the RAM"};
    value = ram_[op.byte];
    if (op.mode == ScriptMode::Direct) return std::nullopt;
    const std::uint8_t pointer = value;
    if (pointer >= kRamSize)
        return Fault{ScriptStatus::RamRange,
                     "read through pointer [" + std::to_string(op.byte) + "] = " +
                         std::to_string(pointer) + " outside the RAM"};
    value = ram_[pointer];
    return std::nullopt;
}

std::optional<ScriptMachine::Fault> ScriptMachine::Write(const ScriptOperand& op,
                                                         std::uint8_t value,
                                                         ScriptTraceEntry& entry) {
    // Destinations are never immediate: the decoder makes them direct or indirect.
    if (op.byte >= kRamSize)
        return Fault{ScriptStatus::RamRange,
                     "write to RAM address " + std::to_string(op.byte) + " outside the RAM"};
    unsigned address = op.byte;
    if (op.mode == ScriptMode::Indirect) {
        address = ram_[op.byte];
        if (address >= kRamSize)
            return Fault{ScriptStatus::RamRange,
                         "write through pointer [" + std::to_string(op.byte) + "] = " +
                             std::to_string(address) + " outside the RAM"};
    }
    ram_[address] = value;
    entry.written = static_cast<int>(address);
    entry.value = value;
    return std::nullopt;
}

std::optional<ScriptMachine::Fault> ScriptMachine::CheckTarget(unsigned target,
                                                               const char* what) const {
    if (target < code_.size()) return std::nullopt;
    return Fault{ScriptStatus::CodeRange, std::string(what) + " to " + Hex3(target) +
                                              " outside the code of " +
                                              std::to_string(code_.size()) + " bytes"};
}

std::optional<ScriptMachine::Fault> ScriptMachine::Step(const ScriptInstruction& in,
                                                        unsigned& pc,
                                                        ScriptTraceEntry& entry) {
    const unsigned next = in.address + in.length;
    std::uint8_t l = 0, r = 0;
    switch (in.op) {
        case ScriptOp::Invalid:
            return Fault{ScriptStatus::InvalidInstruction,
                         in.truncated ? "instruction cut off by the end of the code"
                                      : "invalid instruction"};
        case ScriptOp::Return:
            if (callStack_.empty()) {
                pc = next;
                return Fault{ScriptStatus::Returned, "returned"};
            }
            pc = callStack_.back();
            callStack_.pop_back();
            return std::nullopt;
        case ScriptOp::Call:
            if (auto fault = CheckTarget(in.target, "call")) return fault;
            if (callStack_.size() >= depthLimit_)
                return Fault{ScriptStatus::StackOverflow,
                             "call nested deeper than " + std::to_string(depthLimit_)};
            callStack_.push_back(next);
            pc = in.target;
            return std::nullopt;
        case ScriptOp::Jump:
            if (auto fault = CheckTarget(in.target, "jump")) return fault;
            pc = in.target;
            return std::nullopt;
        case ScriptOp::JumpIfZero:
        case ScriptOp::JumpIfNotZero: {
            if (auto fault = Read(in.left, l)) return fault;
            const bool taken = (l == 0) == (in.op == ScriptOp::JumpIfZero);
            if (taken) {
                if (auto fault = CheckTarget(in.target, "jump")) return fault;
                pc = in.target;
            } else {
                pc = next;
            }
            return std::nullopt;
        }
        case ScriptOp::Not:
            if (auto fault = Read(in.left, l)) return fault;
            if (auto fault = Write(in.dest, l == 0, entry)) return fault;
            break;
        case ScriptOp::Alu:
            if (auto fault = Read(in.left, l)) return fault;
            if (auto fault = Read(in.right, r)) return fault;
            if (r == 0 && (in.alu == ScriptAlu::Div || in.alu == ScriptAlu::Mod))
                return Fault{ScriptStatus::DivisionByZero, "division by zero"};
            if (auto fault = Write(in.dest, Alu(in.alu, l, r), entry)) return fault;
            break;
        case ScriptOp::Load:
        case ScriptOp::Move:
            if (auto fault = Read(in.left, l)) return fault;
            if (auto fault = Write(in.dest, l, entry)) return fault;
            break;
        case ScriptOp::SysCall: {
            ScriptSysCall call;
            call.number = in.sysNumber;
            call.address = in.address;
            std::copy(ram_.begin(), ram_.begin() + kRegisters, call.regs.begin());
            if (hook_) call.result = hook_(*this, call);
            if (call.result) {
                ram_[0] = *call.result;
                entry.written = 0;
                entry.value = *call.result;
            }
            sysCalls_.push_back(call);
            pc = next;
            if (haltRequested_) return Fault{ScriptStatus::Halted, "halted by system call"};
            return std::nullopt;
        }
    }
    pc = next;
    return std::nullopt;
}

ScriptRunResult ScriptMachine::Run(unsigned entry) {
    callStack_.clear();
    sysCalls_.clear();
    trace_.clear();
    haltRequested_ = false;
    result_ = ScriptRunResult{};

    if (code_.empty()) {
        result_.status = ScriptStatus::NoCode;
        result_.message = "no code loaded";
        return result_;
    }
    unsigned pc = entry;
    for (;;) {
        if (pc >= code_.size()) {
            result_.status = ScriptStatus::CodeRange;
            result_.pc = pc;
            result_.message = Hex3(pc) + (result_.steps ? ": ran past the end" : ": entry outside") +
                              " of the code of " + std::to_string(code_.size()) + " bytes";
            return result_;
        }
        if (result_.steps >= stepLimit_) {
            result_.status = ScriptStatus::StepLimit;
            result_.pc = pc;
            result_.message = Hex3(pc) + ": run-away, no end after " +
                              std::to_string(stepLimit_) + " instructions";
            return result_;
        }
        ScriptTraceEntry traced;
        traced.instruction = DecodeScriptInstruction(code_.data(), code_.size(), pc);
        traced.depth = static_cast<unsigned>(callStack_.size());
        result_.pc = pc;
        ++result_.steps;
        std::optional<Fault> fault = Step(traced.instruction, pc, traced);
        if (traceLimit_ > 0) {
            if (trace_.size() >= traceLimit_) trace_.pop_front();
            trace_.push_back(traced);
        }
        if (fault) {
            result_.status = fault->status;
            result_.message = Hex3(traced.instruction.address) + ": " + fault->message;
            if (!result_.ok())
                result_.message += " in '" + FormatScriptInstruction(traced.instruction) + "'";
            return result_;
        }
    }
}

std::string ScriptMachine::TraceText() const {
    std::string text;
    for (const ScriptTraceEntry& e : trace_) {
        std::string line = Hex3(e.instruction.address) + ": " +
                           std::string(2 * e.depth, ' ') +
                           FormatScriptInstruction(e.instruction);
        if (e.written >= 0) {
            if (line.size() < 40) line.resize(40, ' ');
            line += " ; [" + std::to_string(e.written) + "] = " + std::to_string(e.value);
        }
        text += line + "\n";
    }
    return text;
}

std::string ScriptMachine::Report() const {
    std::string text = "script machine: ";
    text += ScriptStatusName(result_.status);
    text += " after " + std::to_string(result_.steps) + " instructions: " + result_.message + "\n";
    for (const ScriptSysCall& c : sysCalls_) {
        text += "  sys " + std::to_string(c.number) + " at " + Hex3(c.address) + " regs";
        for (std::uint8_t v : c.regs) {
            text += ' ';
            text += std::to_string(v);
        }
        if (c.result) text += " -> " + std::to_string(*c.result);
        text += "\n";
    }
    text += "RAM:";
    for (std::size_t i = 0; i < kRamSize; ++i) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%s%02x", i % 16 ? " " : "\n  ", ram_[i]);
        text += hex;
    }
    text += "\ntrace (last " + std::to_string(trace_.size()) + " instructions):\n";
    text += TraceText();
    return text;
}
