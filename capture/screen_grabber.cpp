#include "screen_grabber.h"

#include "cursor_blend.h"
#include "i420_frame.h"
#include "input_overlay.h"
#include "pixel_format.h"
#include "stream_frames.h"
#include "x11/toolkit_display.h"
#include "x11_capture.h"
#include "x11_window.h"
#include "lang/translate.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/graphics.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/utils.h>
#ifdef __WXGTK3__
#include <cairo.h>
#endif
#ifdef __WXGTK__
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <cstring>

namespace
{
// On GTK 3 the screen context draws through one cairo surface for the whole
// run, and cairo keeps a copy of what it last read from it: without this,
// every grab after the first would return that same old picture.
void ForgetCachedScreen(wxScreenDC& dc)
{
#ifdef __WXGTK3__
    if (wxGraphicsContext* gc = dc.GetGraphicsContext())
    {
        if (auto* cr = static_cast<cairo_t*>(gc->GetNativeContext()))
            cairo_surface_mark_dirty(cairo_get_target(cr));
    }
#else
    wxUnusedVar(dc);
#endif
}

// The X display the toolkit draws on, or none, with the reason, when it runs
// on something else (Wayland) or on nothing.
bool ToolkitDisplay(std::string* display, std::string* why)
{
    *display = ToolkitX11Display();
    if (display->empty())
        *why = WhyNoToolkitX11Display();
    return !display->empty();
}
}

ScreenGrabber::ScreenGrabber()
{
    std::string display;
    if (ToolkitDisplay(&display, &m_whyNotFaster))
        Choose(display, GrabMethod::SharedMemory);
}

ScreenGrabber::ScreenGrabber(const std::string& display, GrabMethod fastest)
{
    if (fastest == GrabMethod::Toolkit)
    {
        m_whyNotFaster = wxTRANSLATE("asked for");
        m_onX11 = true;
    }
    else
        Choose(display, fastest);
}

ScreenGrabber::~ScreenGrabber() = default;

void ScreenGrabber::Choose(const std::string& display, GrabMethod fastest)
{
    m_display = display;
    m_onX11 = true;
    m_x11 = X11Capture::Open(display, fastest == GrabMethod::SharedMemory, &m_whyNotFaster);
}

GrabMethod ScreenGrabber::Method() const
{
    if (m_stream)
        return GrabMethod::Portal;
    if (!m_x11)
        return GrabMethod::Toolkit;
    return m_x11->GetTransfer() == X11Capture::Transfer::SharedMemory ? GrabMethod::SharedMemory
                                                                       : GrabMethod::ImageRead;
}

wxString ScreenGrabber::Description() const
{
    // The reasons are marked for translation where they are given.
    const wxString why = wxGetTranslation(wxString::FromUTF8(m_whyNotFaster), kProgramCatalog);
    switch (Method())
    {
        case GrabMethod::SharedMemory:
            return wxString::Format(_("Screen capture: X11 shared memory on display %s."),
                                    m_display);
        case GrabMethod::ImageRead:
            return wxString::Format(
                _("Screen capture: X11 image reads on display %s (no shared memory: %s)."),
                m_display, why);
        case GrabMethod::Portal:
            return wxString::Format(_("Screen capture: desktop portal (PipeWire), %s."),
                                    m_streamText);
        case GrabMethod::Toolkit:
            break;
    }
    return wxString::Format(_("Screen capture: the toolkit's screen context (%s)."), why);
}

bool ScreenGrabber::CanShowPointer() const
{
    // The portal draws the pointer into the stream when asked to.
    return m_stream || (m_x11 && m_x11->HasCursorImages());
}

void ScreenGrabber::UseStream(std::shared_ptr<StreamFrames> stream, const wxString& what)
{
    m_stream = std::move(stream);
    m_streamText = what;
}

