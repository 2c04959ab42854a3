/*
 * Turns script-machine byte code into text, one line per instruction, using the decoder of
 * ScriptInstruction.h. Disassemble walks the code, decoding at each position, printing the address
 * as three hex digits, optionally the raw bytes, then the text from FormatScriptInstruction, and
 * moves on by the decoded length. ScriptCodeLength gives the length to pass when the code comes
 * from a padded storage area.
 */
#include "tests/sim/Disasm.h"

#include <cstdio>

namespace {

// Indexed by the low four bits of the ALU kind, so every value prints a name.
const char* const kAluNames[16] = {
    "lt", "le", "eq", "ne", "add", "sub", "and", "or",
    "xor", "land", "lor", "shl", "shr", "mul", "div", "mod",
};

// Only the low 12 bits are shown, as "0x" and three lower-case digits: 677 becomes 0x2a5.
std::string Hex3(unsigned value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%03x", value & 0xFFFu);
    return text;
}

std::string Operand(const ScriptOperand& op) {
    const std::string n = std::to_string(op.byte);
    switch (op.mode) {
        case ScriptMode::Immediate: return "#" + n;
        case ScriptMode::Direct: return "[" + n + "]";
        case ScriptMode::Indirect: return "[[" + n + "]]";
    }
    return "?";
}

// The instruction's bytes as two-digit hex, separated by single blanks.
std::string Bytes(const ScriptInstruction& in) {
    std::string text;
    for (unsigned i = 0; i < in.length; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%s%02x", i ? " " : "", in.bytes[i]);
        text += hex;
    }
    return text;
}

}  // namespace

std::string FormatScriptInstruction(const ScriptInstruction& in) {
    switch (in.op) {
        // A byte that starts no instruction is shown as data, listing every byte the decoded
        // instruction holds.
        case ScriptOp::Invalid: {
            std::string text = "db ";
            for (unsigned i = 0; i < in.length; ++i) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%s0x%02x", i ? ", " : "", in.bytes[i]);
                text += hex;
            }
            return text;
        }
        case ScriptOp::Return: return "ret";
        case ScriptOp::Call: return "call " + Hex3(in.target);
        case ScriptOp::Jump: return "jmp " + Hex3(in.target);
        case ScriptOp::JumpIfZero: return "jz " + Operand(in.left) + ", " + Hex3(in.target);
        case ScriptOp::JumpIfNotZero:
            return "jnz " + Operand(in.left) + ", " + Hex3(in.target);
        case ScriptOp::Not: return "not " + Operand(in.dest) + ", " + Operand(in.left);
        case ScriptOp::Alu:
            return std::string(kAluNames[static_cast<unsigned>(in.alu) & 15]) + " " +
                   Operand(in.dest) + ", " + Operand(in.left) + ", " + Operand(in.right);
        case ScriptOp::Load:
            return "ld $S_" + std::to_string(in.reg) + ", " + Operand(in.left);
        case ScriptOp::Move: return "mov " + Operand(in.dest) + ", " + Operand(in.left);
        case ScriptOp::SysCall: return "sys " + std::to_string(in.sysNumber);
    }
    return "?";
}

std::string Disassemble(const std::uint8_t* code, std::size_t length, unsigned flags) {
    std::string text;
    std::size_t pos = 0;
    while (pos < length) {
        // Decoding starts at pos, and the loop moves on by in.length, so each decoded instruction
        // must report a nonzero length for the walk to end.
        const ScriptInstruction in = DecodeScriptInstruction(code, length, pos);
        text += Hex3(in.address);
        text += ": ";
        if (flags & DisasmBytes) {
            std::string bytes = Bytes(in);
            // Padding to 12 characters aligns the text column: four bytes take 11 characters, and
            // e0 05 03 is padded from 8.
            bytes.resize(12, ' ');  // four bytes and their blanks
            text += bytes;
            text += ' ';
        }
        text += FormatScriptInstruction(in);
        text += '\n';
        pos += in.length;
    }
    return text;
}

// Trailing 0xFF bytes are dropped; an area of nothing but 0xFF gives 0.
std::size_t ScriptCodeLength(const std::uint8_t* area, std::size_t length) {
    while (length > 0 && area[length - 1] == 0xFF) --length;
    return length;
}
