/*
 * Copies the X server's answer about the toolkit's display into the plain types that the area
 * rules work on.
 */
#include "screen_layout.h"

#include "x11/screen_monitors.h"
#include "x11/toolkit_display.h"

ScreenLayout CurrentScreenLayout()
{
    ScreenLayout layout;
    const auto screen = QueryScreenMonitors(ToolkitX11Display());
    // Still 0x0 here, so IsKnown() is false for the caller.
    if (!screen)
        return layout;
    layout.size = wxSize(screen->width, screen->height);
    for (const X11Monitor& monitor : screen->monitors)
    {
        layout.monitors.push_back(ScreenMonitor{
            wxString::FromUTF8(monitor.name),
            PixelRect{monitor.x, monitor.y, monitor.width, monitor.height}});
    }
    return layout;
}
