// The synchroniser on made-up times: sources that start early or late, stall,
// drift, jitter or are paused, and two sources mixed. No clock, no sleep.
#include "sound/sound_synchroniser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace
{
using std::chrono::duration;
using std::chrono::duration_cast;

const SoundClock::time_point kZero{std::chrono::seconds(1000)};

SoundClock::time_point At(double seconds)
{
    return kZero + duration_cast<SoundClock::duration>(duration<double>(seconds));
}

// A slow sine: what the source heard at each moment, so that where a sample
// lands in the output shows where it was put in time. Its steepest slope is
// 5 per second: 1 ms of misplacement is an error of 0.005.
double Heard(double seconds)
{
    return 0.4 * std::sin(2 * M_PI * 2 * seconds);
}

struct FakeSource
{
    double firstCapture = 0;   // when its first sample was captured
    double rate = kSoundRate;  // samples per second of the steady clock
    size_t chunkFrames = 960;
    double jitter = 0;  // stamps off by up to this either way, at random
    std::function<double(double)> late = [](double) { return 0.0; };  // and by this, at a capture time
    std::function<bool(double)> delivers = [](double) { return true; };  // at a capture time
    std::function<double(double)> value = Heard;

    long long chunkNumber = 0;  // the next chunk to hand over
    std::mt19937 random{20};

    // The chunks captured before `until` not handed over yet, as they would
    // come.
    void Feed(SoundSynchroniser& sync, int index, double until)
    {
        std::vector<float> chunk(chunkFrames * kSoundChannels);
        for (;; ++chunkNumber)
        {
            const double first = firstCapture + chunkNumber * chunkFrames / rate;
            if (first >= until)
                break;
            if (!delivers(first))
                continue;
            for (size_t i = 0; i < chunkFrames; ++i)
            {
                const float v = static_cast<float>(value(first + i / rate));
                chunk[i * 2] = chunk[i * 2 + 1] = v;
            }
            const double wobble = std::uniform_real_distribution<double>(-jitter, jitter)(random);
            sync.Add(index, chunk.data(), chunkFrames, At(first + wobble + late(first)));
        }
    }
};

double Sample(const std::vector<int16_t>& out, double seconds)
{
    return out[static_cast<size_t>(std::llround(seconds * kSoundRate)) * 2] / 32767.0;
}
}

TEST(SoundSynchroniser, PlacesEachSampleAtTheTimeItWasCaptured)
{
    struct Case
    {
        const char* name;
        FakeSource source;
        double silentUntil;  // the output is silence before this
        double checkFrom;    // and matches what was heard from here on
    };
    FakeSource early;
    early.firstCapture = -0.150;
    FakeSource late;
    late.firstCapture = 0.055;
    FakeSource stalled;
    stalled.delivers = [](double t) { return t < 0.5 || t >= 1.2; };
    FakeSource jittery;
    jittery.jitter = 0.004;
    FakeSource bursty;  // long chunks, as a monitor with a long buffer delivers
    bursty.chunkFrames = 9600;
    bursty.firstCapture = -0.1;
    const Case cases[] = {
        {"samples from before time zero are dropped", early, 0, 0},
        {"a late start is silence until its first sample", late, 0.055, 0.055},
        {"a stall is silence, and the sound after it in its place", stalled, 0, 1.2},
        {"stamps that jitter by 4 ms", jittery, 0, 1.5},
        {"chunks of 200 ms", bursty, 0, 0},
    };
    for (Case c : cases)
    {
        SCOPED_TRACE(c.name);
        SoundSynchroniser sync(1, kZero);
        std::vector<int16_t> out;
        // Fed and read in steps of 100 ms, as the recording does.
        for (double t = 0.1; t <= 2.0001; t += 0.1)
        {
            c.source.Feed(sync, 0, t);
            sync.Produce(At(t - 0.1), out);
        }
        ASSERT_EQ(out.size(), static_cast<size_t>(1.9 * kSoundRate) * 2);
        for (double t = 0; t < c.silentUntil - 0.001; t += 0.001)
            ASSERT_EQ(Sample(out, t), 0) << "at " << t;
        // Within 2 ms; within the jitter for stamps that jitter.
        const double tolerance = std::max(0.01, 5 * c.source.jitter * 1.25);
        for (double t = c.checkFrom + 0.001; t < 1.89; t += 0.001)
        {
            if (c.source.delivers(t))
            {
                ASSERT_NEAR(Sample(out, t), Heard(t), tolerance) << "at " << t;
            }
        }
        if (c.source.jitter > 0)
        {
            EXPECT_EQ(sync.Moves(0), 0);
        }
    }
    // The stall itself is silence.
    SoundSynchroniser sync(1, kZero);
    std::vector<int16_t> out;
    stalled.chunkNumber = 0;
    stalled.Feed(sync, 0, 0.6);
    sync.Produce(At(0.9), out);
    EXPECT_EQ(Sample(out, 0.7), 0);
    EXPECT_EQ(Sample(out, 0.85), 0);
}

