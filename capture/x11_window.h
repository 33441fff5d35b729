// One window followed on the X11 capture's connection, wherever it goes:
// the Composite extension keeps the window's own picture off the screen
// (automatic redirection, so that the server still paints the screen as
// before), which is named as a pixmap and read like the screen, so that the
// window shows whole while covered or partly off the screen. The pixmap is
// named again whenever the window gets a new one: after a resize (even one
// there and back), and when it, or its frame, is mapped again. DAMAGE on
// the window tells whether anything was drawn in it since the last look;
// its structure events tell of maps, unmaps, resizes and its end.
#ifndef TARVION_X11_WINDOW_H
#define TARVION_X11_WINDOW_H

#include "capture_geometry.h"
#include "x11_capture.h"

#include <cstdint>
#include <memory>
#include <string>

struct CursorImage;

class X11Window
{
public:
    // Where the window stands.
    enum class State
    {
        Shown,   // viewable: its picture can be read
        Hidden,  // unmapped or minimised (itself or its frame)
        Gone     // destroyed, or never was a window
    };

    // What one look found.
    struct Look
    {
        State state = State::Gone;
        // Its rectangle on the root, its border included.
        PixelRect onRoot;
        // Nothing can be said of what was drawn: anything may have changed.
        bool uncertain = true;
        // Something was drawn in it since the last look, or it has a new
        // picture (resized, mapped again).
        bool drawn = false;
        // Where the pointer is, when asked and known, and whether the
        // window is the topmost one under it.
        bool pointerKnown = false;
        int pointerX = 0;
        int pointerY = 0;
        bool pointerOver = false;
        // The pointer took another shape since the last look.
        bool newPointerShape = false;
    };

    // Follows the window. None, with the reason, when the server has no
    // Composite extension (0.2 or later), when the window's pixels are not
    // 8-bit true colour, or when it is not a window.
    static std::unique_ptr<X11Window> Follow(X11Capture& capture, uint32_t window,
                                             std::string* why);
    // Gives the window back as it was: not redirected by this program, no
    // pixmap, no watch.
    ~X11Window();
    X11Window(const X11Window&) = delete;
    X11Window& operator=(const X11Window&) = delete;

    uint32_t Id() const { return m_window; }
    // The size of the picture Copy reads: the window's when it was last
    // named. While the window is hidden, its last picture stays readable.
    int PictureWidth() const { return m_pixmap ? m_pixmapWidth : 0; }
    int PictureHeight() const { return m_pixmap ? m_pixmapHeight : 0; }

    // Whether the server can keep windows' pictures (Composite 0.2).
    static bool CanFollow(const X11Capture& capture);

    // Where the window is and what changed since the last look, in one
    // round trip; with `pointer`, the pointer's place as well.
    Look LookNow(bool pointer);

    // Copies the window's picture as the last look found it, with the
    // pointer's picture when asked; *width and *height are its size. A
    // hidden window's is the last picture it had. False when there is none
    // (hidden since it was followed) or the server refused (the window
    // changed meanwhile: the next look names its new picture).
    bool Copy(ServerPixels* pixels, int* width, int* height, CursorImage* cursor);

private:
    X11Window(X11Capture& capture, uint32_t window);
    void Name();
    void HearEvents(Look* look);
    bool OtherSize(const void* configureEvent) const;
    void FindTopLevel();

    X11Capture& m_capture;
    const uint32_t m_window;
    uint32_t m_topLevel = 0;  // its frame, or itself: the root's child it lies in
    DrawableFormat m_format;
    uint8_t m_damageEvents = 0;
    uint8_t m_fixesEvents = 0;
    bool m_watchesDamage = false;
    uint32_t m_damage = 0;
    uint32_t m_drawn = 0;  // the region its damage is moved into
    uint32_t m_pixmap = 0;
    int m_pixmapWidth = 0;
    int m_pixmapHeight = 0;
    bool m_rename = true;  // a new picture is due: name it at the next look
    bool m_gone = false;
    bool m_reparented = false;  // its top-level is to be found again
    bool m_wasShown = false;
};

#endif
