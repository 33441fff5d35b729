// The whole screen and the monitors as one-step regions, and the region kept
// on the screen when its size changes: tables of layouts as XRandR gives them.
#include "settings/screen_areas.h"
#include "print_pixel_rect.h"

#include <gtest/gtest.h>

namespace
{
// The parts of a ScreenArea that the tables compare. The sizeLabel is not among them and has
// checks of its own further down.
struct Offered
{
    std::string label;
    char key;
    PixelRect rect;
};

std::vector<Offered> Offer(const ScreenLayout& layout)
{
    std::vector<Offered> offered;
    // The order is kept, since an area's position in the list is also its number for the key and
    // rectangle lookups. An area without a key has 0 here.
    for (const ScreenArea& area : ScreenAreas(layout))
        offered.push_back(Offered{area.label.utf8_string(), static_cast<char>(area.key), area.rect});
    return offered;
}

void ExpectOffered(const std::vector<Offered>& got, const std::vector<Offered>& expected)
{
    // A fatal check leaves this helper but not the test that called it; it keeps the loop from
    // indexing past the shorter list.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t n = 0; n < got.size(); ++n)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(got[n].label, expected[n].label);
        EXPECT_EQ(got[n].key, expected[n].key);
        EXPECT_EQ(got[n].rect, expected[n].rect) << got[n].rect;
    }
}

const wxSize kHd(1920, 1080);
}

