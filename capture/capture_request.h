// What one recording asks of the capture and of the encoder.
#ifndef TARVION_CAPTURE_REQUEST_H
#define TARVION_CAPTURE_REQUEST_H

#include "frame_rate.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>

// The region of the screen a stream sends, and how often.
struct CaptureRequest
{
    wxSize size;
    wxPoint origin;
    // The X11 window whose own picture is sent instead of the region,
    // wherever it goes, in frames of `size`; 0 for the region.
    uint32_t window = 0;
    bool showPointer = false;
    int framesPerSecond = kDefaultFramesPerSecond;  // one of kOfferedFrameRates
};

// The sound the encoder records beside the picture.
struct SoundRequest
{
    bool record = false;
    wxString source;  // a PulseAudio source's name; empty for the default one
    wxString secondSource;  // recorded beside it and mixed in; empty for none
};

// How much of the picture's detail the encoder keeps, against the file's
// size. The values are those the settings file stores.
enum class VideoQuality
{
    Standard = 0,
    High = 1,
    VeryHigh = 2
};

// Everything Start recording needs.
struct RecordingRequest
{
    wxString encoderPath;
    wxString folder;
    CaptureRequest capture;
    SoundRequest sound;
    VideoQuality quality = VideoQuality::High;
};

#endif
