// The monitors XRandR 1.5 describes, read through the program's own X
// connection on a virtual screen: its one whole-screen monitor, then monitors
// made and removed with `xrandr --setmonitor` as a desktop would.
#include "x11/screen_monitors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{
std::string VirtualDisplay()
{
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
}

const X11Monitor* Named(const X11ScreenMonitors& screen, const std::string& name)
{
    const auto found = std::find_if(screen.monitors.begin(), screen.monitors.end(),
                                    [&](const X11Monitor& m) { return m.name == name; });
    return found == screen.monitors.end() ? nullptr : &*found;
}
}

TEST(ScreenMonitors, ReadsTheScreenAndTheMonitorsMadeOnIt)
{
    const auto bare = QueryScreenMonitors(VirtualDisplay());
    ASSERT_TRUE(bare.has_value());
    EXPECT_GT(bare->width, 0);
    EXPECT_GT(bare->height, 0);
    // The virtual screen's own output is one monitor as large as the screen.
    ASSERT_EQ(bare->monitors.size(), 1u);
    EXPECT_EQ(bare->monitors[0].x, 0);
    EXPECT_EQ(bare->monitors[0].width, bare->width);
    EXPECT_EQ(bare->monitors[0].height, bare->height);

    ASSERT_EQ(std::system("xrandr --setmonitor Left 400/100x300/75+0+0 none && "
                          "xrandr --setmonitor Right 320/80x200/50+400+40 none"),
              0);
    const auto two = QueryScreenMonitors(VirtualDisplay());
    ASSERT_TRUE(two.has_value());
    EXPECT_EQ(two->monitors.size(), 3u);
    const X11Monitor* left = Named(*two, "Left");
    const X11Monitor* right = Named(*two, "Right");
    ASSERT_TRUE(left && right);
    EXPECT_EQ((std::vector<int>{left->x, left->y, left->width, left->height}),
              (std::vector<int>{0, 0, 400, 300}));
    EXPECT_EQ((std::vector<int>{right->x, right->y, right->width, right->height}),
              (std::vector<int>{400, 40, 320, 200}));

    ASSERT_EQ(std::system("xrandr --delmonitor Left && xrandr --delmonitor Right"), 0);
    const auto after = QueryScreenMonitors(VirtualDisplay());
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->monitors.size(), 1u);
}

TEST(ScreenMonitors, NoneWithoutAnX11Display)
{
    EXPECT_FALSE(QueryScreenMonitors("").has_value());
    EXPECT_FALSE(QueryScreenMonitors(":98765").has_value());
}
