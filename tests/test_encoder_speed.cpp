// x264's speed for a recording: the usual one wherever the machine keeps up
// with it, faster ones as the pixels each core must encode per second grow,
// the setting's own when it forces one, and the cores counted as the
// encoder will have them.
#include "encoder/encoder_speed.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

TEST(EncoderSpeed, TheSizeTheRateAndTheCoresChooseIt)
{
    const struct
    {
        wxSize size;
        int framesPerSecond;
        unsigned cores;
        EncoderSpeed expected;
    } cases[] = {
        // What recordings have always had where two cores keep up.
        {{640, 480}, 20, 2, EncoderSpeed::VeryFast},
        {{1280, 720}, 60, 2, EncoderSpeed::VeryFast},
        {{1920, 1080}, 20, 2, EncoderSpeed::VeryFast},
        {{1920, 1080}, 30, 2, EncoderSpeed::VeryFast},
        // Beyond: faster, and the fastest for the largest.
        {{1920, 1080}, 50, 2, EncoderSpeed::SuperFast},
        {{1920, 1080}, 60, 2, EncoderSpeed::UltraFast},
        {{2560, 1440}, 24, 2, EncoderSpeed::VeryFast},
        {{2560, 1440}, 25, 2, EncoderSpeed::SuperFast},
        {{2560, 1440}, 30, 2, EncoderSpeed::UltraFast},
        {{3840, 2160}, 30, 2, EncoderSpeed::UltraFast},
        // More cores share the work; one core carries it alone.
        {{1920, 1080}, 60, 4, EncoderSpeed::VeryFast},
        {{3840, 2160}, 30, 4, EncoderSpeed::UltraFast},
        {{3840, 2160}, 30, 8, EncoderSpeed::VeryFast},
        {{1920, 1080}, 20, 1, EncoderSpeed::VeryFast},
        {{1920, 1080}, 25, 1, EncoderSpeed::SuperFast},
        {{1920, 1080}, 30, 1, EncoderSpeed::UltraFast},
        // A count the system could not give is one core.
        {{1920, 1080}, 30, 0, EncoderSpeed::UltraFast},
        // The frames are padded to even before they are encoded: 1499 x 1501
        // is sent as 1500 x 1502, past the 45 million pixels a second and a
        // core that veryfast keeps up with, where 1500 x 1500 is just within.
        {{1500, 1500}, 20, 1, EncoderSpeed::VeryFast},
        {{1499, 1501}, 20, 1, EncoderSpeed::SuperFast},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.size.x << "x" << c.size.y << " at "
                                          << c.framesPerSecond << " fps on " << c.cores);
        EXPECT_EQ(SpeedThatKeepsUp(c.size, c.framesPerSecond, c.cores), c.expected);
        EXPECT_EQ(ChooseEncoderSpeed(EncoderSpeedSetting::Automatic, c.size, c.framesPerSecond,
                                     c.cores),
                  c.expected);
    }
}

TEST(EncoderSpeed, AForcedSpeedHoldsWhateverTheRecording)
{
    const struct
    {
        EncoderSpeedSetting setting;
        EncoderSpeed expected;
        const char* preset;
    } cases[] = {
        {EncoderSpeedSetting::VeryFast, EncoderSpeed::VeryFast, "veryfast"},
        {EncoderSpeedSetting::SuperFast, EncoderSpeed::SuperFast, "superfast"},
        {EncoderSpeedSetting::UltraFast, EncoderSpeed::UltraFast, "ultrafast"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.preset);
        for (const wxSize& size : {wxSize(320, 240), wxSize(1920, 1080), wxSize(3840, 2160)})
        {
            for (int rate : {15, 30, 60})
                EXPECT_EQ(ChooseEncoderSpeed(c.setting, size, rate, 2), c.expected);
        }
        EXPECT_STREQ(X264Preset(c.expected), c.preset);
    }
    EXPECT_STREQ(X264Preset(kUsualEncoderSpeed), "veryfast");
}

// A program held to fewer cores than the machine has (taskset, a
// container) gives the encoder only those: they are what it counts on.
TEST(EncoderSpeed, CoresAreThoseThisProcessMayRunOn)
{
    const unsigned machine = std::thread::hardware_concurrency();
    EXPECT_GE(EncoderCores(), 1u);
    if (machine > 0)
    {
        EXPECT_LE(EncoderCores(), machine);
    }

    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    if (CPU_COUNT(&before) < 2)
        GTEST_SKIP() << "one core only: nothing to hold the test to";
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    // This thread only: the launcher's thread is the one whose cores a
    // launched encoder inherits.
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const unsigned held = EncoderCores();
    sched_setaffinity(0, sizeof before, &before);
    EXPECT_EQ(held, 1u);
}
