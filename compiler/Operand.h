// The compiler's 16-bit value word: the low byte is an immediate value or a
// RAM address, the high byte the kind: 0 immediate, 1 direct (the RAM byte at
// that address), 2 and above indirect (the RAM byte at that address holds the
// address of the datum).
#pragma once

#include <cstdint>

using Operand = std::uint16_t;

enum OperandKind : int {
    kImmediate = 0,
    kDirect = 1,
    kIndirect = 2,
};

constexpr Operand MakeOperand(int kind, int value) {
    return static_cast<Operand>(((kind & 0xFF) << 8) | (value & 0xFF));
}
constexpr Operand ImmediateOperand(int value) { return MakeOperand(kImmediate, value); }
constexpr Operand DirectOperand(int address) { return MakeOperand(kDirect, address); }
constexpr Operand IndirectOperand(int address) { return MakeOperand(kIndirect, address); }

constexpr int OperandKindOf(Operand operand) { return operand >> 8; }
constexpr int OperandByte(Operand operand) { return operand & 0xFF; }
constexpr bool IsImmediate(Operand operand) { return OperandKindOf(operand) == kImmediate; }
constexpr bool IsDirect(Operand operand) { return OperandKindOf(operand) == kDirect; }
constexpr bool IsIndirect(Operand operand) { return OperandKindOf(operand) >= kIndirect; }
