// The window icon "sample".
#ifndef TARVION_APP_ICON_H
#define TARVION_APP_ICON_H

#include <wx/icon.h>

// The program's own icon, or an empty icon when it carries none; an empty
// icon leaves the platform's default in place.
wxIcon LoadAppIcon();

#endif
