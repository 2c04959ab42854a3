// The allocator of a function's temporary RAM bytes. Takes and releases nest
// like a stack; peak ends as the number of temporary bytes the function needs.
#pragma once

#include <cstdint>

#include "compiler/Operand.h"

struct TTempPool {
    // Addresses are bytes: base starts at the low byte of the RAM size. The
    // counters are wider so that a pathological nesting depth shows up as
    // too much RAM instead of wrapping round.
    std::int32_t base = 0;   // first RAM address of the temporaries
    std::int32_t next = 0;   // RAM address of the next free temporary
    std::int32_t inUse = 1;  // temporaries taken, plus one
    std::int32_t peak = 0;   // highest inUse seen by Take and Peek
    // One past the highest address that Take or Peek handed out since the
    // compiler last cleared it: tells which temporaries a piece of code that
    // is compiled ahead writes.
    std::int32_t reach = 0;

    // Starts the pool at the low byte of ramSize for a new function body.
    void Reset(std::int32_t ramSize);
    // Reserves the byte at next; the result is that byte as a direct operand.
    Operand Take();
    // Gives back the byte reserved last.
    void Release();
    // The byte at next as a direct operand, without reserving it.
    Operand Peek();
    // Whether operand is a direct operand on one of the pool's bytes, which
    // run from base round past 255 to 0.
    bool Holds(Operand operand) const;
    // Takes bytes until next reaches address; returns how many were taken.
    int TakeUpTo(std::int32_t address);
    // Releases count bytes.
    void Release(int count);
};