void ScreenGrabber::SetWindow(uint32_t window)
{
    if (window == m_windowId)
        return;
    m_window.reset();
    m_windowId = window;
    m_windowShown = -1;
    m_last = LastGrab{};
}

bool ScreenGrabber::CanFollowWindows() const
{
    return !m_stream && m_x11 && X11Window::CanFollow(*m_x11);
}

void ScreenGrabber::Release()
{
    // The window is given back as it was, before the memory goes.
    SetWindow(0);
    m_windowScratch.reset();
    m_windowScratchBytes = 0;
    m_picture.reset();
    m_frame.reset();
    m_view = nullptr;
    m_viewStride = 0;
    m_frameSize = wxSize();
    m_pictureSize = wxSize();
    m_onScreen = PixelRect{};
    m_last = LastGrab{};
    if (m_x11)
        m_x11->ReleaseMemory();
}

wxImage ScreenGrabber::WholeScreen()
{
    ScreenGrabber grabber;
    const wxSize size = grabber.ScreenSize();
    if (!grabber.Grab(size))
        return wxImage();
    // The image takes a copy of its own: the grabber's picture goes with it.
    wxImage image(size, false);
    if (!image.IsOk())
        return wxImage();
    const Picture picture = grabber.LastPicture();
    PictureToRgb(picture.data, picture.stride, size.x, size.y, image.GetData(),
                 static_cast<size_t>(size.x) * 3);
    return image;
}

wxSize ScreenGrabber::ScreenSize() const
{
    if (m_stream)
        return wxSize(m_stream->Width(), m_stream->Height());
    if (m_x11)
        return wxSize(m_x11->ScreenWidth(), m_x11->ScreenHeight());
    return wxScreenDC().GetSize();
}

const unsigned char* ScreenGrabber::Grab(const wxPoint& origin, const wxSize& size)
{
    m_failure.clear();
    const wxSize frameSize(std::max(0, size.x), std::max(0, size.y));
    if (!m_frame || frameSize != m_frameSize)
    {
        m_frame.reset();
        m_frameSize = wxSize();
        // One byte at least, so that an empty region still has a frame.
        m_frame.reset(
            static_cast<unsigned char*>(std::malloc(std::max<size_t>(FrameBytes(frameSize), 1))));
        if (!m_frame)
        {
            NoMemoryFor(frameSize);
            return nullptr;
        }
        m_frameSize = frameSize;
    }
    return GrabInto(origin, size, m_frame.get(), false) == GrabResult::Failed ? nullptr
                                                                              : m_frame.get();
}

