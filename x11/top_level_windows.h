// The windows shown on an X screen, as the area chooser offers them to a click.
#ifndef TARVION_TOP_LEVEL_WINDOWS_H
#define TARVION_TOP_LEVEL_WINDOWS_H

#include "window_tree.h"

#include <wx/gdicmn.h>

#include <string>
#include <vector>

// The windows on the root of the X display of that name that are shown,
// topmost first: each one's frame (the window itself without a window
// manager) and the program's window inside it, found by its WM_STATE. None
// for an empty name (the toolkit is not on X11) or a display that cannot be
// reached.
std::vector<ShownWindow> ShownWindows(const std::string& display);

// Their frames' rectangles, topmost first.
std::vector<wxRect> TopLevelWindowRects(const std::string& display);

#endif
