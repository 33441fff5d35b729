// Frame pacing: one frame a tick on time, lateness made up within bounds,
// the clock's duration kept whatever the timer does, and the frames a stop
// still owes.
#include "stream/frame_pacer.h"

#include <gtest/gtest.h>

#include <random>

using namespace std::chrono_literals;

TEST(FramePacer, OnTimeTicksSendOneFrameEach)
{
    FramePacer pacer;
    const auto t0 = FramePacer::Clock::now();
    for (int tick = 0; tick < 100; ++tick)
    {
        const int due = pacer.FramesDue(t0 + tick * 50ms + 1ms);
        EXPECT_EQ(due, 1) << tick;
        pacer.Sent(due);
    }
    EXPECT_EQ(pacer.FramesSent(), 100);
}

TEST(FramePacer, LateAndSkippedTicksAreMadeUpWithinBounds)
{
    struct Case
    {
        const char* name;
        std::vector<int> tickTimesMs;  // after the start
        std::vector<int> due;
    };
    const Case cases[] = {
        {"early tick", {0, 30, 50}, {1, 0, 1}},
        {"one late tick", {0, 50, 170, 200}, {1, 1, 2, 1}},
        {"skipped ticks", {0, 50, 250, 300}, {1, 1, 4, 1}},
        // More than four frames behind: caught up over several ticks.
        {"stall of half a second", {0, 500, 550, 600, 650}, {1, 4, 4, 4, 1}},
        // A stall beyond two seconds is given up instead of sent as a burst.
        {"long stall", {0, 10000, 10050, 10100}, {1, 4, 4, 4}},
    };
    for (const Case& c : cases)
    {
        FramePacer pacer;
        const auto t0 = FramePacer::Clock::now();
        std::vector<int> due;
        for (int ms : c.tickTimesMs)
        {
            due.push_back(pacer.FramesDue(t0 + std::chrono::milliseconds(ms)));
            pacer.Sent(due.back());
        }
        EXPECT_EQ(due, c.due) << c.name;
    }
}

TEST(FramePacer, DriftingTimerStillYieldsTheClocksDuration)
{
    // A timer that comes a little late every time, with a few long hiccups:
    // the frames sent still match the time that passed.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> jitter(50, 58);
    FramePacer pacer;
    const auto t0 = FramePacer::Clock::now();
    auto now = t0;
    while (now - t0 < 60s)
    {
        pacer.Sent(pacer.FramesDue(now));
        now += std::chrono::milliseconds(jitter(random));
        if (random() % 200 == 0)
            now += 400ms;
    }
    const double seconds = std::chrono::duration<double>(now - t0).count();
    EXPECT_NEAR(pacer.FramesSent() / 20.0, seconds, 0.2);
    EXPECT_EQ(pacer.FramesGivenUp(), 0);
}

TEST(FramePacer, TheNextTickIsAimedAtTheNextFramesDueTime)
{
    const struct
    {
        const char* name;
        std::vector<int> tickTimesMs;  // after the start; the last one asks
        double askedAtMs;
        int expected;
    } cases[] = {
        {"a tick on time", {0, 50}, 50.0, 50},
        {"a tick 3 ms late", {0, 53}, 53.0, 47},
        {"a tick 0.4 ms late: rounded up, never early", {0, 50}, 50.4, 50},
        {"half a millisecond before the next frame", {0, 50}, 99.5, 1},
        {"an early tick", {0, 30}, 30.0, 20},
        {"past the next frame already", {0, 50}, 120.0, 1},
    };
    for (const auto& c : cases)
    {
        FramePacer pacer;
        const auto t0 = FramePacer::Clock::now();
        for (int ms : c.tickTimesMs)
            pacer.Sent(pacer.FramesDue(t0 + std::chrono::milliseconds(ms)));
        const auto asked = t0 + std::chrono::microseconds(static_cast<long>(c.askedAtMs * 1000));
        EXPECT_EQ(pacer.MillisecondsToNextFrame(asked), c.expected) << c.name;
    }
    EXPECT_EQ(FramePacer().MillisecondsToNextFrame(FramePacer::Clock::now()), 50);
}

TEST(FramePacer, AStopOwesEveryFrameUpToItsMomentWithinTheBacklog)
{
    const struct
    {
        const char* name;
        int stopAtMs;  // after a first frame sent at 0
        int owed;
        long givenUp;
    } cases[] = {
        {"on time", 10, 0, 0},
        {"one frame due", 60, 1, 0},
        {"behind by a second and a half", 1510, 30, 0},
        {"behind by five seconds: the backlog of two", 5010, 40, 60},
    };
    for (const auto& c : cases)
    {
        FramePacer pacer;
        const auto t0 = FramePacer::Clock::now();
        pacer.Sent(pacer.FramesDue(t0));
        const auto at = t0 + std::chrono::milliseconds(c.stopAtMs);
        EXPECT_EQ(pacer.FramesOwed(at), c.owed) << c.name;
        EXPECT_EQ(pacer.FramesGivenUp(), c.givenUp) << c.name;
        EXPECT_LE(pacer.FramesDue(at), 4) << c.name;
    }
}

