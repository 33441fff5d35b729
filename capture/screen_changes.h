// What changed on an X screen since the last look, so that a grab of a
// screen where nothing moved can be skipped: the X server's DAMAGE extension
// collects every area drawn on the root window and its children; at each
// look the collected areas are taken (and so emptied) and matched against
// the area to grab, in one round trip that also reads where the pointer is.
// XFixes tells of each new pointer shape. The look is taken before the copy
// it decides on, so that anything drawn during a copy shows at the next
// look.
#ifndef TARVION_SCREEN_CHANGES_H
#define TARVION_SCREEN_CHANGES_H

#include "capture_geometry.h"

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>

// Whether DAMAGE and XFixes' regions can be had on that connection, with
// the first event number of each; asks their versions, which each
// connection must do before anything else of theirs.
bool CanWatchDamage(xcb_connection_t* connection, uint8_t* damageEvents, uint8_t* fixesEvents);

class ScreenChanges
{
public:
    // What one look found.
    struct Look
    {
        // Nothing can be said (an error came back, or the server did not
        // answer): anything may have changed.
        bool uncertain = true;
        // Something was drawn within the area since the last look.
        bool drawn = false;
        // The pointer took another shape since the last look.
        bool newPointerShape = false;
        // Where the pointer is, when asked and known.
        bool pointerKnown = false;
        int pointerX = 0;
        int pointerY = 0;
    };

    // Watches the root window on that connection; none when the server
    // lacks DAMAGE, or XFixes 2 (which the caller has asked for already), or
    // refuses the watch.
    static std::unique_ptr<ScreenChanges> Watch(xcb_connection_t* connection, xcb_window_t root);
    // Ends the watch, so that the server keeps no record for it.
    ~ScreenChanges();
    ScreenChanges(const ScreenChanges&) = delete;
    ScreenChanges& operator=(const ScreenChanges&) = delete;

    // Takes what was drawn since the last look and says whether any of it
    // lies in `area`; with `pointer`, reads where the pointer is as well.
    Look Take(const PixelRect& area, bool pointer);

private:
    ScreenChanges(xcb_connection_t* connection, xcb_window_t root, uint8_t fixesEvents);

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    uint8_t m_fixesEvents;  // XFixes' first event number
    uint32_t m_damage = 0;
    uint32_t m_drawn = 0;  // the region the damage is moved into
    uint32_t m_area = 0;   // the region of the area looked at
};

#endif
