// Where the program's windows go so that they are not recorded, and which
// regions are offered to pick in one step.
#ifndef TARVION_BESIDE_REGION_H
#define TARVION_BESIDE_REGION_H

#include "settings/screen_areas.h"
#include "settings/settings.h"

class wxWindow;

// Moves a window of the program where it does not cover the recorded region,
// so that it is not recorded; where no screen has room, it stays where the
// toolkit puts it.
void MoveBesideRegion(wxWindow& window, const Settings& settings);

// The screen and monitors offered as regions. On Wayland the desktop's own
// dialog picks the monitor to share, and the region lies in what it shares:
// none are offered there.
ScreenLayout LayoutForRegions();

#endif
