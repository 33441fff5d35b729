// The window icon "sample".
#ifndef TARVION_APP_ICON_H
#define TARVION_APP_ICON_H

#include <wx/iconbndl.h>

// The program's own icon "sample", compiled into it at several sizes so the
// window manager need not scale one picture for the title bar and the task
// bar. A size that does not load is left out; an empty set leaves the
// platform's default icon in place. Nothing is logged either way.
// Needs the toolkit's PNG handler (wxInitAllImageHandlers).
wxIconBundle LoadAppIcons();

#endif
