#include "compiler/TTempPool.h"

void TTempPool::Reset(std::int32_t ramSize) {
    base = next = ramSize;
    inUse = 1;
    peak = 0;
}

Operand TTempPool::Take() {
    if (peak < inUse) peak = inUse;
    const Operand taken = DirectOperand(next);
    ++inUse;
    ++next;
    return taken;
}

void TTempPool::Release() {
    --inUse;
    --next;
}

Operand TTempPool::Peek() {
    if (peak < inUse) peak = inUse;
    return DirectOperand(next);
}

bool TTempPool::Holds(Operand operand) const {
    if (IsImmediate(operand)) return false;
    const int address = OperandByte(operand);
    return address >= base && address < base + peak;
}
