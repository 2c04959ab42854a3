/*
 * Times a command from construction to destruction and logs the elapsed seconds, with
 * milliseconds, on the given channel.
 */
#include "app/core/TStopWatch.h"

#include "platform/Clock.h"

TStopWatch::TStopWatch(TLogChannel* channel) : channel_(channel), startClock_(platform::NowMs()) {}

TStopWatch::~TStopWatch() {
    try {
        PrintElapsed();
    } catch (...) {
        // A destructor lets nothing out.
    }
}

std::uint64_t TStopWatch::ElapsedMs() const {
    const std::uint64_t now = platform::NowMs();
    // A clock reading at or below the start gives 0 instead of a wrapped unsigned difference.
    return now > startClock_ ? now - startClock_ : 0;
}

void TStopWatch::PrintElapsed() const {
    const std::uint64_t ms = ElapsedMs();
    // For example, 12345 ms prints "Time: 12.345 seconds".
    LogInfo(channel_, "Time: %llu.%03u seconds\n", static_cast<unsigned long long>(ms / 1000),
            static_cast<unsigned>(ms % 1000));
}
