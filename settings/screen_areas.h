// The whole screen and each monitor as regions the user can pick in one step
// (in the area chooser and the Settings dialog), and the rule that keeps a
// region on the screen when its size changes. No toolkit: the monitors come
// in as plain rectangles, so the rules are tested without a display.
#ifndef TARVION_SCREEN_AREAS_H
#define TARVION_SCREEN_AREAS_H

#include "capture/capture_geometry.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <vector>

struct ScreenMonitor
{
    wxString name;  // the server's name for it ("DP-1"); may be empty
    PixelRect rect;  // root-window coordinates
};

// The X screen and its monitors, as the server describes them. An empty
// size means unknown (not an X11 desktop): nothing is offered then, and
// regions are left where they are.
struct ScreenLayout
{
    wxSize size{0, 0};
    std::vector<ScreenMonitor> monitors;

    bool IsKnown() const { return size.x > 0 && size.y > 0; }
};

// One region offered in one step.
struct ScreenArea
{
    // "Whole screen: 1920x1080", "Monitor 1 (DP-1): 1920x1080" (translated).
    wxString label;
    // As the Settings dialog's size list shows it, size first:
    // "1920x1080 (whole screen)", "1920x1080 (monitor 1)".
    wxString sizeLabel;
    // The key that picks it in the area chooser: 'S' for the whole screen,
    // '1' to '9' for the first nine monitors, 0 for none.
    wxChar key = 0;
    PixelRect rect;
};

// The whole screen first, then the monitors numbered from 1, left to right
// (top to bottom where they share a left edge). Each monitor is clipped to
// the screen; a monitor that covers the whole screen (the only one, or the
// one a server keeps for the whole screen beside monitors made by hand), one
// that lies off the screen, and a second one with the same rectangle (mirrored
// outputs) are left out. Sizes are clipped to the largest capture size.
// Nothing when the layout is unknown.
std::vector<ScreenArea> ScreenAreas(const ScreenLayout& layout);

// The entry of the area that a key picks (S, s, 1 to 9, the keypad's digits
// as the toolkit names them, WXK_NUMPAD1 to WXK_NUMPAD9), or -1.
int FindAreaForKey(const std::vector<ScreenArea>& areas, int keyCode);

// The entry of the area that has exactly this rectangle, or -1.
int FindScreenArea(const std::vector<ScreenArea>& areas, const PixelRect& rect);

// The region moved, as little as it takes, so that it lies on the screen: on
// the monitor that holds its top-left corner when it fits there, else on the
// whole screen. A region larger than the screen starts at its edge (0). The
// size never changes; an unknown layout leaves the region as it is.
PixelRect KeepOnScreen(const PixelRect& region, const ScreenLayout& layout);

#endif
