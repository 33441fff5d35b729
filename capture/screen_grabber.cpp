#include "screen_grabber.h"

#include "cursor_blend.h"
#include "stream_frames.h"
#include "x11/toolkit_display.h"
#include "x11_capture.h"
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
        m_whyNotFaster = wxTRANSLATE("asked for");
    else
        Choose(display, fastest);
}

ScreenGrabber::~ScreenGrabber() = default;

void ScreenGrabber::Choose(const std::string& display, GrabMethod fastest)
{
    m_display = display;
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

void ScreenGrabber::Release()
{
    m_frame.reset();
    m_frameSize = wxSize();
    m_onScreen = PixelRect{};
    if (m_x11)
        m_x11->ReleaseMemory();
}

wxImage ScreenGrabber::WholeScreen()
{
    ScreenGrabber grabber;
    const wxSize size = grabber.ScreenSize();
    const unsigned char* frame = grabber.Grab(size);
    if (!frame)
        return wxImage();
    // The image takes a copy of its own: the grabber's frame goes with it.
    wxImage image(size, false);
    if (!image.IsOk())
        return wxImage();
    std::memcpy(image.GetData(), frame, FrameBytes(size));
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
    const PixelRect region{origin.x, origin.y, std::max(0, size.x), std::max(0, size.y)};
    const wxSize screen = ScreenSize();
    const PixelRect visible = Intersection(region, PixelRect{0, 0, screen.x, screen.y});
    if (!PrepareFrame(region, visible))
        return nullptr;
    if (!visible.IsEmpty())
    {
        if (m_stream)
        {
            // No picture yet, or one of another size: the last frame stays.
            m_stream->CopyVisible(visible, FramePixel(region, visible.x, visible.y),
                                  static_cast<size_t>(region.width) * 3);
        }
        else if (m_x11)
        {
            CursorImage cursor;
            const bool pointer = m_showPointer && m_x11->HasCursorImages();
            // The pointer goes only onto a fresh copy: a refused copy keeps
            // the last picture, which has it already.
            if (CopyWithX11(region, visible, pointer ? &cursor : nullptr) && pointer)
                BlendCursor(cursor, region, visible, m_frame.get(), static_cast<size_t>(region.width) * 3);
        }
        else
        {
            CopyWithToolkit(region, visible);
        }
    }
    return m_frame.get();
}

// A new size, or a region whose part on the screen moved within the frame
// (a new origin, a screen that changed size): the frame starts black, and
// only the part on the screen is copied from then on.
bool ScreenGrabber::PrepareFrame(const PixelRect& region, const PixelRect& visible)
{
    m_failure.clear();
    const wxSize size(region.width, region.height);
    const PixelRect onScreen = visible.IsEmpty()
                                   ? PixelRect{}
                                   : PixelRect{visible.x - region.x, visible.y - region.y,
                                               visible.width, visible.height};
    if (m_frame && size == m_frameSize && onScreen == m_onScreen)
        return true;
    if (m_frame && size == m_frameSize)
    {
        std::memset(m_frame.get(), 0, FrameBytes(size));
    }
    else
    {
        m_frame.reset();
        m_frameSize = wxSize();
        // One byte at least, so that an empty region still has a frame.
        const size_t bytes = FrameBytes(size);
        m_frame.reset(static_cast<unsigned char*>(std::calloc(std::max<size_t>(bytes, 1), 1)));
        if (!m_frame)
        {
            m_failure = wxString::Format("not enough memory for a frame of %d x %d (%.0f MB)",
                                         size.x, size.y, bytes / 1e6);
            return false;
        }
        m_frameSize = size;
    }
    m_onScreen = onScreen;
    return true;
}

unsigned char* ScreenGrabber::FramePixel(const PixelRect& region, int x, int y) const
{
    return m_frame.get() + (static_cast<size_t>(y - region.y) * region.width + (x - region.x)) * 3;
}

bool ScreenGrabber::CopyWithX11(const PixelRect& region, const PixelRect& visible, CursorImage* cursor)
{
    if (m_x11->Copy(visible, FramePixel(region, visible.x, visible.y),
                    static_cast<size_t>(region.width) * 3, cursor))
        return true;
    // A refused copy (the screen changed size) leaves the last picture for
    // this tick; a connection that broke leaves the toolkit's way.
    if (m_x11->IsBroken())
    {
        m_x11.reset();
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
    const wxImage copieEcran = b.ConvertToImage();
    const unsigned char* pixels = copieEcran.GetData();
    const size_t rowBytes = static_cast<size_t>(visible.width) * 3;
    for (int y = 0; y < visible.height; ++y)
        std::memcpy(FramePixel(region, visible.x, visible.y + y), pixels + y * rowBytes, rowBytes);
}
