// The two encoder runs that make an animated GIF from a recording's
// intermediate once its encoder has ended: the first makes a palette for
// the clip (the 255 colours it uses most, and one kept for transparency),
// the second maps every frame onto that palette, dithering what falls
// between its colours, and writes only the part of each frame that
// changed. Both bring the frame rate and the width down
// to the GIF's caps the same way, so that the palette is made from the
// very pixels the GIF shows.
#ifndef TARVION_GIF_COMMAND_H
#define TARVION_GIF_COMMAND_H

#include "video_format.h"

#include <wx/string.h>

#include <vector>

struct GifJob
{
    wxString encoderPath;   // a path, or a name looked up in $PATH
    wxString recording;     // the intermediate it is made from
    wxString palette;       // the first run's picture of the palette
    wxString output;        // the GIF
    int framesPerSecond = 0;  // of the GIF
    // The width the picture is scaled to, its height following; 0 keeps
    // the recording's.
    int width = 0;
};

// The GIF's frame rate for a recording at `recorded` frames per second:
// the recording's, or the cap when that is lower.
int GifFrameRate(int recorded, const GifLimits& limits);

// The width the GIF's picture is scaled to for a recording `recorded`
// pixels wide: 0 (kept as recorded) unless it is wider than the cap.
int GifScaledWidth(int recorded, const GifLimits& limits);

// Both runs' command lines, the encoder first, each value one argument,
// their paths "file:" ones. Each reports how far it got on its standard
// output (encoder_progress.h): the first through a second output that only
// counts the frames, as the palette itself comes out at the end.
std::vector<wxString> GifPaletteArguments(const GifJob& job);
std::vector<wxString> GifArguments(const GifJob& job);

#endif
