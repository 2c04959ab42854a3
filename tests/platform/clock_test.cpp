/*
 * Checks the platform clock: SystemClock gives real milliseconds and real sleeps, while FakeClock
 * keeps a virtual time that SleepMs and Advance move forward. ScopedClock makes a clock current
 * for its scope and restores the clock before it, and the free functions NowMs and SleepMs go to
 * whichever clock is current.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(ClockTest, SystemClockIsMonotonicAndSleeps) {
    platform::Clock& clock = platform::SystemClock();
    const auto before = clock.NowMs();
    clock.SleepMs(20);
    const auto after = clock.NowMs();
    // 19 rather than 20 leaves a millisecond of slack for how the two readings round.
    EXPECT_GE(after, before + 19);
}

TEST(ClockTest, FakeClockSleepAdvancesVirtualTimeOnly) {
    platform::FakeClock fake(1000);
    platform::ScopedClock scope(fake);
    const auto realBefore = platform::SystemClock().NowMs();
    platform::SleepMs(5000);
    // The start of 1000 plus the 5000 slept gives 6000.
    EXPECT_EQ(platform::NowMs(), 6000u);
    EXPECT_EQ(fake.TotalSleptMs(), 5000u);
    EXPECT_LT(platform::SystemClock().NowMs() - realBefore, 1000u);
    fake.Advance(7);
    EXPECT_EQ(platform::NowMs(), 6007u);
}

TEST(ClockTest, ScopedClockRestoresThePreviousClock) {
    platform::FakeClock outer(1), inner(2);
    {
        platform::ScopedClock a(outer);
        {
            platform::ScopedClock b(inner);
            EXPECT_EQ(&platform::CurrentClock(), &inner);
        }
        EXPECT_EQ(&platform::CurrentClock(), &outer);
    }
    EXPECT_EQ(&platform::CurrentClock(), &platform::SystemClock());
}

TEST(ClockTest, FakeLocalTimeAdvancesWithVirtualTime) {
    platform::FakeClock fake;
    fake.Advance(15000);  // 08:47:46 + 15 s
    const std::tm t = fake.LocalTime();
    EXPECT_EQ(t.tm_mday, 9);
    EXPECT_EQ(t.tm_mon, 11);
    EXPECT_EQ(t.tm_hour, 8);
    EXPECT_EQ(t.tm_min, 48);
    // 46 + 15 seconds makes 61, so the minute carries from 47 to 48 and the seconds read 1.
    EXPECT_EQ(t.tm_sec, 1);
}

}  // namespace
