// The encoder and destination folder pickers: the toolkit's standard dialogs,
// opened at the current value.
#ifndef TARVION_PICKER_DIALOGS_H
#define TARVION_PICKER_DIALOGS_H

#include <wx/string.h>

#include <optional>

class wxWindow;

// The encoder chosen, or none when cancelled. Opens in the current encoder's
// folder, or in /usr/bin when there is none.
std::optional<wxString> PickEncoderPath(wxWindow* parent, const wxString& current);

// The folder chosen, with one separator appended, or none when cancelled.
// Opens at the current folder.
std::optional<wxString> PickVideoFolder(wxWindow* parent, const wxString& current);

#endif
