#include "screen_grabber.h"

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
#ifdef __WXGTK__
    const wxDisplayInfo info = wxGetDisplayInfo();
    if (info.type == wxDisplayX11 && info.dpy)
    {
        *display = XDisplayString(static_cast<Display*>(info.dpy));
        return true;
    }
    *why = info.type == wxDisplayWayland ? wxTRANSLATE("the desktop is Wayland, not X11")
                                         : wxTRANSLATE("no X11 display");
#else
    wxUnusedVar(display);
    *why = wxTRANSLATE("not an X11 desktop");
#endif
    return false;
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
        case GrabMethod::Toolkit:
            break;
    }
    return wxString::Format(_("Screen capture: the toolkit's screen context (%s)."), why);
}

wxSize ScreenGrabber::ScreenSize() const
{
    if (m_x11)
        return wxSize(m_x11->ScreenWidth(), m_x11->ScreenHeight());
    return wxScreenDC().GetSize();
}

const unsigned char* ScreenGrabber::Grab(const wxSize& size)
{
    const wxSize screen = ScreenSize();
    const wxSize onScreen(std::max(0, std::min(size.x, screen.x)), std::max(0, std::min(size.y, screen.y)));

    // A new size, or a screen that changed size: the frame starts black, and
    // only the part on the screen is copied from then on.
    if (size != m_frameSize || onScreen != m_onScreen)
    {
        m_frame.assign(FrameBytes(size), 0);
        m_frameSize = size;
        m_onScreen = onScreen;
    }
    if (onScreen.x > 0 && onScreen.y > 0)
    {
        if (m_x11)
            CopyWithX11(onScreen);
        else
            CopyWithToolkit(onScreen);
    }
    return m_frame.data();
}

void ScreenGrabber::CopyWithX11(const wxSize& area)
{
    if (m_x11->Copy(area.x, area.y, m_frame.data(), static_cast<size_t>(m_frameSize.x) * 3))
        return;
    // A refused copy (the screen changed size) leaves the last picture for
    // this tick; a connection that broke leaves the toolkit's way.
    if (m_x11->IsBroken())
    {
        m_x11.reset();
        m_whyNotFaster = wxTRANSLATE("the X connection broke");
        wxLogWarning("%s", Description());
    }
}

void ScreenGrabber::CopyWithToolkit(const wxSize& area)
{
    wxScreenDC dcScreen;
    ForgetCachedScreen(dcScreen);
    wxBitmap b(area.x, area.y, -1);
    {
        wxMemoryDC memDC(b);
        memDC.Blit(0, 0, area.x, area.y, &dcScreen, 0, 0, wxCOPY);
    }
    const wxImage copieEcran = b.ConvertToImage();
    const unsigned char* pixels = copieEcran.GetData();
    const size_t rowBytes = static_cast<size_t>(area.x) * 3;
    const size_t frameRow = static_cast<size_t>(m_frameSize.x) * 3;
    for (int y = 0; y < area.y; ++y)
        std::memcpy(&m_frame[y * frameRow], pixels + y * rowBytes, rowBytes);
}

void ScreenGrabber::Release()
{
    std::vector<unsigned char>().swap(m_frame);
    m_frameSize = wxSize();
    m_onScreen = wxSize();
    if (m_x11)
        m_x11->ReleaseMemory();
}
