// The status bar's two fields: the state of the recording in field 0, the
// number of videos in field 1.
#ifndef TARVION_STATUS_FIELDS_H
#define TARVION_STATUS_FIELDS_H

#include <wx/string.h>

class Recorder;
class wxFrame;
class wxMenu;

// Field 0 gets the room its longest text needs in the interface's language
// (the menu's help texts included), field 1 the rest, and the frame is made
// wide enough for both: the recording time is the one sign that a recording
// runs.
void SizeStatusFields(wxFrame& frame, const wxMenu& menu);

// Field 0: the elapsed time while a recording runs, with the sound's level
// when it has sound; otherwise how far a GIF being made got, or empty.
wxString RecordingStateText(const Recorder& recorder);

#endif