// At 60 frames per second the grab timer can only be asked for whole
// milliseconds (16 or 17 for a period of 16.7), and a busy machine delivers
// its ticks later still. The pacer of a recording at that rate still keeps
// every frame the clock asks for, and gives up no more of a long stall than
// the default rate does: two seconds.
TEST(FramePacer, SixtyFramesPerSecondFromAMillisecondTimerKeepEveryFrame)
{
    struct Case
    {
        const char* name;
        int lateEvery;  // one tick in this many comes late by lateMs; 0: none
        int lateMs;
    };
    const Case cases[] = {
        {"on time", 0, 0},
        {"a tick in ten 20 ms late", 10, 20},
        {"a tick in fifty 200 ms late", 50, 200},
        {"a tick in three hundred a second and a half late", 300, 1500},
    };
    for (const Case& c : cases)
    {
        FramePacer pacer = PacerAt(60);
        const auto t0 = FramePacer::Clock::now();
        auto now = t0;
        std::mt19937 random(11);
        std::uniform_int_distribution<int> overshootUs(0, 3000);  // the loop's own delay
        for (int tick = 0; now - t0 < 30s; ++tick)
        {
            const int due = pacer.FramesDue(now);
            EXPECT_LE(due, 4) << c.name;
            pacer.Sent(due);
            // The timer as the session sets it: at the next frame's due time
            // in whole milliseconds.
            now += std::chrono::milliseconds(pacer.MillisecondsToNextFrame(now)) +
                   std::chrono::microseconds(overshootUs(random));
            // The last second is on time, so that nothing is left owed.
            if (c.lateEvery && tick % c.lateEvery == c.lateEvery - 1 && now - t0 < 29s)
                now += std::chrono::milliseconds(c.lateMs);
        }
        const long clockFrames = static_cast<long>((now - t0) / FramePeriod(60)) + 1;
        EXPECT_EQ(pacer.FramesGivenUp(), 0) << c.name;
        // Every frame due by the last tick went out, and at most the few
        // owed since it are left.
        EXPECT_EQ(pacer.FramesSent(), pacer.FramesExpected()) << c.name;
        EXPECT_GE(pacer.FramesSent(), clockFrames - 4) << c.name;
        EXPECT_NEAR(pacer.FramesSent() / 60.0, std::chrono::duration<double>(now - t0).count(),
                    0.1)
            << c.name;
    }

    // A stall of three seconds: what lies beyond two is given up, at 60 as at
    // 20 frames per second.
    for (int rate : {20, 60})
    {
        FramePacer pacer = PacerAt(rate);
        const auto t0 = FramePacer::Clock::now();
        pacer.Sent(pacer.FramesDue(t0));
        EXPECT_EQ(pacer.FramesOwed(t0 + 3s), 2 * rate) << rate;
        EXPECT_EQ(pacer.FramesGivenUp(), rate) << rate;
    }
}

