// The X screen's size and its monitors as XRandR 1.5 describes them: the
// rectangles the desktop treats as one screen each (an output, or several
// outputs joined into one, or a part of one), which the area chooser and the
// Settings dialog offer as regions.
#ifndef TARVION_SCREEN_MONITORS_H
#define TARVION_SCREEN_MONITORS_H

#include <optional>
#include <string>
#include <vector>

struct X11Monitor
{
    std::string name;  // "DP-1", or what `xrandr --setmonitor` named it
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool primary = false;
};

struct X11ScreenMonitors
{
    int width = 0;   // the whole X screen (the root window)
    int height = 0;
    // In the server's order; empty when the server has no XRandR 1.5.
    std::vector<X11Monitor> monitors;
};

// The screen of the display of that name and its active monitors; none for
// an empty name (the toolkit is not on X11) or a display that cannot be
// reached.
std::optional<X11ScreenMonitors> QueryScreenMonitors(const std::string& display);

#endif
