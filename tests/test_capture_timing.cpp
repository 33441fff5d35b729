// When a record stream's samples were captured and whether its source has
// stalled, from made-up timings of the server: a steady source, a monitor
// whose sink renders seconds ahead and delivers in bursts, a card that holds
// its samples back, a source that stops. No server, no clock.
#include "sound/capture_timing.h"
#include "sound/sound_synchroniser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace
{
using std::chrono::microseconds;
using std::chrono::milliseconds;

const SoundClock::time_point kNow{std::chrono::seconds(5000)};

SoundClock::time_point At(double seconds)
{
    return kNow + std::chrono::duration_cast<SoundClock::duration>(
                      std::chrono::duration<double>(seconds));
}

double SecondsFrom(SoundClock::time_point t)
{
    return std::chrono::duration<double>(t - kNow).count();
}

StreamTiming Timing(double sourceHolds, double sinkAhead = 0)
{
    StreamTiming timing;
    timing.sourceHolds = microseconds(std::llround(sourceHolds * 1e6));
    timing.sinkAhead = microseconds(std::llround(sinkAhead * 1e6));
    return timing;
}

size_t Frames(double seconds)
{
    return static_cast<size_t>(std::llround(seconds * kSoundRate));
}
}

TEST(CaptureTiming, TheFirstSampleWaitingIsPlacedByTheServersClock)
{
    struct Case
    {
        const char* name;
        double waiting;  // seconds of samples waiting in the stream
        std::optional<StreamTiming> timing;
        double captured;  // when the first of them was captured, from now
    };
    const Case cases[] = {
        {"no timing yet: the last waiting was captured just now", 0.02, std::nullopt, -0.02},
        {"a source at 20 ms", 0.02, Timing(0), -0.02},
        {"a card that still holds 10 ms after them", 0.02, Timing(0.01), -0.03},
        {"a monitor at 20 ms", 0.02, Timing(0, 0.02), -0.02},
        {"a monitor's burst of 2 s, its sink 2 s ahead", 2.0, Timing(0, 2.0), -2.0},
        {"a burst after the reading thread was held up for 0.7 s", 0.7, Timing(0), -0.7},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(SecondsFrom(FirstCaptured(kNow, Frames(c.waiting), c.timing)), c.captured,
                    1e-6);
    }
}

