// The rings of the clicks shown in the video: their buttons and colours, how
// they widen and fade, and how many are kept, on made-up times.
#include "overlay/click_rings.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace
{
using Clock = ClickRings::Clock;
using std::chrono::milliseconds;

// An hour past the clock's epoch, so a moment slightly before it, as used further down, is still a
// positive time.
const Clock::time_point kStart = Clock::time_point() + std::chrono::hours(1);
}

TEST(ClickRings, OnlyTheThreeButtonsAreClicksEachWithItsOwnColour)
{
    const struct
    {
        uint32_t number;
        std::optional<MouseButton> button;
    } cases[] = {
        {1, MouseButton::Left},  {2, MouseButton::Middle}, {3, MouseButton::Right},
        {4, std::nullopt},       {5, std::nullopt},        {6, std::nullopt},
        {7, std::nullopt},       {8, std::nullopt},        {9, std::nullopt},
        {0, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ButtonFromNumber(c.number), c.button) << c.number;

    // A set drops duplicates, so it reaches three entries only if every two colours differ in at
    // least one component.
    std::set<std::tuple<int, int, int>> colours;
    for (MouseButton button : {MouseButton::Left, MouseButton::Middle, MouseButton::Right})
    {
        const RingColour c = ColourOf(button);
        colours.insert({c.red, c.green, c.blue});
    }
    EXPECT_EQ(colours.size(), 3u);

    // Right goes first and both share one press time, so the order checked below is that of the
    // calls, not of the button numbers.
    ClickRings rings;
    rings.Press(MouseButton::Right, 5, 6, kStart);
    rings.Press(MouseButton::Left, 7, 8, kStart);
    const auto shown = rings.At(kStart + milliseconds(10));
    // Stops the test here on a wrong count, since the lines below index both entries.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].colour, ColourOf(MouseButton::Right));
    EXPECT_EQ(shown[1].colour, ColourOf(MouseButton::Left));
    EXPECT_EQ(shown[0].x, 5);
    EXPECT_EQ(shown[0].y, 6);
}

TEST(ClickRings, ARingWidensAndFadesOutWithinItsLife)
{
    ClickRings rings;
    rings.Press(MouseButton::Left, 100, 200, kStart);
    EXPECT_FALSE(ClickRings().Showing(kStart));

    // Both start outside what a ring can have, so the first pass holds too: at 0 ms the opacity is
    // 1, below 2.
    double lastRadius = 0;
    double lastOpacity = 2;
    for (int ms = 0; ms < ClickRings::kLife.count(); ms += 50)
    {
        SCOPED_TRACE(ms);
        const auto shown = rings.At(kStart + milliseconds(ms));
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(rings.Showing(kStart + milliseconds(ms)));
        EXPECT_GT(shown[0].radius, lastRadius);
        EXPECT_LT(shown[0].opacity, lastOpacity);
        EXPECT_GT(shown[0].opacity, 0);
        lastRadius = shown[0].radius;
        lastOpacity = shown[0].opacity;
    }
    const auto first = rings.At(kStart);
    EXPECT_DOUBLE_EQ(first[0].radius, ClickRings::kFirstRadius);
    EXPECT_DOUBLE_EQ(first[0].opacity, 1.0);
    // Halfway through its life the opacity is half gone, but the radius is already past its
    // midpoint: the ring widens faster at first.
    const auto half = rings.At(kStart + ClickRings::kLife / 2);
    EXPECT_NEAR(half[0].opacity, 0.5, 1e-9);
    EXPECT_GT(half[0].radius, (ClickRings::kFirstRadius + ClickRings::kLastRadius) / 2);

    // Within about a second it is gone, and stays gone.
    EXPECT_LE(ClickRings::kLife, milliseconds(1000));
    // The end is exclusive: at exactly kLife the ring is already gone, which is why the loop above
    // stops short of it.
    for (const auto after : {ClickRings::kLife, milliseconds(1500), milliseconds(60000)})
    {
        EXPECT_TRUE(rings.At(kStart + after).empty());
        EXPECT_FALSE(rings.Showing(kStart + after));
    }

    // Heard a moment after the frame's time was taken: shown as just pressed.
    const auto early = rings.At(kStart - milliseconds(3));
    ASSERT_EQ(early.size(), 1u);
    EXPECT_DOUBLE_EQ(early[0].opacity, 1.0);
}

TEST(ClickRings, ABurstOfClicksKeepsTheNewestAndFadedOnesAreForgotten)
{
    ClickRings rings;
    // Each x is the number of its press, so the ends of the list tell which were dropped: with a
    // cap of 8, x would run from 32 to 39.
    for (int n = 0; n < 40; ++n)
        rings.Press(MouseButton::Left, n, 0, kStart + milliseconds(n));
    const auto shown = rings.At(kStart + milliseconds(40));
    ASSERT_EQ(shown.size(), ClickRings::kMostRings);
    EXPECT_EQ(shown.front().x, 40 - static_cast<int>(ClickRings::kMostRings));
    EXPECT_EQ(shown.back().x, 39);

    rings.Press(MouseButton::Middle, 500, 500, kStart + milliseconds(800));
    // The last left press, at 39 ms, has run out by this time; the middle one, at 800 ms, has not.
    // The query below is for 900 ms, so with a life of 1000 ms the left rings would still show
    // there had they not been forgotten.
    rings.Forget(kStart + milliseconds(100) + ClickRings::kLife);
    const auto left = rings.At(kStart + milliseconds(900));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].x, 500);
}
