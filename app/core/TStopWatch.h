// The timer of a long command: made at its start, it logs the elapsed time
// on its channel when it goes out of scope, also when an exception passes.
// Time comes from the platform clock, in monotonic milliseconds.
#pragma once

#include <cstdint>

#include "objlib/LogChannel.h"

class TStopWatch {
public:
    explicit TStopWatch(TLogChannel* channel);
    ~TStopWatch();
    TStopWatch(const TStopWatch&) = delete;
    TStopWatch& operator=(const TStopWatch&) = delete;

    // Milliseconds since the watch was made.
    std::uint64_t ElapsedMs() const;
    // "Time: %d.%03d seconds\n" at info level.
    void PrintElapsed() const;

private:
    TLogChannel* channel_;
    std::uint64_t startClock_;
};
