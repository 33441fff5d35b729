// What one recording asks of the capture and of the encoder.
#ifndef TARVION_CAPTURE_REQUEST_H
#define TARVION_CAPTURE_REQUEST_H

#include <wx/gdicmn.h>
#include <wx/string.h>

// The region of the screen a stream sends.
struct CaptureRequest
{
    wxSize size;
    wxPoint origin;
    bool showPointer = false;
};

// The sound the encoder records beside the picture.
struct SoundRequest
{
    bool record = false;
    wxString source;  // a PulseAudio source's name; empty for the default one
    wxString secondSource;  // recorded beside it and mixed in; empty for none
};

// Everything Start recording needs.
struct RecordingRequest
{
    wxString encoderPath;
    wxString folder;
    CaptureRequest capture;
    SoundRequest sound;
};

#endif
