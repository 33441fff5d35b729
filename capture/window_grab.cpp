// The screen grabber's way with one window: its own picture through the
// Composite extension, wherever it goes (see x11_window.h).
#include "screen_grabber.h"

#include "cursor_blend.h"
#include "i420_frame.h"
#include "input_overlay.h"
#include "pixel_format.h"
#include "window_fit.h"
#include "x11_capture.h"
#include "x11_window.h"
#include "lang/translate.h"

#include <wx/log.h>

#include <algorithm>
#include <cstring>

FrameSource::GrabResult ScreenGrabber::GrabWindowInto(const wxSize& size, unsigned char* frame,
                                                      bool havePrevious)
{
    // The picture is the frame's: its own coordinates, all of it "on the
    // screen".
    const PixelRect region{0, 0, std::max(0, size.x), std::max(0, size.y)};
    if (!PreparePicture(region, region))
        return GrabResult::Failed;
    if (!m_window)
    {
        std::string why;
        m_window = X11Window::Follow(*m_x11, m_windowId, &why);
        if (!m_window)
        {
            const wxString reason = wxGetTranslation(wxString::FromUTF8(why), kProgramCatalog);
            return WindowEnded(
                wxString::Format(_("The window %s cannot be recorded (%s): the recording stops."),
                                 wxString::Format("0x%x", static_cast<unsigned>(m_windowId)),
                                 reason),
                region, frame, havePrevious);
        }
    }

    const bool pointer = m_showPointer && m_x11->HasCursorImages();
    const X11Window::Look look = m_window->LookNow(pointer);
    if (look.state == X11Window::State::Gone)
        return WindowEnded(_("The window recorded is gone (closed, or its program ended): the "
                             "recording stops."),
                           region, frame, havePrevious);
    const bool shown = look.state == X11Window::State::Shown;
    TellWindowShown(shown);

    // Drawn only where it is over the window, the topmost one there; a
    // hidden window has nothing over it.
    const bool over = pointer && shown && look.pointerKnown && look.pointerOver;
    const int pointerX = look.pointerX - look.onRoot.x;
    const int pointerY = look.pointerY - look.onRoot.y;
    const bool pointerSame = over == m_last.pointerOverWindow &&
                             (!over || (!look.newPointerShape && m_last.cursorKnown &&
                                        pointerX == m_last.pointerX && pointerY == m_last.pointerY));
    const wxSize picture(m_window->PictureWidth(), m_window->PictureHeight());
    // The overlay's contract: no skip while it is active, nor while the last
    // frame holds marks.
    const bool marks =
        m_marksInPicture || (m_overlay && m_overlay->Active(InputOverlay::Clock::now()));
    if (havePrevious && !m_pictureReset && m_last.valid && !marks && !look.uncertain &&
        !look.drawn && m_last.region == region && m_last.windowPicture == picture && pointerSame)
        return GrabResult::Unchanged;

    CursorImage cursor;
    ServerPixels pixels;
    int width = 0;
    int height = 0;
    const bool copied = m_window->Copy(&pixels, &width, &height, over ? &cursor : nullptr);
    if (!copied)
    {
        // Nothing to read yet (hidden since the start) or refused: the
        // last frame stands, or the picture as it is (black at first).
        m_last.valid = false;
        if (havePrevious && !m_pictureReset)
            return GrabResult::Unchanged;
        ConvertLastPicture(region, frame);
        return GrabResult::Written;
    }

    // The window's picture at its own size, where the pointer and the marks
    // are drawn in its coordinates: the server's pixels themselves when
    // they are in the frames' layout (they may be drawn on), else a copy.
    const bool fits = width == region.width && height == region.height;
    const bool evenFit = fits && width % 2 == 0 && height % 2 == 0;
    unsigned char* source = pixels.data;
    size_t sourceStride = pixels.stride;
    if (pixels.layout == kPictureLayout && (evenFit || !fits))
    {
        // As the server gave it.
    }
    else if (fits)
    {
        source = m_picture.get();
        sourceStride = static_cast<size_t>(EvenUp(region.width)) * 4;
        ConvertToPicture(pixels.data, pixels.stride, pixels.layout, width, height, source,
                         sourceStride);
    }
    else
    {
        sourceStride = static_cast<size_t>(width) * 4;
        source = WindowScratch(sourceStride * static_cast<size_t>(height));
        if (!source)
        {
            NoMemoryFor(wxSize(width, height));
            return GrabResult::Failed;
        }
        ConvertToPicture(pixels.data, pixels.stride, pixels.layout, width, height, source,
                         sourceStride);
    }
    const PixelRect onRoot{look.onRoot.x, look.onRoot.y, width, height};
    m_last.cursorKnown = over && !cursor.argb.empty();
    if (m_last.cursorKnown)
        BlendCursor(cursor, onRoot, onRoot, source, sourceStride);
    if (m_overlay)
    {
        const auto now = InputOverlay::Clock::now();
        m_marksInPicture = m_overlay->Active(now);
        m_overlay->Draw(source, sourceStride, onRoot, onRoot, now);
    }
    if (fits)
    {
        m_view = source;
        m_viewStride = sourceStride;
    }
    else
    {
        m_view = m_picture.get();
        m_viewStride = static_cast<size_t>(EvenUp(region.width)) * 4;
        ScaleIntoPlace(source, sourceStride, width, height, m_view, m_viewStride, region.width,
                       region.height, FitInside(width, height, region.width, region.height));
    }
    m_pictureReset = false;
    ConvertToI420(m_view, m_viewStride, EvenUp(region.width), EvenUp(region.height), frame);
    m_last.valid = true;
    m_last.region = region;
    m_last.windowPicture = wxSize(width, height);
    m_last.pointerOverWindow = over;
    m_last.pointerX = pointerX;
    m_last.pointerY = pointerY;
    return GrabResult::Written;
}

