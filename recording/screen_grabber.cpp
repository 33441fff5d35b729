#include "screen_grabber.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/graphics.h>
#ifdef __WXGTK3__
#include <cairo.h>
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
}

size_t FrameBytes(const wxSize& size)
{
    return static_cast<size_t>(size.x) * static_cast<size_t>(size.y) * 3;
}

const unsigned char* ScreenGrabber::Grab(const wxSize& size)
{
    m_frame.assign(FrameBytes(size), 0);

    wxScreenDC dcScreen;
    const wxSize screen = dcScreen.GetSize();
    const wxSize copied(std::min(size.x, screen.x), std::min(size.y, screen.y));
    if (copied.x <= 0 || copied.y <= 0)
        return m_frame.data();

    // Only the part that lies on the screen is copied; the rest of the frame
    // stays black.
    ForgetCachedScreen(dcScreen);
    wxBitmap b(copied.x, copied.y, -1);
    {
        wxMemoryDC memDC(b);
        memDC.Blit(0, 0, copied.x, copied.y, &dcScreen, 0, 0, wxCOPY);
    }
    const wxImage copieEcran = b.ConvertToImage();
    const unsigned char* pixels = copieEcran.GetData();
    const size_t rowBytes = static_cast<size_t>(copied.x) * 3;
    for (int y = 0; y < copied.y; ++y)
        std::memcpy(&m_frame[static_cast<size_t>(y) * size.x * 3], pixels + y * rowBytes, rowBytes);
    return m_frame.data();
}
