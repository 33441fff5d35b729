// Helpers of the encoder path and destination folder pickers.
#ifndef TARVION_PICKERS_H
#define TARVION_PICKERS_H

#include <wx/string.h>

// The encoder picker's filter: "ffmpeg.*" as on systems with extensions, and
// the bare "ffmpeg" that Linux installs.
wxString EncoderWildcard();

// The folder as stored: the chosen path followed by one path separator, so
// that a file name can be appended to it directly.
wxString WithTrailingSeparator(const wxString& folder);

#endif
