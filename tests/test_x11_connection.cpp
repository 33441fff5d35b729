// The program's own connections to the X display, on a virtual screen: the
// screen a display name asks for, the reason when there is none, and the
// window list the area chooser offers, which must stay empty, not crash, when
// the display cannot be reached.
#include "x11/top_level_windows.h"
#include "x11/x11_connection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
std::string VirtualDisplay()
{
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
}

// The same display with a screen number it does not have.
std::string MissingScreen()
{
    const std::string display = VirtualDisplay();
    return display.substr(0, display.find('.', display.find(':'))) + ".7";
}
}

TEST(X11Connection, OpensTheScreenOfTheDisplay)
{
    ASSERT_FALSE(VirtualDisplay().empty());
    X11Connection connection(VirtualDisplay());
    ASSERT_TRUE(connection.IsOpen()) << connection.Why();
    EXPECT_FALSE(connection.IsBroken());
    EXPECT_STREQ(connection.Why(), "");
    EXPECT_NE(connection.Root(), static_cast<xcb_window_t>(XCB_NONE));
    EXPECT_GT(connection.Screen()->width_in_pixels, 0);

    // The connection moves with its screen, and the one left behind is closed.
    X11Connection moved = std::move(connection);
    EXPECT_TRUE(moved.IsOpen());
    EXPECT_FALSE(connection.IsOpen());
    EXPECT_TRUE(connection.IsBroken());
}

TEST(X11Connection, FailuresSayWhyAndListNoWindows)
{
    const struct
    {
        std::string display;
        const char* why;
    } cases[] = {
        {":98765", "cannot connect to the X display"},
        // A screen number makes the setup be read, which a failed
        // connection does not have.
        {":98765.1", "cannot connect to the X display"},
        // xcb refuses a screen the display lacks when it connects.
        {MissingScreen(), "cannot connect to the X display"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.display);
        const X11Connection connection(c.display);
        EXPECT_FALSE(connection.IsOpen());
        EXPECT_STREQ(connection.Why(), c.why);
        EXPECT_EQ(connection.Root(), static_cast<xcb_window_t>(XCB_NONE));
        EXPECT_TRUE(TopLevelWindowRects(c.display).empty());
    }
    // Not an X11 desktop: no name, no windows, and no fall-back to $DISPLAY.
    EXPECT_TRUE(TopLevelWindowRects("").empty());
}

TEST(X11Connection, ListsTheWindowsShownOnTheScreen)
{
    // A bare virtual screen shows no window; the list must still come back.
    const X11Connection connection(VirtualDisplay());
    ASSERT_TRUE(connection.IsOpen());
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, connection.Root(), 30, 40, 200,
                      100, 2, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(connection, window);
    const XcbReply<xcb_get_input_focus_reply_t> sync(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    const auto windows = TopLevelWindowRects(VirtualDisplay());
    ASSERT_FALSE(windows.empty());
    // Topmost first, its border counted.
    EXPECT_EQ(windows.front(), wxRect(30, 40, 204, 104));
}
