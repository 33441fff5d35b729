#include "x11_window.h"

#include "cursor_blend.h"
#include "screen_changes.h"
#include "x11/window_lookup.h"

#include <wx/translation.h>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/xfixes.h>

namespace
{
// Structure events tell of its maps, unmaps, resizes, new parent and end.
constexpr uint32_t kStructureEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;

bool HasComposite(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_composite_id);
    if (!extension || !extension->present)
        return false;
    // Naming a window's pixmap came with version 0.2.
    const XcbReply<xcb_composite_query_version_reply_t> version(xcb_composite_query_version_reply(
        connection, xcb_composite_query_version(connection, 0, 4), nullptr));
    return version && (version->major_version > 0 || version->minor_version >= 2);
}
}

bool X11Window::CanFollow(const X11Capture& capture)
{
    return HasComposite(capture.Connection());
}

std::unique_ptr<X11Window> X11Window::Follow(X11Capture& capture, uint32_t window,
                                             std::string* why)
{
    const X11Connection& connection = capture.Connection();
    if (!HasComposite(connection))
    {
        *why = wxTRANSLATE("the X server has no Composite extension");
        return nullptr;
    }
    const WindowLookup found = LookUpWindow(connection, window);
    if (found.answer != WindowLookup::Answer::Window)
    {
        *why = wxTRANSLATE("no window with pixels has that id");
        return nullptr;
    }
    const auto format = capture.FormatOf(found.depth, found.visual);
    if (!format)
    {
        *why = wxTRANSLATE("the window's pixels are not 8-bit true colour");
        return nullptr;
    }

    std::unique_ptr<X11Window> followed(new X11Window(capture, window));
    followed->m_format = *format;
    // The screen's own watch would take this one's events.
    capture.EndScreenWatch();
    xcb_generic_error_t* error = xcb_request_check(
        connection,
        xcb_composite_redirect_window_checked(connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    if (error)
    {
        free(error);
        *why = wxTRANSLATE("the X server would not keep the window's picture");
        followed->m_gone = true;
        return nullptr;
    }
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &kStructureEvents);
    followed->FindTopLevel();
    followed->m_watchesDamage =
        CanWatchDamage(connection, &followed->m_damageEvents, &followed->m_fixesEvents);
    if (followed->m_watchesDamage)
    {
        followed->m_damage = xcb_generate_id(connection);
        followed->m_drawn = xcb_generate_id(connection);
        xcb_damage_create(connection, followed->m_damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        xcb_xfixes_create_region(connection, followed->m_drawn, 0, nullptr);
        xcb_xfixes_select_cursor_input(connection, capture.Root(),
                                       XCB_XFIXES_CURSOR_NOTIFY_MASK_DISPLAY_CURSOR);
    }
    xcb_flush(connection);
    return followed;
}

X11Window::X11Window(X11Capture& capture, uint32_t window) : m_capture(capture), m_window(window)
{
}

X11Window::~X11Window()
{
    const X11Connection& connection = m_capture.Connection();
    if (connection.IsBroken())
        return;
    // Requests on a window that has gone meanwhile come back as errors,
    // which are read and dropped below.
    if (!m_gone)
    {
        xcb_composite_unredirect_window(connection, m_window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        const uint32_t none = 0;
        xcb_change_window_attributes(connection, m_window, XCB_CW_EVENT_MASK, &none);
        if (m_topLevel && m_topLevel != m_window)
            xcb_change_window_attributes(connection, m_topLevel, XCB_CW_EVENT_MASK, &none);
        if (m_damage)
            xcb_damage_destroy(connection, m_damage);
    }
    if (m_pixmap)
        xcb_free_pixmap(connection, m_pixmap);
    if (m_drawn)
        xcb_xfixes_destroy_region(connection, m_drawn);
    if (m_watchesDamage)
        xcb_xfixes_select_cursor_input(connection, m_capture.Root(), 0);
    // A round trip, so that every error of the requests above has come.
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
        free(event);
}

// The root's child the window lies in: its frame under a window manager,
// whose maps and unmaps (minimising) the window is not told of.
void X11Window::FindTopLevel()
{
    const X11Connection& connection = m_capture.Connection();
    if (m_topLevel && m_topLevel != m_window)
    {
        const uint32_t none = 0;
        xcb_change_window_attributes(connection, m_topLevel, XCB_CW_EVENT_MASK, &none);
    }
    m_topLevel = 0;
    xcb_window_t window = m_window;
    // A window manager nests windows a few deep: the walk is bounded all
    // the same.
    for (int depth = 0; depth < 16; ++depth)
    {
        const XcbReply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree)
            return;
        if (tree->parent == tree->root)
        {
            m_topLevel = window;
            break;
        }
        window = tree->parent;
    }
    if (m_topLevel && m_topLevel != m_window)
        xcb_change_window_attributes(connection, m_topLevel, XCB_CW_EVENT_MASK, &kStructureEvents);
}

X11Window::Look X11Window::LookNow(bool pointer)
{
    Look look;
    if (m_gone)
        return look;
    const X11Connection& connection = m_capture.Connection();
    // Every question goes out before the first answer is read: one round
    // trip. The damage is taken before the copy it decides on, so that
    // anything drawn during the copy shows at the next look.
    const auto attributesCookie = xcb_get_window_attributes(connection, m_window);
    const auto geometryCookie = xcb_get_geometry(connection, m_window);
    const auto placeCookie = xcb_translate_coordinates(connection, m_window, m_capture.Root(), 0, 0);
    xcb_xfixes_fetch_region_cookie_t fetched{};
    if (m_watchesDamage)
    {
        xcb_damage_subtract(connection, m_damage, XCB_NONE, m_drawn);
        fetched = xcb_xfixes_fetch_region(connection, m_drawn);
    }
    xcb_query_pointer_cookie_t where{};
    if (pointer)
        where = xcb_query_pointer(connection, m_capture.Root());

    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, attributesCookie, nullptr));
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, geometryCookie, nullptr));
    const XcbReply<xcb_translate_coordinates_reply_t> place(
        xcb_translate_coordinates_reply(connection, placeCookie, nullptr));
    XcbReply<xcb_xfixes_fetch_region_reply_t> region;
    if (m_watchesDamage)
        region.reset(xcb_xfixes_fetch_region_reply(connection, fetched, nullptr));
    XcbReply<xcb_query_pointer_reply_t> at;
    if (pointer)
        at.reset(xcb_query_pointer_reply(connection, where, nullptr));
    HearEvents(&look);

    if (m_gone || !attributes || !geometry || !place)
    {
        // No answer about a window that was there: it has gone, unless the
        // connection itself broke, which the copy tells.
        m_gone = m_gone || !connection.IsBroken();
        look.state = State::Gone;
        return look;
    }
    const int border = geometry->border_width;
    look.onRoot = PixelRect{place->dst_x - border, place->dst_y - border,
                            geometry->width + 2 * border, geometry->height + 2 * border};
    const bool shown = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    look.state = shown ? State::Shown : State::Hidden;
    if (region)
        look.drawn = region->extents.width > 0 && region->extents.height > 0;
    else
        look.uncertain = true;
    if (at && at->same_screen)
    {
        look.pointerKnown = true;
        look.pointerX = at->root_x;
        look.pointerY = at->root_y;
        look.pointerOver = at->child == m_topLevel && look.onRoot.Contains(at->root_x, at->root_y);
    }
    // A new picture is the window's whenever it is mapped or resized.
    if (shown && (m_rename || !m_wasShown || look.onRoot.width != m_pixmapWidth ||
                  look.onRoot.height != m_pixmapHeight))
    {
        m_pixmapWidth = look.onRoot.width;
        m_pixmapHeight = look.onRoot.height;
        Name();
        look.drawn = true;
    }
    m_wasShown = shown;
    if (shown && !m_pixmap)
        look.uncertain = true;
    return look;
}

