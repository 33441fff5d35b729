// The X display the toolkit draws on, for the parts of the program that talk
// to the X server over connections of their own (screen grabs, the shortcut,
// the list of windows).
#ifndef TARVION_TOOLKIT_DISPLAY_H
#define TARVION_TOOLKIT_DISPLAY_H

#include <string>

// Its name (":0"), or empty when the toolkit runs on something else
// (Wayland) or on nothing.
std::string ToolkitX11Display();

// Why there is none, for the log: a text marked for translation.
const char* WhyNoToolkitX11Display();

// Waits until the X server has carried out what the toolkit has sent it, and
// the toolkit has the events that came of it to read; nothing without an
// X11 display.
void SyncToolkitDisplay();

#endif
