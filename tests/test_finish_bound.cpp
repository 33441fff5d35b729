// How long an encoder may take to complete its file once its recording has
// ended, and each run that makes a GIF from it: never less than a base, and
// more the longer the recording.
#include "encoder/finish_bound.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(FinishBound, TheBasePlusATenthOfTheRecording)
{
    const struct
    {
        std::chrono::milliseconds recorded;
        std::chrono::milliseconds bound;
        int seconds;
    } cases[] = {
        {0ms, 10s, 10},
        {-5s, 10s, 10},  // a clock that went wrong gives no less than the base
        {4s, 10400ms, 11},
        {60s, 16s, 16},
        {1h, 370s, 370},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.recorded.count());
        EXPECT_EQ(FinishBound(c.recorded), c.bound);
        EXPECT_EQ(FinishBoundSeconds(FinishBound(c.recorded)), c.seconds);
    }
}

// Each run that makes a GIF reads the whole recording once: it gets twice
// the recording's length beside a base.
TEST(FinishBound, AGifRunGetsTheBasePlusTwiceTheRecording)
{
    const struct
    {
        std::chrono::milliseconds recorded;
        std::chrono::milliseconds bound;
    } cases[] = {{0ms, 30s}, {-5s, 30s}, {4s, 38s}, {10min, 1230s}};
    for (const auto& c : cases)
        EXPECT_EQ(ConversionBound(c.recorded), c.bound) << c.recorded.count();
}
