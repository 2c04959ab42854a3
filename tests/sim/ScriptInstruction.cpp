/*
 * Decodes the script machine's variable-length byte code. ScriptInstructionLength tells from the
 * first byte alone how many bytes an instruction takes, 0 meaning no instruction starts with that
 * byte. DecodeScriptInstruction uses that length to copy the instruction's bytes, then picks the
 * operation and its operands from bit fields of the first byte: bit 7 marks an immediate source,
 * the two low bits carry the high part of a 10-bit code target, and the low nibble names the ALU
 * operation. An instruction cut off by the end of the code is returned with the bytes that remain
 * and marked truncated. The operand helpers only pair a byte with its addressing mode.
 */
#include "tests/sim/ScriptInstruction.h"

namespace {

ScriptOperand Direct(std::uint8_t byte) { return {ScriptMode::Direct, byte}; }
ScriptOperand Indirect(std::uint8_t byte) { return {ScriptMode::Indirect, byte}; }
ScriptOperand Immediate(std::uint8_t byte) { return {ScriptMode::Immediate, byte}; }
ScriptOperand Source(bool immediate, std::uint8_t byte) {
    return immediate ? Immediate(byte) : Direct(byte);
}

}  // namespace

// For example, 0x12 (call) takes 2 bytes and 0x14 takes 0; ALU rows 0x30, 0x70 and 0xB0 take 4
// bytes, but row 0xF0 matches no rule and gives 0.
unsigned ScriptInstructionLength(std::uint8_t opcode) {
    if (opcode == 0x00) return 1;
    if ((opcode & 0xF0) == 0x10) {
        // 0x10..0x13 call, 0x18..0x1B jump; 0x14..0x17 and 0x1C..0x1F are unused.
        return (opcode & 0x04) ? 0 : 2;
    }
    // The mask ignores bit 7, so 0x20 to 0x27 and 0xA0 to 0xA7 are all conditional jumps.
    if ((opcode & 0x78) == 0x20) return 3;          // conditional jumps, either mode
    if ((opcode & 0x7F) == 0x28) return 3;          // not, either mode
    if ((opcode & 0xF0) == 0x30) return 4;          // ALU, both from RAM
    if ((opcode & 0xF0) == 0x70) return 4;          // ALU, right immediate
    if ((opcode & 0xF0) == 0xB0) return 4;          // ALU, left immediate
    if ((opcode & 0xF0) == 0x50) return 2;          // load, direct or indirect
    if ((opcode & 0xF8) == 0xD0) return 2;          // load, immediate
    switch (opcode) {
        case 0x60: case 0x64: case 0x68: case 0x6C: case 0xE0: case 0xE8:
            return 3;
        case 0x90:
            return 2;
        default:
            return 0;
    }
}

// pos must lie inside the code; the first byte is read before any length check.
ScriptInstruction DecodeScriptInstruction(const std::uint8_t* code, std::size_t length,
                                          std::size_t pos) {
    ScriptInstruction in;
    in.address = static_cast<unsigned>(pos);
    const std::uint8_t first = code[pos];
    in.bytes[0] = first;
    const unsigned size = ScriptInstructionLength(first);
    if (size == 0) return in;  // Invalid, one byte
    // With the first byte 0x20 as the last byte of the code, a three-byte jump gets length 1 and
    // only the bytes present are copied.
    if (pos + size > length) {
        in.truncated = true;
        in.length = static_cast<unsigned>(length - pos);
        for (unsigned i = 1; i < in.length; ++i) in.bytes[i] = code[pos + i];
        return in;
    }
    in.length = size;
    for (unsigned i = 1; i < size; ++i) in.bytes[i] = code[pos + i];
    const std::uint8_t b1 = in.bytes[1], b2 = in.bytes[2], b3 = in.bytes[3];
    const bool imm = (first & 0x80) != 0;
    // Ten-bit target: with first byte 0x12 and b1 0xA5, it is (2 << 8) | 0xA5 = 0x2A5.
    const unsigned target = ((first & 0x03u) << 8) | b1;

    if (first == 0x00) {
        in.op = ScriptOp::Return;
    } else if ((first & 0xFC) == 0x10) {
        in.op = ScriptOp::Call;
        in.target = target;
    } else if ((first & 0xFC) == 0x18) {
        in.op = ScriptOp::Jump;
        in.target = target;
    } else if ((first & 0x78) == 0x20) {
        // Bit 2 selects the test: 0x20 jumps when the value is zero, 0x24 when it is not.
        in.op = (first & 0x04) ? ScriptOp::JumpIfNotZero : ScriptOp::JumpIfZero;
        in.target = target;
        in.left = Source(imm, b2);
    } else if ((first & 0x7F) == 0x28) {
        in.op = ScriptOp::Not;
        in.dest = Direct(b1);
        in.left = Source(imm, b2);
    } else if ((first & 0x30) == 0x30) {
        in.op = ScriptOp::Alu;
        in.alu = static_cast<ScriptAlu>(first & 0x0F);
        in.dest = Direct(b1);
        in.left = Source(imm, b2);
        in.right = Source((first & 0x40) != 0, b3);
    } else if ((first & 0x70) == 0x50) {
        in.op = ScriptOp::Load;
        in.reg = first & 0x07u;
        // The target is RAM byte n, the system register the load writes.
        in.dest = Direct(static_cast<std::uint8_t>(in.reg));
        // 0xD0 to 0xD7 load an immediate; among 0x50 to 0x5F bit 3 picks indirect over direct.
        in.left = imm ? Immediate(b1) : (first & 0x08) ? Indirect(b1) : Direct(b1);
    } else if ((first & 0x70) == 0x60) {
        in.op = ScriptOp::Move;
        in.dest = (first & 0x08) ? Indirect(b1) : Direct(b1);
        // Bit 3 makes the target indirect and bit 2 the source, so 0x6C moves [[s]] to [[d]]; 0xE0
        // and 0xE8 take an immediate source.
        in.left = imm ? Immediate(b2) : (first & 0x04) ? Indirect(b2) : Direct(b2);
    } else if (first == 0x90) {
        in.op = ScriptOp::SysCall;
        in.sysNumber = b1;
    }
    return in;
}