// The stream ends with the last picture: sent again where the caller holds
// it, converted where it does not (black when there never was one).
FrameSource::GrabResult ScreenGrabber::WindowEnded(const wxString& why, const PixelRect& region,
                                                   unsigned char* frame, bool havePrevious)
{
    m_failure = why;
    m_last.valid = false;
    if (!havePrevious)
        ConvertLastPicture(region, frame);
    return GrabResult::Ended;
}

// What the last grab converted, converted again: the server's pixels or the
// picture, black when it was just made or held marks of an earlier moment.
void ScreenGrabber::ConvertLastPicture(const PixelRect& region, unsigned char* frame)
{
    if (m_marksInPicture || m_pictureReset || !m_view)
    {
        m_view = m_picture.get();
        m_viewStride = static_cast<size_t>(EvenUp(region.width)) * 4;
        if (m_marksInPicture)
            std::memset(m_picture.get(), 0, m_viewStride * EvenUp(region.height));
        m_marksInPicture = false;
    }
    m_pictureReset = false;
    ConvertToI420(m_view, m_viewStride, EvenUp(region.width), EvenUp(region.height), frame);
}

// Said once each time the window hides or shows again, and at the first
// grab when it starts hidden.
void ScreenGrabber::TellWindowShown(bool shown)
{
    const int now = shown ? 1 : 0;
    if (now == m_windowShown)
        return;
    const bool first = m_windowShown < 0;
    m_windowShown = now;
    if (!shown)
        wxLogMessage(_("The window recorded is hidden (minimised or unmapped): the video keeps "
                       "its last picture until it shows again."));
    else if (!first)
        wxLogMessage(_("The window recorded shows again."));
}

unsigned char* ScreenGrabber::WindowScratch(size_t bytes)
{
    if (bytes > m_windowScratchBytes || !m_windowScratch)
    {
        m_windowScratch.reset(static_cast<unsigned char*>(std::malloc(std::max<size_t>(bytes, 1))));
        m_windowScratchBytes = m_windowScratch ? bytes : 0;
    }
    return m_windowScratch.get();
}
