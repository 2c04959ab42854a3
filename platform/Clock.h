// The one source of time: monotonic milliseconds, a blocking sleep and the
// local wall time for time stamps. Everything goes through CurrentClock(), so
// that tests can put a FakeClock in its place.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds from an arbitrary start; never goes backwards.
    virtual std::uint64_t NowMs() = 0;
    // Blocks for ms milliseconds (advances virtual time in a fake clock).
    virtual void SleepMs(std::uint32_t ms) = 0;
    // The local calendar time, for time stamps only.
    virtual std::tm LocalTime() = 0;
};

// The real clock: CLOCK_MONOTONIC and nanosleep.
Clock& SystemClock();

// The clock in use: the system clock unless a test installed another one.
Clock& CurrentClock();
// Installs clock (null restores the system clock); returns the previous one.
Clock* SetClock(Clock* clock);

inline std::uint64_t NowMs() { return CurrentClock().NowMs(); }
inline void SleepMs(std::uint32_t ms) { CurrentClock().SleepMs(ms); }

// Virtual time for tests: SleepMs and Advance move it forward, nothing else
// does. LocalTime is a fixed date plus the virtual time.
class FakeClock : public Clock {
public:
    explicit FakeClock(std::uint64_t startMs = 0) : now_(startMs) {}
    std::uint64_t NowMs() override { return now_; }
    void SleepMs(std::uint32_t ms) override;
    std::tm LocalTime() override;
    void Advance(std::uint64_t ms) { now_ += ms; }
    std::uint64_t TotalSleptMs() const { return slept_; }
    // Called after every sleep with the new time (a test can drive a peer from it).
    void (*onSleep)(void* context, std::uint64_t nowMs) = nullptr;
    void* onSleepContext = nullptr;

private:
    std::uint64_t now_;
    std::uint64_t slept_ = 0;
};

// Installs a clock for the lifetime of the guard.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : previous_(SetClock(&clock)) {}
    ~ScopedClock() { SetClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

}  // namespace platform