TEST(SoundSynchroniser, FollowsASoundCardThatRunsFastOrSlowWithoutJumps)
{
    for (double ppm : {1000.0, -1000.0, 2000.0})
    {
        SCOPED_TRACE(ppm);
        FakeSource drifting;
        drifting.rate = kSoundRate * (1 + ppm / 1e6);
        SoundSynchroniser sync(1, kZero);
        std::vector<int16_t> out;
        const double minutes = 2;
        for (double t = 0.1; t <= minutes * 60; t += 0.1)
        {
            drifting.Feed(sync, 0, t);
            sync.Produce(At(t - 0.1), out);
        }
        EXPECT_EQ(sync.Moves(0), 0) << "a block was dropped or padded";
        EXPECT_LE(std::fabs(sync.Speed(0) - 1), kSoundMaxStretch);
        // Still in place at the end, within 3 ms.
        for (double t = minutes * 60 - 1; t < minutes * 60 - 0.2; t += 0.01)
            ASSERT_NEAR(Sample(out, t), Heard(t), 0.015) << "at " << t;
    }
}

TEST(SoundSynchroniser, LeavesATimeOutAndCarriesOnWithWhatCameAfter)
{
    FakeSource source;
    source.firstCapture = -0.05;
    SoundSynchroniser sync(1, kZero);
    sync.LeaveOut(At(0.5), At(1.3));
    std::vector<int16_t> out;
    for (double t = 0.1; t <= 2.0001; t += 0.1)
    {
        source.Feed(sync, 0, t);
        sync.Produce(At(t - 0.1), out);
    }
    // 1.9 s of time line, 0.8 s of it left out.
    EXPECT_EQ(out.size(), static_cast<size_t>(1.1 * kSoundRate) * 2);
    for (double t = 0.001; t < 0.499; t += 0.001)
        ASSERT_NEAR(Sample(out, t), Heard(t), 0.01) << "at " << t;
    for (double t = 0.501; t < 1.09; t += 0.001)
        ASSERT_NEAR(Sample(out, t), Heard(t + 0.8), 0.01) << "at " << t;
    EXPECT_EQ(sync.NextTime(), At(1.9));
}

