// Copies a region of the screen into a frame for the encoder: width x height
// pixels from the region's top-left corner, the mouse pointer drawn in on
// request, converted to I420 (see i420_frame.h).
#ifndef TARVION_SCREEN_GRABBER_H
#define TARVION_SCREEN_GRABBER_H

#include "capture_geometry.h"
#include "frame_bytes.h"
#include "frame_source.h"
#include "screen_changes.h"

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string>

class InputOverlay;
class StreamFrames;
class X11Capture;
class X11Window;
struct CursorImage;


// How the screen is read, fastest first. The first two read the X server
// through a connection of their own; the toolkit's screen context works on
// any display but costs tens of milliseconds for a large region.
enum class GrabMethod
{
    SharedMemory,  // the X server copies into memory shared with the program
    ImageRead,     // the X server sends the pixels over the connection
    Toolkit,       // screen context, bitmap and image of the toolkit
    Portal         // the desktop portal's PipeWire stream (Wayland)
};

class ScreenGrabber : public FrameSource
{
public:
    // Picks the fastest method that the toolkit's display allows.
    ScreenGrabber();
    // Picks the fastest method, none faster than `fastest`, that the X
    // display of that name ("" for $DISPLAY) allows.
    ScreenGrabber(const std::string& display, GrabMethod fastest);
    ~ScreenGrabber() override;
    ScreenGrabber(const ScreenGrabber&) = delete;
    ScreenGrabber& operator=(const ScreenGrabber&) = delete;

    GrabMethod Method() const;
    // The method, and why no faster one, for the log.
    wxString Description() const override;

    // Grabs the region whose top-left corner lies at `origin` in root-window
    // coordinates (the whole X screen, every monitor of it) into `frame`.
    // The origin may be anywhere, negative too: the parts of the region that
    // lie off the screen, on any side, are black. The X11 methods copy only
    // the part on the screen, straight from the server at that origin; with
    // `havePrevious` they answer Unchanged, without copying or converting
    // anything, where the X server's DAMAGE says that nothing was drawn in
    // the region since the last grab and the pointer, when drawn, neither
    // moved over it nor took another shape. The first grab, a new region,
    // screen size or pointer setting, an error or a server without DAMAGE
    // always grab, and so does every grab while the overlay's marks show
    // (InputOverlay::Active); so do the toolkit's way and the portal's. A copy that the
    // server refuses (the screen changed size) keeps the previous frame.
    // Failed when the picture's memory cannot be had; FailureText says so,
    // and the grabber is ready for another try.
    GrabResult GrabInto(const wxPoint& origin, const wxSize& size, unsigned char* frame,
                        bool havePrevious) override;
    // The same into the grabber's own frame, which stays valid and
    // unchanged until the next Grab or Release: null when the memory cannot
    // be had. Always grabs.
    const unsigned char* Grab(const wxPoint& origin, const wxSize& size);
    // The region at the screen's top-left corner.
    const unsigned char* Grab(const wxSize& size) { return Grab(wxPoint(0, 0), size); }

    // A picture of the whole X screen, every monitor, as the toolkit's image
    // (for the area chooser); an empty image when no memory can be had.
    static wxImage WholeScreen();

    // The picture the last grab converted: the region padded to even, four
    // bytes a pixel (blue, green, red, unused), the pointer drawn in; valid
    // as long as the frame.
    struct Picture
    {
        const unsigned char* data = nullptr;
        size_t stride = 0;
    };
    Picture LastPicture() const { return Picture{m_view, m_viewStride}; }

    // Why the last grab failed; empty after one that succeeded.
    const wxString& FailureText() const override { return m_failure; }

    // Gives back the frame and the X server's shared memory, so that a
    // large buffer is not held between recordings; the next Grab sets them
    // up again.
    void Release() override;

    // Reads the frames from the stream the desktop shared from now on: its
    // picture stands for the screen, origin (0, 0) at its top-left corner.
    // `what` names it for the log. None goes back to the X11 ways.
    void UseStream(std::shared_ptr<StreamFrames> stream, const wxString& what) override;

    // Draws the mouse pointer into every frame from now on, with its own
    // shape and transparency, where it lies inside the region. Only the X11
    // methods can: see CanShowPointer.
    void SetShowPointer(bool show) override { m_showPointer = show; }
    bool ShowsPointer() const { return m_showPointer; }
    // Whether this grabber's method can read the pointer's picture (X11 with
    // the XFixes extension).
    bool CanShowPointer() const override;

    // Draws the overlay's marks (the clicks and keys shown) into every frame
    // the X11 methods grab from now on, over the pointer; none for no marks.
    // The overlay outlives its use here.
    void SetOverlay(InputOverlay* overlay) { m_overlay = overlay; }