FrameSource::GrabResult ScreenGrabber::GrabInto(const wxPoint& origin, const wxSize& size,
                                                unsigned char* frame, bool havePrevious)
{
    if (m_windowId && m_x11 && !m_stream)
        return GrabWindowInto(size, frame, havePrevious);
    const PixelRect region{origin.x, origin.y, std::max(0, size.x), std::max(0, size.y)};
    const wxSize screen = ScreenSize();
    const PixelRect visible = Intersection(region, PixelRect{0, 0, screen.x, screen.y});
    if (!PreparePicture(region, visible))
        return GrabResult::Failed;
    // The same grab as the last one, where only a change would make another
    // frame. While the overlay's marks show (or the last frame holds some),
    // every frame is grabbed afresh: they change on a clock of their own.
    const bool pointer = m_x11 && m_showPointer && m_x11->HasCursorImages();
    const bool marks = m_overlay && m_overlay->Active(InputOverlay::Clock::now());
    const bool sameGrab = havePrevious && !m_pictureReset && m_last.valid && !marks &&
                          m_last.region == region && m_last.screen == screen &&
                          m_last.pointer == pointer;
    bool copied = false;
    if (!visible.IsEmpty())
    {
        if (m_stream)
        {
            // No picture yet, or one of another size: the last picture stays.
            m_view = m_picture.get();
            m_viewStride = static_cast<size_t>(EvenUp(region.width)) * 4;
            copied = m_stream->CopyVisible(visible, PicturePixel(region, visible.x, visible.y),
                                           m_viewStride);
        }
        else if (m_x11)
        {
            // What was drawn up to now is taken before the copy: whatever is
            // drawn during it shows at the next grab.
            const ScreenChanges::Look look = m_x11->LookForChanges(visible, pointer);
            if (sameGrab && !MayHaveChanged(look, visible, pointer))
                return GrabResult::Unchanged;
            copied = CopyWithX11(region, visible);
        }
        else
        {
            CopyWithToolkit(region, visible);
            copied = true;
        }
    }
    else if (sameGrab)
    {
        // Wholly off the screen: black, as it was.
        return GrabResult::Unchanged;
    }
    if (!copied && !m_pictureReset)
    {
        // A refused copy keeps the last frame, pointer and all, and the
        // next grab copies again whatever it finds.
        m_last.valid = false;
        if (havePrevious)
            return GrabResult::Unchanged;
        // Marks of an earlier moment are never converted again: the region
        // is black until a copy succeeds.
        if (m_marksInPicture)
        {
            m_view = m_picture.get();
            m_viewStride = static_cast<size_t>(EvenUp(region.width)) * 4;
            std::memset(m_picture.get(), 0, m_viewStride * EvenUp(region.height));
            m_marksInPicture = false;
        }
    }
    // A picture just made black is converted even when nothing could be
    // copied onto it.
    m_pictureReset = false;
    ConvertToI420(m_view, m_viewStride, EvenUp(region.width), EvenUp(region.height), frame);
    if (copied)
    {
        m_last.valid = true;
        m_last.region = region;
        m_last.screen = screen;
        m_last.pointer = pointer;
    }
    return GrabResult::Written;
}

// Whether the region may look otherwise than at the last grab: anything
// drawn in it, or the pointer drawn into it moved on it, off it or onto it,
// or took another shape. What cannot be told counts as a change.
bool ScreenGrabber::MayHaveChanged(const ScreenChanges::Look& look, const PixelRect& visible,
                                   bool pointer) const
{
    if (look.uncertain || look.drawn)
        return true;
    if (!pointer)
        return false;
    if (look.newPointerShape || !look.pointerKnown || !m_last.cursorKnown)
        return true;
    const int dx = look.pointerX - m_last.pointerX;
    const int dy = look.pointerY - m_last.pointerY;
    if (dx == 0 && dy == 0)
        return false;
    PixelRect moved = m_last.cursorPlacement;
    moved.x += dx;
    moved.y += dy;
    return Overlap(m_last.cursorPlacement, visible) || Overlap(moved, visible);
}

// A new size, or a region whose part on the screen moved within the frame
// (a new origin, a screen that changed size): the picture starts black, and
// only the part on the screen is copied from then on.
bool ScreenGrabber::PreparePicture(const PixelRect& region, const PixelRect& visible)
{
    m_failure.clear();
    const wxSize size(region.width, region.height);
    const PixelRect onScreen = visible.IsEmpty()
                                   ? PixelRect{}
                                   : PixelRect{visible.x - region.x, visible.y - region.y,
                                               visible.width, visible.height};
    if (m_picture && size == m_pictureSize && onScreen == m_onScreen)
        return true;
    // Sizes are counted as the product of two ints, which size_t holds; the
    // factors go to calloc, which refuses a product beyond it.
    const size_t pixels = (static_cast<size_t>(size.x) + (size.x & 1)) *
                          (static_cast<size_t>(size.y) + (size.y & 1));
    if (m_picture && size == m_pictureSize)
    {
        std::memset(m_picture.get(), 0, pixels * 4);
    }
    else
    {
        m_picture.reset();
        m_pictureSize = wxSize();
        // One byte at least, so that an empty region still has a picture.
        m_picture.reset(static_cast<unsigned char*>(std::calloc(std::max<size_t>(pixels, 1), 4)));
        if (!m_picture)
        {
            NoMemoryFor(size);
            return false;
        }
        m_pictureSize = size;
    }
    m_onScreen = onScreen;
    m_pictureReset = true;
    m_marksInPicture = false;
    m_last.valid = false;
    m_view = m_picture.get();
    m_viewStride = static_cast<size_t>(EvenUp(size.x)) * 4;
    return true;
}