// A pause is known only when it begins, its end only when it ends: the
// sound of the paused stretch is used up as it comes (never queued, never
// placed elsewhere), the output carries on from the resume with what came
// after, and a pause never resumed (a stop while paused) ends the output at
// its start.
TEST(SoundSynchroniser, PausesLeaveTheirStretchOutOnceTheirEndIsKnown)
{
    struct Pause
    {
        double from, to;  // to < 0: never resumed
    };
    const struct
    {
        const char* name;
        std::vector<Pause> pauses;
        double produced;  // seconds of output at the end
    } cases[] = {
        {"one pause", {{0.5, 1.3}}, 1.1},
        {"a pause off the blocks and samples", {{0.5031, 1.71717}}, 1.08593},
        {"two pauses", {{0.4, 0.7}, {1.0, 1.5}}, 1.3},
        {"a pause never resumed", {{0.6, -1}}, 0.6},
        {"a pause that lasts a minute", {{0.5, 60.5}}, 1.1},
    };
    for (const auto& c : cases)
    {
        FakeSource source;
        source.firstCapture = -0.05;
        SoundSynchroniser sync(1, kZero);
        std::vector<int16_t> out;
        const double last = c.pauses.back().to < 0 ? 2.0 : c.pauses.back().to + 0.7;
        // Told as the program tells it: each pause at its start, each resume
        // at its end, while the output lags 0.1 s behind the sources.
        size_t told = 0;  // pause and resume calls made, in order
        for (double t = 0.1; t <= last + 0.0001; t += 0.1)
        {
            for (; told < 2 * c.pauses.size(); ++told)
            {
                const Pause& pause = c.pauses[told / 2];
                const double when = told % 2 ? pause.to : pause.from;
                if (when < 0 || when > t + 1e-9)
                    break;
                if (told % 2)
                    sync.Resume(At(when));
                else
                    sync.Pause(At(when));
            }
            source.Feed(sync, 0, t);
            sync.Produce(At(t - 0.1), out);
        }
        EXPECT_NEAR(out.size() / 2.0 / kSoundRate, c.produced, 2.0 / kSoundRate) << c.name;
        EXPECT_EQ(sync.Moves(0), 0) << c.name << ": the source was moved, not used up";
        // Each output moment holds what was heard at its place on the time
        // line with the paused stretches taken out.
        const auto heardAt = [&](double output) {
            double line = output;
            for (const Pause& pause : c.pauses)
            {
                if (line > pause.from && pause.to >= 0)
                    line += pause.to - pause.from;
            }
            return line;
        };
        for (double t = 0.001; t < c.produced - 0.002; t += 0.001)
        {
            const double line = heardAt(t);
            const bool nearBoundary = std::any_of(c.pauses.begin(), c.pauses.end(), [&](const Pause& p) {
                return std::fabs(line - p.to) < 0.002 || std::fabs(line - p.from) < 0.002;
            });
            if (!nearBoundary)
            {
                ASSERT_NEAR(Sample(out, t), Heard(line), 0.01) << c.name << " at " << t;
            }
        }
    }
}

TEST(SoundSynchroniser, MixesTwoSourcesWithoutClipping)
{
    struct Case
    {
        double a, b, expected;
    };
    const Case cases[] = {{0.3, 0.2, 0.5}, {-0.3, -0.2, -0.5}, {0.5, 0, 0.5}};
    for (const Case& c : cases)
    {
        SoundSynchroniser sync(2, kZero);
        FakeSource a, b;
        a.value = [&](double) { return c.a; };
        b.value = [&](double) { return c.b; };
        b.firstCapture = 0.01;  // the second source starts later, in its own place
        a.Feed(sync, 0, 0.5);
        b.Feed(sync, 1, 0.5);
        std::vector<int16_t> out;
        sync.Produce(At(0.4), out);
        EXPECT_NEAR(Sample(out, 0.005), c.a, 1e-4);
        EXPECT_NEAR(Sample(out, 0.2), c.expected, 1e-4);
    }
    // Loud sources together bend towards full scale and never wrap round.
    float previous = 0;
    for (float sum = 0; sum <= 4; sum += 0.01f)
    {
        const float limited = LimitMix(sum);
        ASSERT_LE(limited, 1.0f);
        ASSERT_GE(limited, previous);
        ASSERT_NEAR(LimitMix(-sum), -limited, 1e-6);
        previous = limited;
    }
    EXPECT_EQ(LimitMix(0.6f), 0.6f);
}

