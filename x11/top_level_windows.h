// The windows shown on an X screen, as the area chooser offers them to a click.
#ifndef TARVION_TOP_LEVEL_WINDOWS_H
#define TARVION_TOP_LEVEL_WINDOWS_H

#include <wx/gdicmn.h>

#include <string>
#include <vector>

// The rectangles of the windows on the root of the X display of that name
// that are shown, topmost first (with a window manager, their frames); none
// for an empty name (the toolkit is not on X11) or a display that cannot be
// reached.
std::vector<wxRect> TopLevelWindowRects(const std::string& display);

#endif
