// The time a recording has run, as the status bar shows it.
#ifndef TARVION_ELAPSED_TIME_H
#define TARVION_ELAPSED_TIME_H

#include <wx/string.h>

// m:ss, or h:mm:ss from one hour on; a negative time shows as 0:00.
wxString FormatElapsed(long seconds);

#endif
