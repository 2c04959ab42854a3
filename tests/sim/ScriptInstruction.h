// One decoded instruction of the reader's script machine. The decoder is
// shared by the test machine (ScriptMachine) and the disassembler so that both
// read the byte code the same way.
//
// Encoding (first byte, length, following bytes):
//   0x00              1  -           return
//   0x10 + h          2  a           call   h*256 + a
//   0x18 + h          2  a           jump   h*256 + a
//   0x20 + h [+0x80]  3  a c         jump if c == 0 (0x80: c immediate)
//   0x24 + h [+0x80]  3  a c         jump if c != 0
//   0x28 [+0x80]      3  d s         RAM[d] = !s    (0x80: s immediate)
//   0x30..0x3F        4  d l r       RAM[d] = l op r (+0x80 l imm, +0x40 r imm)
//   0x50 + n [+0x08 | +0x80]  2  s   $S_n = s (0x08: s indirect, 0x80: imm)
//   0x60 0x64 0x68 0x6C 0xE0 0xE8  3  d s   moves (0x80 src imm, 0x08 dest
//                                           indirect, 0x04 src indirect)
//   0x90              2  N           system call N
// Everything else is invalid, including ALU codes with both operands immediate
// (0xF0..0xFF, never produced by the compiler; also the 0xFF padding of the
// script area) and contradictory modes (0xD8..0xDF, 0xE4, 0xEC).
#pragma once

#include <cstddef>
#include <cstdint>

enum class ScriptOp : std::uint8_t {
    Invalid,        // unknown opcode, or an instruction cut off by the end of the code
    Return,         // 0x00
    Call,           // 0x10
    Jump,           // 0x18
    JumpIfZero,     // 0x20
    JumpIfNotZero,  // 0x24
    Not,            // 0x28
    Alu,            // 0x30..0x3F
    Load,           // 0x50
    Move,           // 0x60
    SysCall,        // 0x90
};

enum class ScriptMode : std::uint8_t {
    Immediate,  // the byte is the value
    Direct,     // the byte is a RAM address
    Indirect,   // the byte is the RAM address of a RAM byte holding the address
};

struct ScriptOperand {
    ScriptMode mode = ScriptMode::Immediate;
    std::uint8_t byte = 0;
};

// ALU operations, by the low nibble of the opcode.
enum class ScriptAlu : std::uint8_t {
    Less, LessEqual, Equal, NotEqual, Add, Sub, And, Or,
    Xor, LogicalAnd, LogicalOr, ShiftLeft, ShiftRight, Mul, Div, Mod,
};

struct ScriptInstruction {
    ScriptOp op = ScriptOp::Invalid;
    unsigned address = 0;      // code position of the first byte
    unsigned length = 1;       // bytes taken (an invalid one takes 1, a cut-off one the rest)
    std::uint8_t bytes[4] = {};
    bool truncated = false;    // Invalid only: the code ends inside the instruction
    unsigned target = 0;       // Call, Jump, JumpIfZero, JumpIfNotZero: code address
    ScriptAlu alu = ScriptAlu::Less;
    unsigned reg = 0;          // Load: system register 0..7
    unsigned sysNumber = 0;    // SysCall
    ScriptOperand dest;        // Not, Alu, Move; Load: RAM byte reg
    ScriptOperand left;        // Alu left; Not, Move, Load source; jump condition
    ScriptOperand right;       // Alu right
};

// Length of the instruction that starts with this opcode byte; 0 if invalid.
unsigned ScriptInstructionLength(std::uint8_t opcode);

// Decodes the instruction at pos (pos < length).
ScriptInstruction DecodeScriptInstruction(const std::uint8_t* code, std::size_t length,
                                          std::size_t pos);
