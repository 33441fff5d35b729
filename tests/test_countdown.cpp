// The countdown before a launch: the number shown at each moment, when it
// next changes, and when it is over, on made-up times.
#include "recording/countdown.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(Countdown, ShowsEachWholeSecondLeftAndEndsOnTime)
{
    const auto t0 = Countdown::Clock::now();
    const Countdown countdown(3s, t0);
    const struct
    {
        std::chrono::milliseconds at;
        int shown;
        std::chrono::milliseconds nextChange;
        bool over;
    } cases[] = {
        {0ms, 3, 1000ms, false},
        {1ms, 3, 999ms, false},
        {999ms, 3, 1ms, false},
        {1000ms, 2, 1000ms, false},
        {1500ms, 2, 500ms, false},
        {2999ms, 1, 1ms, false},
        {3000ms, 0, 0ms, true},
        {5000ms, 0, 0ms, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.at.count());
        EXPECT_EQ(countdown.SecondsLeft(t0 + c.at), c.shown);
        EXPECT_EQ(countdown.UntilNextChange(t0 + c.at), c.nextChange);
        EXPECT_EQ(countdown.IsOver(t0 + c.at), c.over);
    }
    // A timer a fraction of a millisecond early still waits for the change.
    EXPECT_EQ(countdown.UntilNextChange(t0 + 999500us), 1ms);
}

TEST(Countdown, TenSecondsCountFromTenToOne)
{
    const auto t0 = Countdown::Clock::now();
    const Countdown countdown(10s, t0);
    for (int second = 0; second < 10; ++second)
        EXPECT_EQ(countdown.SecondsLeft(t0 + std::chrono::seconds(second) + 10ms), 10 - second);
}