// The picture and its frame together, as the user would count them.
void ScreenGrabber::NoMemoryFor(const wxSize& size)
{
    const double pixels =
        (static_cast<double>(size.x) + (size.x & 1)) * (static_cast<double>(size.y) + (size.y & 1));
    m_failure = wxString::Format("not enough memory for a frame of %d x %d (%.0f MB)", size.x,
                                 size.y, (pixels * 4 + pixels * 1.5) / 1e6);
}

unsigned char* ScreenGrabber::PicturePixel(const PixelRect& region, int x, int y) const
{
    return m_picture.get() + static_cast<size_t>(y - region.y) * EvenUp(region.width) * 4 +
           static_cast<size_t>(x - region.x) * 4;
}

bool ScreenGrabber::CopyWithX11(const PixelRect& region, const PixelRect& visible)
{
    CursorImage cursor;
    const bool pointer = m_showPointer && m_x11->HasCursorImages();
    ServerPixels pixels;
    if (m_x11->Copy(visible, &pixels, pointer ? &cursor : nullptr))
    {
        m_last.cursorKnown = pointer && !cursor.argb.empty();
        m_last.cursorPlacement = cursor.Placement();
        m_last.pointerX = cursor.pointerX;
        m_last.pointerY = cursor.pointerY;
        // A whole region of even size in the picture's own layout is
        // converted straight from the server's pixels: no copy at all.
        const bool inPlace = visible == region && region.width % 2 == 0 &&
                             region.height % 2 == 0 && pixels.layout == kPictureLayout;
        if (inPlace)
        {
            m_view = pixels.data;
            m_viewStride = pixels.stride;
        }
        else
        {
            m_view = m_picture.get();
            m_viewStride = static_cast<size_t>(EvenUp(region.width)) * 4;
            ConvertToPicture(pixels.data, pixels.stride, pixels.layout, visible.width,
                             visible.height, PicturePixel(region, visible.x, visible.y),
                             m_viewStride);
        }
        if (pointer)
            BlendCursor(cursor, region, visible, m_view, m_viewStride);
        if (m_overlay)
        {
            const auto now = InputOverlay::Clock::now();
            m_marksInPicture = m_overlay->Active(now);
            m_overlay->Draw(m_view, m_viewStride, region, visible, now);
        }
        return true;
    }
    // A refused copy (the screen changed size) leaves the last picture for
    // this tick; a connection that broke leaves the toolkit's way.
    if (m_x11->IsBroken())
    {
        m_window.reset();
        m_x11.reset();
        m_view = m_picture.get();
        m_viewStride = static_cast<size_t>(EvenUp(region.width)) * 4;
        m_whyNotFaster = wxTRANSLATE("the X connection broke");
        wxLogWarning("%s", Description());
    }
    return false;
}

void ScreenGrabber::CopyWithToolkit(const PixelRect& region, const PixelRect& visible)
{
    wxScreenDC dcScreen;
    ForgetCachedScreen(dcScreen);
    wxBitmap b(visible.width, visible.height, -1);
    {
        wxMemoryDC memDC(b);
        memDC.Blit(0, 0, visible.width, visible.height, &dcScreen, visible.x, visible.y, wxCOPY);
    }
    // The toolkit's picture goes the way of the server's: into the picture,
    // then through the same conversion.
    const wxImage copieEcran = b.ConvertToImage();
    RgbToPicture(copieEcran.GetData(), static_cast<size_t>(visible.width) * 3, visible.width,
                 visible.height, PicturePixel(region, visible.x, visible.y), m_viewStride);
}
