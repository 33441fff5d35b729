/*
 * Splits whole seconds into clock fields by division and remainder: 3725 gives 1:02:05, 65 gives
 * 1:05.
 */
#include "elapsed_time.h"

wxString FormatElapsed(long seconds)
{
    if (seconds < 0)
        seconds = 0;
    const long hours = seconds / 3600;
    const long minutes = (seconds / 60) % 60;
    const long secs = seconds % 60;
    if (hours > 0)
        return wxString::Format("%ld:%02ld:%02ld", hours, minutes, secs);
    return wxString::Format("%ld:%02ld", minutes, secs);
}
