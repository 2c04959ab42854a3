/*
 * Supplies the real clock from CLOCK_MONOTONIC, nanosleep and localtime_r. CurrentClock prefers a
 * process-wide installed pointer over it. FakeClock's sleep and calendar live here too.
 */
#include "platform/Clock.h"

#include <cerrno>

namespace platform {

namespace {

class MonotonicClock : public Clock {
public:
    std::uint64_t NowMs() override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Whole milliseconds, truncated: 5 s and 250,999,999 ns give 5250.
        return static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
               static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    }

    void SleepMs(std::uint32_t ms) override {
        timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        // A signal resumes the sleep for the unslept remainder that nanosleep wrote into left, not
        // for the full ms again.
        while (nanosleep(&left, &left) != 0 && errno == EINTR) {
        }
    }

    std::tm LocalTime() override {
        std::time_t now = std::time(nullptr);
        std::tm result{};
        localtime_r(&now, &result);
        return result;
    }
};

Clock* installed = nullptr;

}  // namespace

Clock& SystemClock() {
    static MonotonicClock clock;
    return clock;
}

Clock& CurrentClock() { return installed ? *installed : SystemClock(); }

Clock* SetClock(Clock* clock) {
    Clock* previous = installed;
    installed = clock;
    return previous;
}

void FakeClock::SleepMs(std::uint32_t ms) {
    now_ += ms;
    slept_ += ms;
    // The hook gets the time after the advance: sleeping 30 from 100 passes 130.
    if (onSleep) onSleep(onSleepContext, now_);
}

std::tm FakeClock::LocalTime() {
    // 9 December 2026, 08:47:46, plus the virtual time.
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 9;
    t.tm_hour = 8;
    t.tm_min = 47;
    t.tm_sec = 46 + static_cast<int>(now_ / 1000);
    // Carries overflowing seconds into minutes and beyond: 90 s of virtual time makes tm_sec 136,
    // which becomes 08:49:16.
    timegm(&t);  // normalises the fields
    return t;
}

}  // namespace platform