TEST(CaptureTiming, ASourceHasStalledOnlyWhenTheClockMovedOnPastItsSamples)
{
    // Deliveries (when, the first sample's capture time, how much), the
    // server's timings before the first, and whether the source counts as
    // stalled at moments after.
    struct Delivery
    {
        double at, captured, seconds;
    };
    struct Check
    {
        double at;
        bool stalled;
    };
    struct Case
    {
        const char* name;
        std::vector<Delivery> deliveries;
        std::optional<StreamTiming> timingAtOpen;
        std::vector<Check> checks;
    };
    std::vector<Delivery> steady;
    for (double t = 0.05; t < 3; t += 0.02)
        steady.push_back({t, t - 0.03, 0.02});
    // A monitor whose sink renders 2 s ahead: 2 s at once, handed over as
    // the last of them is heard.
    const std::vector<Delivery> monitorBursts = {{2.0, 0.0, 2.0}, {4.0, 2.0, 2.0}, {6.0, 4.0, 2.0}};
    // A card that hands its samples over a second late, a second at a time.
    const std::vector<Delivery> cardBursts = {{1.0, 0.0, 1.0}, {2.0, 1.0, 1.0}, {3.0, 2.0, 1.0}};
    const std::vector<Delivery> stops = {{0.05, 0.03, 0.02}, {0.07, 0.05, 0.02}, {0.09, 0.07, 0.02}};
    const Case cases[] = {
        {"a source at 20 ms", steady, std::nullopt, {{1.0, false}, {2.5, false}, {3.0, false}}},
        {"a monitor that delivers 2 s at once", monitorBursts, Timing(0, 2.0),
         {{1.9, false}, {3.9, false}, {5.9, false}}},
        {"a card that holds a second back", cardBursts, Timing(1.0),
         {{1.5, false}, {2.9, false}, {3.9, false}}},
        {"a monitor whose sink rendered 1.5 s before the stream opened", {{1.6, 1.6, 0.02}},
         Timing(0, 1.5), {{1.2, false}, {2.0, false}}},
        {"a sink that resumes: 2 s rendered at once before the first samples", {{2.0, 2.0, 0.0025}},
         Timing(0, 2.0), {{1.9, false}, {2.5, false}}},
        {"a source that stops", stops, std::nullopt, {{0.5, false}, {1.0, false}, {1.2, true}}},
        {"a stream that never delivers", {}, std::nullopt, {{0.9, false}, {1.1, true}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DeliveryWatch watch(At(0));
        if (c.timingAtOpen)
            watch.Timed(At(0), *c.timingAtOpen);
        size_t next = 0;
        for (const Check& check : c.checks)
        {
            for (; next < c.deliveries.size() && c.deliveries[next].at <= check.at; ++next)
            {
                const Delivery& d = c.deliveries[next];
                watch.Delivered(At(d.captured), Frames(d.seconds));
            }
            EXPECT_EQ(watch.Stalled(At(check.at), std::chrono::seconds(1)), check.stalled)
                << "at " << check.at << " s";
        }
    }
}

// A stream that records and never delivers, while the server updates its
// timing every second and a half as it does: stalled from a second past
// what the source may hold back, and stalled it stays, so that the pane says
// so once rather than at every update.
TEST(CaptureTiming, ASourceThatNeverDeliversStaysStalledThroughTimingUpdates)
{
    for (double sinkAhead : {0.0, 0.02, 0.5})
    {
        SCOPED_TRACE(sinkAhead);
        DeliveryWatch watch(At(0));
        bool stalledOnce = false;
        for (double t = 0; t <= 12; t += 0.25)
        {
            if (std::fmod(t, 1.5) == 0)
                watch.Timed(At(t), Timing(0.01, sinkAhead));
            const bool stalled = watch.Stalled(At(t), std::chrono::seconds(1));
            if (stalledOnce)
            {
                EXPECT_TRUE(stalled) << "recovered at " << t << " s without a sample";
            }
            stalledOnce = stalledOnce || stalled;
        }
        EXPECT_TRUE(stalledOnce);
    }
}

// Two seconds handed over at once, stamped ahead of where the output is
// made: the synchroniser keeps them until their time, and every sample lands
// in its place, none dropped, none taken for a stall or a step.
TEST(CaptureTiming, ABurstOfTwoSecondsLandsWhereItBelongs)
{
    const SoundClock::time_point zero = At(0);
    SoundSynchroniser sync(1, zero);
    std::vector<int16_t> out;
    const auto heard = [](double t) { return 0.4 * std::sin(2 * M_PI * 2 * t); };
    constexpr size_t kChunk = 960;
    std::vector<float> chunk(kChunk * kSoundChannels);
    double delivered = -0.1;  // how far the samples handed over reach
    for (double t = 0.01; t <= 9; t += 0.01)
    {
        // Every 2 s, the next 2 s at once, in 20 ms chunks, each stamped
        // with when it is heard.
        if (t >= delivered - 0.05)
        {
            const double burstEnd = delivered + 2;
            for (; delivered < burstEnd - 1e-9; delivered += static_cast<double>(kChunk) / kSoundRate)
            {
                for (size_t i = 0; i < kChunk; ++i)
                {
                    const auto v = static_cast<float>(heard(delivered + static_cast<double>(i) / kSoundRate));
                    chunk[i * 2] = chunk[i * 2 + 1] = v;
                }
                sync.Add(0, chunk.data(), kChunk, At(delivered));
            }
        }
        sync.Produce(At(t - 0.25), out);
    }
    EXPECT_EQ(sync.Moves(0), 0);
    ASSERT_GE(out.size(), static_cast<size_t>(8.5 * kSoundRate) * 2);
    for (double t = 0.001; t < 8.5; t += 0.001)
    {
        const double sample = out[static_cast<size_t>(std::llround(t * kSoundRate)) * 2] / 32767.0;
        ASSERT_NEAR(sample, heard(t), 0.01) << "at " << t;
    }
}
