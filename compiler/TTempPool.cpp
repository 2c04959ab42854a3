/*
 * Hands out a function's temporaries as consecutive RAM bytes from base upward, stack-wise. Take
 * and Peek raise peak and reach, but Release only lowers next and inUse, so peak keeps the largest
 * need.
 */
#include "compiler/TTempPool.h"

void TTempPool::Reset(std::int32_t ramSize) {
    // Only the low byte counts: a ramSize of 0x140 starts base and next at 0x40.
    base = next = ramSize & 0xFF;
    inUse = 1;
    peak = 0;
    reach = 0;
}

Operand TTempPool::Take() {
    if (peak < inUse) peak = inUse;
    const Operand taken = DirectOperand(next);
    if (reach <= next) reach = next + 1;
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
    if (reach <= next) reach = next + 1;
    return DirectOperand(next);
}

bool TTempPool::Holds(Operand operand) const {
    if (IsImmediate(operand)) return false;
    // The mask lets the range wrap past 255. With base 0xF0, byte 0x02 gives offset 0x12, which is
    // held only when peak exceeds 18.
    const int offset = (OperandByte(operand) - base) & 0xFF;
    return offset < peak;
}

int TTempPool::TakeUpTo(std::int32_t address) {
    int taken = 0;
    // Returns 0 at once when next is already at or past address.
    for (; next < address; ++taken) Take();
    return taken;
}

void TTempPool::Release(int count) {
    for (; count > 0; --count) Release();
}