    // Grabs the window's own picture from now on (the X11 ways only), or
    // the region again for 0: see WindowGrab below.
    void SetWindow(uint32_t window) override;
    // Whether one window can be followed: an X11 screen read by the
    // program's own connection, with the Composite extension.
    bool CanFollowWindows() const;

    // Whether anything of the screen can be read: the stream the desktop
    // shared, or an X11 screen. The toolkit's screen context on anything
    // else (a Wayland display) gives black pictures only.
    bool CanRead() const override { return m_stream || m_onX11; }

private:
    struct FreeMemory
    {
        void operator()(unsigned char* p) const { std::free(p); }
    };

    void Choose(const std::string& display, GrabMethod fastest);
    wxSize ScreenSize() const;
    bool PreparePicture(const PixelRect& region, const PixelRect& visible);
    void NoMemoryFor(const wxSize& size);
    bool CopyWithX11(const PixelRect& region, const PixelRect& visible);
    bool MayHaveChanged(const ScreenChanges::Look& look, const PixelRect& visible,
                        bool pointer) const;
    void CopyWithToolkit(const PixelRect& region, const PixelRect& visible);
    // The window's grab (window_grab.cpp): its picture in a frame of
    // `size`, scaled to fit with black bars when the window's size is not
    // the frame's; its pointer and the overlay's marks drawn in the
    // window's coordinates; Unchanged where nothing was drawn in it and the
    // pointer did not move over it; the last picture while it is hidden;
    // Ended once it has gone.
    GrabResult GrabWindowInto(const wxSize& size, unsigned char* frame, bool havePrevious);
    GrabResult WindowEnded(const wxString& why, const PixelRect& region, unsigned char* frame,
                           bool havePrevious);
    void TellWindowShown(bool shown);
    void ConvertLastPicture(const PixelRect& region, unsigned char* frame);
    unsigned char* WindowScratch(size_t bytes);
    unsigned char* PicturePixel(const PixelRect& region, int x, int y) const;

    std::unique_ptr<X11Capture> m_x11;  // none: the toolkit's way
    // The window followed, on m_x11's connection: it goes before it.
    uint32_t m_windowId = 0;
    std::unique_ptr<X11Window> m_window;
    int m_windowShown = -1;  // what the pane was told: -1 nothing yet, 0 hidden, 1 shown
    // The window's picture in the frames' layout, where the server's is
    // another, before it is scaled.
    std::unique_ptr<unsigned char, FreeMemory> m_windowScratch;
    size_t m_windowScratchBytes = 0;
    std::shared_ptr<StreamFrames> m_stream;  // when the desktop shares one
    wxString m_streamText;
    std::string m_display;
    bool m_onX11 = false;  // an X11 screen is there to read
    std::string m_whyNotFaster;
    bool m_showPointer = false;
    InputOverlay* m_overlay = nullptr;
    // The overlay may have drawn on the picture at the last copy.
    bool m_marksInPicture = false;
    wxString m_failure;

    // The picture, kept from one grab to the next: only the part on the
    // screen is written at each grab, the rest stays black, the padding to
    // even too. Its memory comes from calloc, so that a large picture starts
    // black without being written and a refusal is an answer rather than an
    // exception.
    std::unique_ptr<unsigned char, FreeMemory> m_picture;
    // The frame that Grab converts it into.
    std::unique_ptr<unsigned char, FreeMemory> m_frame;
    wxSize m_frameSize;
    // The picture's size.
    wxSize m_pictureSize;
    // The part on the screen, in frame coordinates, when the picture was
    // last made black.
    PixelRect m_onScreen;
    // Set when the picture was made black: the frame is converted even when
    // nothing could be copied onto it.
    bool m_pictureReset = false;
    // What the last grab converted: the picture, or the X server's own
    // pixels when they needed no copy.
    unsigned char* m_view = nullptr;
    size_t m_viewStride = 0;

    // What the last grab that wrote a frame read, against which the next
    // one tells whether anything changed.
    struct LastGrab
    {
        bool valid = false;
        PixelRect region;
        wxSize screen;
        bool pointer = false;       // drawn into it
        bool cursorKnown = false;   // the pointer's picture and place were read
        PixelRect cursorPlacement;  // where its picture lay
        int pointerX = 0;
        int pointerY = 0;
        // Of a window's grab: its picture's size, and the pointer's place
        // in it when it was drawn there.
        wxSize windowPicture;
        bool pointerOverWindow = false;
    };
    LastGrab m_last;
};

#endif