TEST(SoundSynchroniser, HoldsTheSpeedOfTheSourcesClockHoweverItsStampsJitter)
{
    // The server's timing of a stream wanders by milliseconds from chunk to
    // chunk, by tens of them on a busy machine; the source's clock does not.
    // Chasing each stamp would swing the pitch by tenths of a percent, which
    // a held tone lets hear: the speed must stay within 0.05 % of the
    // clock's true rate, and the samples in their place.
    struct Case
    {
        const char* name;
        double ppm;           // the source's clock against the steady clock
        double jitter;        // the stamps off by up to this either way
        size_t chunkFrames;
        double stallFrom = 0;  // no delivery from here
        double stallTo = 0;    // to here
        double lossEvery = 0;  // a chunk lost this often, as on a busy machine
        double lateAt = 0;     // from here, 60 ms of chunks stamped 30 ms late
    };
    const Case cases[] = {
        {"an exact clock, stamps off by 2 ms", 0, 0.002, 480},
        {"an exact clock, stamps off by 20 ms", 0, 0.020, 960},
        {"0.1 % fast, stamps off by 20 ms", 1000, 0.020, 960},
        {"0.1 % slow, stamps off by 20 ms, 10 ms chunks", -1000, 0.020, 480},
        {"0.1 % fast, stamps off by 20 ms, a stall of 0.8 s", 1000, 0.020, 960, 20, 20.8},
        {"an exact clock, stamps off by 20 ms, a stall of 0.15 s", 0, 0.020, 960, 20, 20.15},
        {"0.1 % fast, stamps off by 2 ms, 10 ms lost every 2 s", 1000, 0.002, 480, 0, 0, 2},
        {"an exact clock, stamps off by 2 ms, a few 30 ms late at once", 0, 0.002, 480, 0, 0, 0, 30},
    };
    constexpr double kSeconds = 60;
    // The drift is learnt from the stamps: from stamps off by tens of
    // milliseconds it takes seconds, and the speed is checked from here on.
    constexpr double kSettled = 15;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeSource source;
        source.rate = kSoundRate * (1 + c.ppm / 1e6);
        source.jitter = c.jitter;
        source.chunkFrames = c.chunkFrames;
        const double chunkSeconds = static_cast<double>(c.chunkFrames) / source.rate;
        source.delivers = [&](double t) {
            const bool lost = c.lossEvery > 0 && std::fmod(t, c.lossEvery) >= c.lossEvery - chunkSeconds;
            return !lost && (t < c.stallFrom || t >= c.stallTo);
        };
        if (c.lateAt > 0)
            source.late = [&](double t) { return t >= c.lateAt && t < c.lateAt + 0.06 ? 0.03 : 0.0; };
        SoundSynchroniser sync(1, kZero);
        std::vector<int16_t> out;
        double widest = 0;
        // Made a quarter of a second behind the sources, as the recording
        // does.
        for (double t = 0.01; t <= kSeconds; t += 0.01)
        {
            source.Feed(sync, 0, t);
            sync.Produce(At(t - 0.25), out);
            if (t > kSettled)
                widest = std::max(widest, std::fabs(sync.Speed(0) - source.rate / kSoundRate));
        }
        EXPECT_LT(widest, 0.0005);
        // Never moved at once but for a stall the output went past: what
        // was lost is silence in its place.
        EXPECT_LE(sync.Moves(0), c.stallTo > 0 ? 1 : 0);
        // In place all along within the jitter (the line takes seconds to
        // learn where the count sits), at the end within 2 ms; the stall
        // silent. The sine's slope is at most 5 per second.
        double worst = 0;
        double worstAtEnd = 0;
        for (double t = 0.5; t < kSeconds - 0.3; t += 0.01)
        {
            // A chunk reaches past the moment it starts at: near the start
            // or end of a stretch not delivered, either may be heard.
            // Stamps that come late for a moment may move the sound of that
            // moment; only the sound after it has to be in place.
            if (c.lateAt > 0 && t > c.lateAt - 0.05 && t < c.lateAt + 0.15)
                continue;
            const bool here = source.delivers(t);
            if (source.delivers(t - chunkSeconds - 0.003) != here ||
                source.delivers(t - chunkSeconds / 2) != here || source.delivers(t + 0.003) != here)
                continue;
            if (!source.delivers(t))
            {
                ASSERT_EQ(Sample(out, t), 0) << "at " << t;
                continue;
            }
            const double misplaced = std::fabs(Sample(out, t) - Heard(t)) / 5;
            worst = std::max(worst, misplaced);
            if (t > kSeconds - 10)
                worstAtEnd = std::max(worstAtEnd, misplaced);
        }
        EXPECT_LT(worst, c.jitter + 0.001);
        EXPECT_LT(worstAtEnd, 0.002);
    }
}