// The whole screen comes first, then the monitors by left edge and, where those are equal, by top
// edge. One equal to the whole screen or to an earlier monitor is dropped before numbering, so C
// is monitor 2. Clipping leaves "half" 1920 - 1600 = 320 wide; "off" and "above" merely touch the
// screen's edge and vanish. The capture width stops at 16384. An empty layout offers nothing.
TEST(ScreenAreas, TheWholeScreenThenEachMonitorLeftToRight)
{
    const struct
    {
        const char* name;
        ScreenLayout layout;
        std::vector<Offered> expected;
    } cases[] = {
        {"not an X11 desktop", {}, {}},
        {"a server without monitors", {kHd, {}}, {{"Whole screen: 1920x1080", 'S', {0, 0, 1920, 1080}}}},
        {"one monitor is the whole screen", {kHd, {{"HDMI-1", {0, 0, 1920, 1080}}}},
         {{"Whole screen: 1920x1080", 'S', {0, 0, 1920, 1080}}}},
        {"two side by side, listed right first",
         {{3200, 1080}, {{"DP-2", {1920, 0, 1280, 1024}}, {"DP-1", {0, 0, 1920, 1080}}}},
         {{"Whole screen: 3200x1080", 'S', {0, 0, 3200, 1080}},
          {"Monitor 1 (DP-1): 1920x1080", '1', {0, 0, 1920, 1080}},
          {"Monitor 2 (DP-2): 1280x1024", '2', {1920, 0, 1280, 1024}}}},
        {"stacked: the top one first",
         {{1920, 2160}, {{"", {0, 1080, 1920, 1080}}, {"", {0, 0, 1920, 1080}}}},
         {{"Whole screen: 1920x2160", 'S', {0, 0, 1920, 2160}},
          {"Monitor 1: 1920x1080", '1', {0, 0, 1920, 1080}},
          {"Monitor 2: 1920x1080", '2', {0, 1080, 1920, 1080}}}},
        // A virtual screen keeps its whole-screen monitor beside those made
        // with `xrandr --setmonitor`.
        {"monitors made by hand beside the screen's own",
         {kHd, {{"Left", {0, 0, 960, 1080}}, {"Right", {960, 0, 960, 540}}, {"screen", {0, 0, 1920, 1080}}}},
         {{"Whole screen: 1920x1080", 'S', {0, 0, 1920, 1080}},
          {"Monitor 1 (Left): 960x1080", '1', {0, 0, 960, 1080}},
          {"Monitor 2 (Right): 960x540", '2', {960, 0, 960, 540}}}},
        {"mirrored outputs are one monitor",
         {{2560, 1080}, {{"A", {0, 0, 1280, 1024}}, {"B", {0, 0, 1280, 1024}}, {"C", {1280, 0, 1280, 1080}}}},
         {{"Whole screen: 2560x1080", 'S', {0, 0, 2560, 1080}},
          {"Monitor 1 (A): 1280x1024", '1', {0, 0, 1280, 1024}},
          {"Monitor 2 (C): 1280x1080", '2', {1280, 0, 1280, 1080}}}},
        {"clipped to the screen, or left out when off it",
         {kHd, {{"half", {1600, 0, 640, 480}}, {"off", {1920, 0, 640, 480}}, {"above", {0, -480, 640, 480}}}},
         {{"Whole screen: 1920x1080", 'S', {0, 0, 1920, 1080}},
          {"Monitor 1 (half): 320x480", '1', {1600, 0, 320, 480}}}},
        {"a screen past the largest capture",
         {{20000, 1080}, {}},
         {{"Whole screen: 16384x1080", 'S', {0, 0, 16384, 1080}}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectOffered(Offer(c.layout), c.expected);
    }
}

TEST(ScreenAreas, KeysPickTheScreenAndTheFirstNineMonitors)
{
    // Ten monitors of 100 x 100 in a row: one more than there are digit keys.
    ScreenLayout wall{{10 * 100, 100}, {}};
    for (int n = 0; n < 10; ++n)
        wall.monitors.push_back(ScreenMonitor{"", {n * 100, 0, 100, 100}});
    const std::vector<ScreenArea> areas = ScreenAreas(wall);
    ASSERT_EQ(areas.size(), 11u);
    EXPECT_EQ(areas[9].key, '9');
    // The tenth monitor is still offered, but 0 marks it as having no key.
    EXPECT_EQ(areas[10].key, 0);
    EXPECT_EQ(areas[10].label, "Monitor 10: 100x100");
    EXPECT_EQ(areas[10].sizeLabel, "100x100 (monitor 10)");
    EXPECT_EQ(areas[0].sizeLabel, "1000x100 (whole screen)");

    const struct
    {
        int keyCode;
        int entry;
    } keys[] = {{'S', 0}, {'s', 0}, {'1', 1}, {WXK_NUMPAD2, 2}, {'9', 9}, {WXK_NUMPAD9, 9},
                {'0', -1}, {'x', -1}, {WXK_ESCAPE, -1}, {WXK_NUMPAD0, -1}};
    // Letters match in either case and the number pad counts like the digits. The digit 0 picks
    // nothing, neither the tenth monitor nor the areas whose key is 0.
    for (const auto& k : keys)
        EXPECT_EQ(FindAreaForKey(areas, k.keyCode), k.entry) << k.keyCode;
    EXPECT_EQ(FindAreaForKey({}, 'S'), -1);

    // The rectangle must match exactly: one pixel less in height, 99 for 100, and it is no offered
    // area.
    EXPECT_EQ(FindScreenArea(areas, PixelRect{0, 0, 1000, 100}), 0);
    EXPECT_EQ(FindScreenArea(areas, PixelRect{900, 0, 100, 100}), 10);
    EXPECT_EQ(FindScreenArea(areas, PixelRect{900, 0, 100, 99}), -1);
}

TEST(ScreenAreas, ANewSizeKeepsTheRegionOnTheScreen)
{
    const ScreenLayout hd{kHd, {{"HDMI-1", {0, 0, 1920, 1080}}}};
    // 1920 x 1080 beside a 1280 x 1024 monitor: the strip under the smaller
    // one belongs to the screen but to no monitor, and records black.
    const ScreenLayout two{{3200, 1080}, {{"DP-1", {0, 0, 1920, 1080}}, {"DP-2", {1920, 0, 1280, 1024}}}};
    // Two monitors overlap here, so a corner at (1500, 300) lies in both.
    const ScreenLayout handMade{kHd, {{"screen", {0, 0, 1920, 1080}}, {"Right", {960, 0, 960, 540}}}};
    const struct
    {
        const char* name;
        ScreenLayout layout;
        PixelRect region;  // the origin in use with the new size
        PixelRect expected;
    } cases[] = {
        {"a window picked at (1100, 600), then 1280 x 720", hd, {1100, 600, 1280, 720}, {640, 360, 1280, 720}},
        {"already on the screen", hd, {100, 200, 1280, 720}, {100, 200, 1280, 720}},
        {"touching the corner", hd, {640, 360, 1280, 720}, {640, 360, 1280, 720}},
        {"past the right edge only", hd, {1500, 100, 640, 480}, {1280, 100, 640, 480}},
        {"past the bottom only", hd, {10, 1000, 640, 480}, {10, 600, 640, 480}},
        {"larger than the screen starts at its edge", hd, {300, 200, 2560, 1440}, {0, 0, 2560, 1440}},
        {"before the screen's edge", hd, {-50, -20, 640, 480}, {0, 0, 640, 480}},
        {"on the second monitor, kept on it", two, {2500, 500, 800, 600}, {2400, 424, 800, 600}},
        {"too large for its monitor: on the screen", two, {2500, 500, 1600, 1080}, {1600, 0, 1600, 1080}},
        {"on the first monitor", two, {1500, 900, 640, 480}, {1280, 600, 640, 480}},
        {"the smaller of two monitors holding the corner", handMade, {1500, 300, 640, 480}, {1280, 60, 640, 480}},
        {"not an X11 desktop: left alone", {}, {1100, 600, 1280, 720}, {1100, 600, 1280, 720}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The origin moves and the size stays. The bounds are the smallest monitor that holds the
        // region's corner, if the region fits in it, or else the screen. On the second monitor the
        // origin becomes 3200 - 800 = 2400 and 1024 - 600 = 424. A region of 1600 x 1080 is too
        // tall for that monitor, so the screen gives 3200 - 1600 = 1600 and 0. One larger than the
        // screen starts at 0.
        const PixelRect kept = KeepOnScreen(c.region, c.layout);
        EXPECT_EQ(kept, c.expected) << kept;
    }
}
