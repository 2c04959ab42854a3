// The allocator of a function's temporary RAM bytes. Takes and releases nest
// like a stack; peak ends as the number of temporary bytes the function needs.
#pragma once

#include <cstdint>

#include "compiler/Operand.h"

struct TTempPool {
    // Counters are wider than a byte so that a pathological nesting depth
    // shows up as too much RAM instead of wrapping round.
    std::int32_t base = 0;   // first RAM address of the temporaries
    std::int32_t next = 0;   // RAM address of the next free temporary
    std::int32_t inUse = 1;  // temporaries taken, plus one
    std::int32_t peak = 0;   // highest inUse seen by Take and Peek

    // Starts the pool at ramSize for a new function body.
    void Reset(std::int32_t ramSize);
    // Reserves the byte at next; the result is that byte as a direct operand.
    Operand Take();
    // Gives back the byte reserved last.
    void Release();
    // The byte at next as a direct operand, without reserving it.
    Operand Peek();
    // Whether operand is a direct operand on one of the pool's bytes.
    bool Holds(Operand operand) const;
};
