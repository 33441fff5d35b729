/*
 * Builds strings only: no dialog opens and no disk is read.
 */
#include "pickers.h"

#include <wx/filename.h>

wxString EncoderWildcard()
{
    return "ffmpeg;ffmpeg.*";
}

wxString WithTrailingSeparator(const wxString& folder)
{
    return folder + wxFileName::GetPathSeparator();
}
