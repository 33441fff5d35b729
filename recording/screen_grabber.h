// Copies the top-left region of the screen into a frame: width x height
// pixels, rows top to bottom, three bytes per pixel (red, green, blue).
#ifndef TARVION_SCREEN_GRABBER_H
#define TARVION_SCREEN_GRABBER_H

#include "frame_stream.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class X11Capture;

// How the screen is read, fastest first. The first two read the X server
// through a connection of their own; the toolkit's screen context works on
// any display but costs tens of milliseconds for a large region.
enum class GrabMethod
{
    SharedMemory,  // the X server copies into memory shared with the program
    ImageRead,     // the X server sends the pixels over the connection
    Toolkit        // screen context, bitmap and image of the toolkit
};

class ScreenGrabber
{
public:
    // Picks the fastest method that the toolkit's display allows.
    ScreenGrabber();
    // Picks the fastest method, none faster than `fastest`, that the X
    // display of that name ("" for $DISPLAY) allows.
    ScreenGrabber(const std::string& display, GrabMethod fastest);
    ~ScreenGrabber();

    GrabMethod Method() const;
    // The method, and why no faster one, for the log.
    wxString Description() const;

    // Grabs the region and returns the frame, which stays valid and
    // unchanged until the next Grab. Parts of the region outside the screen
    // are black.
    const unsigned char* Grab(const wxSize& size);

    // Gives back the frame and any shared memory, so that a large region's
    // buffers are not held once its recording has ended.
    void Release();

private:
    void Choose(const std::string& display, GrabMethod fastest);
    wxSize ScreenSize() const;
    void CopyWithX11(const wxSize& area);
    void CopyWithToolkit(const wxSize& area);

    std::unique_ptr<X11Capture> m_x11;  // none: the toolkit's way
    std::string m_display;
    std::string m_whyNotFaster;

    // The frame, kept from one grab to the next: only the part on the screen
    // is written at each grab.
    std::vector<unsigned char> m_frame;
    wxSize m_frameSize;
    wxSize m_onScreen;
};

#endif
