// The window's one menu, "Video": its entries, and what can be done now.
#ifndef TARVION_VIDEO_MENU_H
#define TARVION_VIDEO_MENU_H

#include "settings/settings.h"

#include <wx/string.h>

class Recorder;
class wxMenu;

// The entries, with the pointer's and the sound's check marks as set.
wxMenu* CreateVideoMenu(const Settings& settings);

// The pause entry says what it does now: pause, or resume when paused.
wxString PauseMenuLabel(bool paused);

// The replay buffer's entry says what it does now: start it, or stop it.
wxString ReplayMenuLabel(bool armed);

// Enables what the recorder can do now; the accelerators follow their items.
void RefreshVideoMenu(wxMenu& menu, const Recorder& recorder);

#endif
