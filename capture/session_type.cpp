/*
 * Judges the session from two environment variables, read afresh each call.
 */
#include "session_type.h"

#include <cstdlib>
#include <cstring>

bool IsWaylandSession()
{
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* type = std::getenv("XDG_SESSION_TYPE");
    // An empty WAYLAND_DISPLAY counts as unset.
    return (display && *display) || (type && std::strcmp(type, "wayland") == 0);
}