// A pause stops the clock: no frame falls due while it lasts, none is owed
// for it afterwards, the frame after a resume follows the one before, and a
// stop while paused owes only what was due when the pause began. Nothing of
// it is ever counted as given up.
TEST(FramePacer, APausedStretchIsLeftOutOfTheTimeLine)
{
    struct Step
    {
        char what;     // 't' a tick, 'p' pause, 'r' resume, 's' a stop
        int ms;        // after the start
        int expected;  // frames due at a tick, owed at a stop
    };
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        int pausedMs;     // left out of the time line at the last step
        int nextFrameMs;  // from the last step to the next frame's due time
    } cases[] = {
        {"ticks during a pause send nothing, and none is owed after it",
         {{'t', 0, 1}, {'t', 50, 1}, {'p', 60, 0}, {'t', 100, 0}, {'t', 2000, 0}, {'r', 2060, 0},
          {'t', 2060, 0}, {'t', 2100, 1}, {'t', 2150, 1}},
         2000, 50},
        {"a frame due before the pause is still owed by a stop while paused",
         {{'t', 0, 1}, {'p', 70, 0}, {'s', 3000, 1}},
         2930, 50},
        {"a stop during a long pause owes no backlog",
         {{'t', 0, 1}, {'t', 50, 1}, {'t', 100, 1}, {'p', 120, 0}, {'s', 5000, 0}},
         4880, 50},
        {"two pauses add up",
         {{'t', 0, 1}, {'p', 30, 0}, {'r', 1030, 0}, {'t', 1050, 1}, {'t', 1080, 0},
          {'p', 1090, 0}, {'r', 1590, 0}, {'t', 1630, 1}},
         1500, 20},
        {"a pause before the first tick still owes frame 0, due at its start",
         {{'p', 0, 0}, {'t', 200, 1}, {'r', 500, 0}, {'t', 500, 0}, {'t', 550, 1}},
         500, 50},
        {"pausing twice or resuming while running changes nothing",
         {{'t', 0, 1}, {'r', 20, 0}, {'p', 40, 0}, {'p', 240, 0}, {'r', 440, 0}, {'t', 490, 1}},
         400, 10},
    };
    for (const auto& c : cases)
    {
        FramePacer pacer(50ms);
        const auto t0 = FramePacer::Clock::now();
        FramePacer::Clock::time_point at = t0;
        std::vector<int> got, expected;
        for (const Step& step : c.steps)
        {
            at = t0 + std::chrono::milliseconds(step.ms);
            if (step.what == 'p')
                pacer.Pause(at);
            else if (step.what == 'r')
                pacer.Resume(at);
            else if (step.what == 's')
                got.push_back(pacer.FramesOwed(at));
            else
            {
                got.push_back(pacer.FramesDue(at));
                pacer.Sent(got.back());
            }
            if (step.what == 't' || step.what == 's')
                expected.push_back(step.expected);
        }
        EXPECT_EQ(got, expected) << c.name;
        EXPECT_EQ(pacer.FramesGivenUp(), 0) << c.name;
        EXPECT_EQ(pacer.PausedFor(at), std::chrono::milliseconds(c.pausedMs)) << c.name;
        if (!pacer.IsPaused())
        {
            EXPECT_EQ(pacer.MillisecondsToNextFrame(at), c.nextFrameMs) << c.name;
        }
    }
}

// Frames given up leave a stretch out of the stream's time line: the oldest
// frames owed go, and the frames kept stand for the latest two seconds. Each
// run is reported as the stretch of the clock those frames stood for, so
// that the sound can leave out the same; and the frames sent are placed on
// the clock with the stretches and pauses between them.
TEST(FramePacer, FramesGivenUpAreReportedAsTheStretchTheyStoodFor)
{
    struct Step
    {
        char what;  // 't' a tick sends what is due, 'p' pause (sends what is owed), 'r' resume, 's' a stop
        int ms;     // after the start
    };
    struct Stretch
    {
        int fromMs, toMs;
        bool operator==(const Stretch& o) const { return fromMs == o.fromMs && toMs == o.toMs; }
    };
    const struct
    {
        const char* name;
        std::vector<Step> steps;
        std::vector<Stretch> givenUp;
        int endOfSentMs;  // where the frames sent end on the clock
    } cases[] = {
        {"a late tick within the backlog gives up nothing", {{'t', 0}, {'t', 1500}}, {}, 250},
        {"a stall of five seconds", {{'t', 0}, {'t', 5010}}, {{50, 3050}}, 3250},
        {"two stalls", {{'t', 0}, {'t', 3000}, {'t', 6000}}, {{50, 1050}, {1250, 4050}}, 4250},
        {"a stall after a pause", {{'t', 0}, {'p', 60}, {'r', 1060}, {'t', 6000}},
         {{1100, 4050}}, 4250},
        {"a stop after a stall", {{'t', 0}, {'s', 5010}}, {{50, 3050}}, 50},
    };
    for (const auto& c : cases)
    {
        FramePacer pacer(50ms, 4, 40);
        const auto t0 = FramePacer::Clock::now();
        std::vector<Stretch> got;
        long givenUp = 0;
        for (const Step& step : c.steps)
        {
            const auto at = t0 + std::chrono::milliseconds(step.ms);
            if (step.what == 't')
                pacer.Sent(pacer.FramesDue(at));
            else if (step.what == 's')
                pacer.FramesOwed(at);
            else if (step.what == 'r')
                pacer.Resume(at);
            else
            {
                const int owed = pacer.FramesOwed(at);
                pacer.Pause(at);
                pacer.Sent(owed);
            }
            for (const auto& s : pacer.TakeGivenUp())
            {
                const auto ms = [&](FramePacer::Clock::time_point t) {
                    return static_cast<int>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(t - t0).count());
                };
                got.push_back({ms(s.from), ms(s.to)});
                givenUp += (s.to - s.from) / 50ms;
            }
        }
        EXPECT_EQ(got, c.givenUp) << c.name;
        EXPECT_EQ(givenUp, pacer.FramesGivenUp()) << c.name;
        EXPECT_TRUE(pacer.TakeGivenUp().empty()) << c.name;
        EXPECT_EQ(pacer.EndOfFramesSent(pacer.FramesSent()) - t0,
                  std::chrono::milliseconds(c.endOfSentMs))
            << c.name;
    }
}
