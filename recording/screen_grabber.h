// Copies the top-left region of the screen into a frame: width x height
// pixels, rows top to bottom, three bytes per pixel (red, green, blue).
#ifndef TARVION_SCREEN_GRABBER_H
#define TARVION_SCREEN_GRABBER_H

#include <wx/gdicmn.h>

#include <cstddef>
#include <vector>

// Bytes of one frame: width x height x 3.
size_t FrameBytes(const wxSize& size);

class ScreenGrabber
{
public:
    // Grabs the region and returns the frame, which stays valid and
    // unchanged until the next Grab. Parts of the region outside the screen
    // are black.
    const unsigned char* Grab(const wxSize& size);

private:
    std::vector<unsigned char> m_frame;
};

#endif
