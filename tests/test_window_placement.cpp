// Where the main window opens beside the region it records.
#include "app/window_placement.h"
#include "print_pixel_rect.h"

#include <gtest/gtest.h>


// Each row gives the usable areas, the recorded region and the window size, and the one position
// accepted for them. The window touches the region where a side has room, and its other coordinate
// is clamped to the area: a region at y 900 puts a 300 high window at 1080 - 300 = 780, not at
// 900.
TEST(WindowPlacement, BesideTheRegionWhenThereIsRoom)
{
    const PixelRect hd{0, 0, 1920, 1080};
    const struct
    {
        const char* name;
        std::vector<PixelRect> areas;
        // May reach outside the areas or miss them all. At x -100 and 500 wide it ends at 400,
        // which is where the window starts.
        PixelRect region;
        int w, h;
        // Empty when the window fits nowhere. Around {300, 250, 1300, 600} on a 1920x1080 area the
        // gaps are 300 left, 320 right, 250 above and 230 below, each too small for 400x300.
        std::optional<PixelRect> expected;
    } cases[] = {
        {"right of a region at the corner", {hd}, {0, 0, 640, 480}, 400, 300, PixelRect{640, 0, 400, 300}},
        {"right, lined up with the region's top", {hd}, {100, 200, 640, 480}, 400, 300, PixelRect{740, 200, 400, 300}},
        {"right, pushed up to stay on the area", {hd}, {100, 900, 640, 180}, 400, 300, PixelRect{740, 780, 400, 300}},
        {"below a region as wide as the screen", {hd}, {0, 0, 1920, 600}, 400, 300, PixelRect{0, 600, 400, 300}},
        {"left of a region on the right", {hd}, {1000, 0, 920, 1080}, 400, 300, PixelRect{600, 0, 400, 300}},
        {"above a region at the bottom", {hd}, {0, 500, 1920, 580}, 400, 300, PixelRect{0, 200, 400, 300}},
        {"under a panel at the top", {{0, 32, 1920, 1048}}, {0, 0, 640, 480}, 400, 300, PixelRect{640, 32, 400, 300}},
        {"a region partly off the screen", {hd}, {-100, -100, 500, 500}, 400, 300, PixelRect{400, 0, 400, 300}},
        {"region on the other monitor", {hd, {1920, 0, 1280, 1024}}, {1920, 0, 1280, 1024}, 400, 300,
         PixelRect{1520, 0, 400, 300}},
        {"region on the second monitor, whole first monitor free", {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}},
         {1280, 0, 1920, 1080}, 400, 300, PixelRect{880, 0, 400, 300}},
        {"a region beyond every monitor", {hd}, {5000, 5000, 640, 480}, 400, 300, PixelRect{0, 0, 400, 300}},
        {"no room around a region in the middle", {hd}, {300, 250, 1300, 600}, 400, 300, std::nullopt},
        {"the second monitor when the first is covered", {hd, {1920, 0, 1280, 1024}}, hd, 400, 300,
         PixelRect{1920, 0, 400, 300}},
        {"no room: the whole screen is recorded", {hd}, hd, 400, 300, std::nullopt},
        {"no room: the window is larger than the screen", {{0, 0, 300, 200}}, {0, 0, 10, 10}, 400, 300, std::nullopt},
        {"no work area", {}, {0, 0, 10, 10}, 400, 300, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto placed = PlaceBesideRegion(c.areas, c.region, c.w, c.h);
        // Stops the test on a mismatch, so that below this line both values are present or both
        // are empty and reading *c.expected is valid.
        ASSERT_EQ(placed.has_value(), c.expected.has_value());
        if (placed)
        {
            EXPECT_EQ(*placed, *c.expected) << *placed;
            // Checked apart from the exact position, so a row whose expected rectangle covers the
            // region fails too.
            EXPECT_FALSE(Overlap(*placed, c.region));
        }
    }
}
