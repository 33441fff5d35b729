// The recording time in the status bar.
#include "app/elapsed_time.h"

#include <gtest/gtest.h>

// The layout changes at 3600 seconds, where hours appear and minutes gain a leading zero; negative
// input shows as zero.
TEST(ElapsedTime, MinutesAndSecondsThenHours)
{
    EXPECT_EQ(FormatElapsed(0), "0:00");
    EXPECT_EQ(FormatElapsed(59), "0:59");
    EXPECT_EQ(FormatElapsed(61), "1:01");
    EXPECT_EQ(FormatElapsed(3599), "59:59");
    EXPECT_EQ(FormatElapsed(3600), "1:00:00");
    EXPECT_EQ(FormatElapsed(-4), "0:00");
}
