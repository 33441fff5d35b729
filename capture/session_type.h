// Whether the desktop session is a Wayland one, where the X server (if any)
// holds only XWayland windows and the screen is shared through the desktop
// portal.
#ifndef TARVION_SESSION_TYPE_H
#define TARVION_SESSION_TYPE_H

// WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland.
bool IsWaylandSession();

#endif
