// The layout of the screen the toolkit shows its windows on, asked of the X
// server each time: monitors come and go while the program runs.
#ifndef TARVION_SCREEN_LAYOUT_H
#define TARVION_SCREEN_LAYOUT_H

#include "screen_areas.h"

// The X screen's size and its XRandR monitors; unknown (empty) when the
// toolkit is not on X11 or the display cannot be reached.
ScreenLayout CurrentScreenLayout();

#endif