void X11Window::HearEvents(Look* look)
{
    const X11Connection& connection = m_capture.Connection();
    bool error = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
    {
        const uint8_t type = event->response_type & 0x7f;
        if (type == 0)
            error = true;
        else if (type == XCB_DESTROY_NOTIFY &&
                 reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == m_window)
            m_gone = true;
        else if (type == XCB_MAP_NOTIFY)
            m_rename = true;
        else if (type == XCB_CONFIGURE_NOTIFY && OtherSize(event))
            m_rename = true;
        else if (type == XCB_REPARENT_NOTIFY)
            m_rename = m_reparented = true;
        else if (m_watchesDamage && type == m_fixesEvents + XCB_XFIXES_CURSOR_NOTIFY)
            look->newPointerShape = true;
        free(event);
    }
    if (m_reparented && !m_gone)
    {
        m_reparented = false;
        FindTopLevel();
    }
    // An error of a request without a reply (the damage's, the name's)
    // leaves what was drawn unknown.
    look->uncertain = !m_watchesDamage || error;
}

// A window resized gets a new picture, which a name given before does not
// follow: a resize there and back between two looks leaves the window at
// the size last named, with the old picture under the name.
bool X11Window::OtherSize(const void* event) const
{
    const auto* configure = static_cast<const xcb_configure_notify_event_t*>(event);
    return configure->window == m_window &&
           (configure->width + 2 * configure->border_width != m_pixmapWidth ||
            configure->height + 2 * configure->border_width != m_pixmapHeight);
}

void X11Window::Name()
{
    const X11Connection& connection = m_capture.Connection();
    if (m_pixmap)
        xcb_free_pixmap(connection, m_pixmap);
    m_pixmap = xcb_generate_id(connection);
    xcb_generic_error_t* error = xcb_request_check(
        connection, xcb_composite_name_window_pixmap_checked(connection, m_window, m_pixmap));
    m_rename = error != nullptr;
    if (error)
    {
        // Unmapped meanwhile: named once it shows again.
        free(error);
        m_pixmap = 0;
    }
}

bool X11Window::Copy(ServerPixels* pixels, int* width, int* height, CursorImage* cursor)
{
    *width = m_pixmapWidth;
    *height = m_pixmapHeight;
    if (!m_pixmap || m_gone)
        return false;
    if (m_capture.CopyFrom(m_pixmap, PixelRect{0, 0, m_pixmapWidth, m_pixmapHeight}, m_format,
                           pixels, cursor))
        return true;
    m_rename = true;
    return false;
}
