#include "screen_changes.h"

#include "x11/x11_connection.h"

#include <xcb/damage.h>
#include <xcb/xfixes.h>

#include <algorithm>
#include <climits>

namespace
{
// xcb's rectangles are 16-bit: the area clipped to what they can hold
// (a screen is never larger).
xcb_rectangle_t ToXcb(const PixelRect& area)
{
    const auto clip = [](long long v, long long low, long long high) {
        return std::clamp(v, low, high);
    };
    const long long x = clip(area.x, SHRT_MIN, SHRT_MAX);
    const long long y = clip(area.y, SHRT_MIN, SHRT_MAX);
    return xcb_rectangle_t{static_cast<int16_t>(x), static_cast<int16_t>(y),
                           static_cast<uint16_t>(clip(area.Right() - x, 0, USHRT_MAX)),
                           static_cast<uint16_t>(clip(area.Bottom() - y, 0, USHRT_MAX))};
}
}

bool CanWatchDamage(xcb_connection_t* connection, uint8_t* damageEvents, uint8_t* fixesEvents)
{
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(connection, &xcb_damage_id);
    const xcb_query_extension_reply_t* fixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!damage || !damage->present || !fixes || !fixes->present)
        return false;
    // DAMAGE answers nothing before the client has said which version it
    // speaks; XFixes' regions came with its version 2.
    const XcbReply<xcb_damage_query_version_reply_t> damageVersion(xcb_damage_query_version_reply(
        connection, xcb_damage_query_version(connection, 1, 1), nullptr));
    const XcbReply<xcb_xfixes_query_version_reply_t> fixesVersion(xcb_xfixes_query_version_reply(
        connection, xcb_xfixes_query_version(connection, 4, 0), nullptr));
    *damageEvents = damage->first_event;
    *fixesEvents = fixes->first_event;
    return damageVersion && damageVersion->major_version >= 1 && fixesVersion &&
           fixesVersion->major_version >= 2;
}

std::unique_ptr<ScreenChanges> ScreenChanges::Watch(xcb_connection_t* connection,
                                                    xcb_window_t root)
{
    uint8_t damageEvents = 0;
    uint8_t fixesEvents = 0;
    if (!CanWatchDamage(connection, &damageEvents, &fixesEvents))
        return nullptr;

    std::unique_ptr<ScreenChanges> changes(new ScreenChanges(connection, root, fixesEvents));
    changes->m_damage = xcb_generate_id(connection);
    changes->m_drawn = xcb_generate_id(connection);
    changes->m_area = xcb_generate_id(connection);
    // NonEmpty sends one event each time the damage goes from nothing to
    // something: at most one between two looks.
    const xcb_void_cookie_t created = xcb_damage_create_checked(
        connection, changes->m_damage, root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
    xcb_xfixes_create_region(connection, changes->m_drawn, 0, nullptr);
    xcb_xfixes_create_region(connection, changes->m_area, 0, nullptr);
    xcb_xfixes_select_cursor_input(connection, root, XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    if (xcb_generic_error_t* error = xcb_request_check(connection, created))
    {
        free(error);
        changes->m_damage = 0;
        return nullptr;
    }
    return changes;
}

ScreenChanges::ScreenChanges(xcb_connection_t* connection, xcb_window_t root, uint8_t fixesEvents)
    : m_connection(connection), m_root(root), m_fixesEvents(fixesEvents)
{
}

ScreenChanges::~ScreenChanges()
{
    if (xcb_connection_has_error(m_connection))
        return;
    xcb_xfixes_select_cursor_input(m_connection, m_root, 0);
    if (m_damage)
        xcb_damage_destroy(m_connection, m_damage);
    xcb_xfixes_destroy_region(m_connection, m_drawn);
    xcb_xfixes_destroy_region(m_connection, m_area);
    xcb_flush(m_connection);
    // What came meanwhile is of no use any more.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
        free(event);
}

ScreenChanges::Look ScreenChanges::Take(const PixelRect& area, bool pointer)
{
    // All the damage so far moves into m_drawn, then is cut to the area:
    // the server does the sums, and one reply says whether anything is left.
    xcb_damage_subtract(m_connection, m_damage, XCB_NONE, m_drawn);
    const xcb_rectangle_t rect = ToXcb(area);
    xcb_xfixes_set_region(m_connection, m_area, 1, &rect);
    xcb_xfixes_intersect_region(m_connection, m_drawn, m_area, m_drawn);
    const xcb_xfixes_fetch_region_cookie_t fetched = xcb_xfixes_fetch_region(m_connection, m_drawn);
    xcb_query_pointer_cookie_t where{};
    if (pointer)
        where = xcb_query_pointer(m_connection, m_root);

    Look look;
    const XcbReply<xcb_xfixes_fetch_region_reply_t> region(
        xcb_xfixes_fetch_region_reply(m_connection, fetched, nullptr));
    if (pointer)
    {
        const XcbReply<xcb_query_pointer_reply_t> at(
            xcb_query_pointer_reply(m_connection, where, nullptr));
        if (at && at->same_screen)
        {
            look.pointerKnown = true;
            look.pointerX = at->root_x;
            look.pointerY = at->root_y;
        }
    }
    if (!region)
        return look;
    look.uncertain = false;
    look.drawn = region->extents.width > 0 && region->extents.height > 0;

    // Errors of the requests without replies came back before the reply
    // that followed them; a new pointer shape is an event of its own.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == 0)
            look.uncertain = true;
        else if (type == m_fixesEvents + XCB_XFIXES_CURSOR_NOTIFY)
            look.newPointerShape = true;
        free(event);
    }
    return look;
}