// Frames given up leave a stretch of the time line out, told only once the
// frames flow again; meanwhile the output is made no further than the
// frames have reached, and the sources' samples wait. Each output moment
// then holds what was heard at its place on the time line with the
// stretches left out, whether the stretch is a single frame at 60 fps
// (shorter than the distance that moves a source at once), comes after
// another or after a pause; and no source is counted as moved.
TEST(SoundSynchroniser, StretchesOfFramesGivenUpAreLeftOutWhereverTheyCome)
{
    struct Cut
    {
        char what;     // 'g' frames given up, 'p' a pause
        double from;   // where it starts on the time line
        double told;   // when the end is known (given up: told with its end)
        double to;     // its end
    };
    const struct
    {
        const char* name;
        std::vector<Cut> cuts;
        double last;  // fed up to here
    } cases[] = {
        {"a stall whose last two seconds are kept", {{'g', 0.6, 3.0, 1.0}}, 4.0},
        {"a single frame at 60 fps", {{'g', 0.6, 0.62, 0.6 + 1.0 / 60}}, 2.0},
        {"two stalls", {{'g', 0.5, 2.8, 0.8}, {'g', 3.2, 5.5, 3.5}}, 6.5},
        {"a stall after a pause", {{'p', 0.4, 1.4, 1.4}, {'g', 2.0, 4.5, 2.5}}, 5.5},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeSource source;
        source.firstCapture = -0.05;
        SoundSynchroniser sync(1, kZero);
        std::vector<int16_t> out;
        std::vector<bool> started(c.cuts.size(), false), told(c.cuts.size(), false);
        for (double t = 0.01; t <= c.last + 1e-9; t += 0.01)
        {
            // How far the frames have reached: a stall holds it where it
            // began until the stretch is told; a pause does not.
            double reached = t;
            for (size_t i = 0; i < c.cuts.size(); ++i)
            {
                const Cut& cut = c.cuts[i];
                if (cut.what == 'p' && !started[i] && t >= cut.from - 1e-9)
                {
                    started[i] = true;
                    sync.Pause(At(cut.from));
                }
                if (!told[i] && t >= cut.told - 1e-9)
                {
                    told[i] = true;
                    if (cut.what == 'p')
                        sync.Resume(At(cut.to));
                    else
                        sync.LeaveOut(At(cut.from), At(cut.to));
                }
                if (cut.what == 'g' && !told[i] && t >= cut.from)
                    reached = std::min(reached, cut.from);
            }
            source.Feed(sync, 0, t);
            sync.Produce(At(std::min(t - 0.1, reached)), out);
        }
        double left = 0;
        for (const Cut& cut : c.cuts)
            left += cut.to - cut.from;
        const double produced = c.last - 0.1 - left;
        EXPECT_NEAR(out.size() / 2.0 / kSoundRate, produced, 2.0 / kSoundRate);
        EXPECT_EQ(sync.Moves(0), 0);
        const auto lineAt = [&](double output) {
            double line = output;
            for (const Cut& cut : c.cuts)
            {
                if (line > cut.from)
                    line += cut.to - cut.from;
            }
            return line;
        };
        for (double t = 0.001; t < produced - 0.002; t += 0.001)
        {
            const double line = lineAt(t);
            const bool nearBoundary = std::any_of(c.cuts.begin(), c.cuts.end(), [&](const Cut& cut) {
                return std::fabs(line - cut.to) < 0.002 || std::fabs(line - cut.from) < 0.002;
            });
            if (!nearBoundary)
            {
                ASSERT_NEAR(Sample(out, t), Heard(line), 0.01) << "at " << t;
            }
        }
    }
}

// Samples that wait longer than the bound (the output held back while the
// encoder takes nothing) go from the oldest, and silence takes their place:
// the samples kept stay where they belong.
TEST(SoundSynchroniser, SamplesThatWaitBeyondTheBoundBecomeSilenceInTheirPlace)
{
    FakeSource source;
    source.firstCapture = -0.05;
    SoundSynchroniser sync(1, kZero);
    std::vector<int16_t> out;
    for (double t = 0.1; t <= 0.5001; t += 0.1)
    {
        source.Feed(sync, 0, t);
        sync.Produce(At(t - 0.1), out);
    }
    // Three seconds with nothing made; one second may wait.
    source.Feed(sync, 0, 3.4);
    const size_t dropped = sync.LimitWaiting(kSoundRate);
    EXPECT_NEAR(static_cast<double>(dropped) / kSoundRate, 3.4 - 0.4 - 1.0, 0.03);
    for (double t = 3.5; t <= 4.0001; t += 0.1)
    {
        source.Feed(sync, 0, t);
        sync.Produce(At(t - 0.1), out);
    }
    ASSERT_EQ(out.size(), static_cast<size_t>(3.9 * kSoundRate) * 2);
    for (double t = 0.001; t < 0.399; t += 0.001)
        ASSERT_NEAR(Sample(out, t), Heard(t), 0.01) << "at " << t;
    for (double t = 0.41; t < 2.39; t += 0.001)
        ASSERT_EQ(Sample(out, t), 0) << "at " << t;
    for (double t = 2.43; t < 3.89; t += 0.001)
        ASSERT_NEAR(Sample(out, t), Heard(t), 0.01) << "at " << t;
}
