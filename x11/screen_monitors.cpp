/*
 * Opens a short-lived connection to the X server and asks it for the screen size, then for the
 * monitors if RandR is new enough. An unreachable display gives no result at all, while a failure
 * after connecting gives the size with an empty monitor list, so callers must handle both.
 */
#include "screen_monitors.h"

#include "x11_connection.h"

#include <xcb/randr.h>

namespace
{
// Monitors came with XRandR 1.5; older servers answer the request with an
// error, asked or not, so the version is asked first.
bool HasMonitors(const X11Connection& connection)
{
    // This reply belongs to the connection's cache and must not be freed, hence no XcbReply around
    // it.
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!randr || !randr->present)
        return false;
    const XcbReply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    // The minor version counts only under major 1: 1.4 is refused, 1.5 passes, and 2.0 passes by
    // its major number.
    return version && (version->major_version > 1 ||
                       (version->major_version == 1 && version->minor_version >= 5));
}

std::string AtomName(const X11Connection& connection, xcb_atom_t atom)
{
    if (atom == XCB_NONE)
        return std::string();
    const XcbReply<xcb_get_atom_name_reply_t> name(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, atom), nullptr));
    if (!name)
        return std::string();
    // The name in the reply has no terminating zero, so its length has to be passed along.
    return std::string(xcb_get_atom_name_name(name.get()),
                       static_cast<size_t>(xcb_get_atom_name_name_length(name.get())));
}
}

std::optional<X11ScreenMonitors> QueryScreenMonitors(const std::string& display)
{
    if (display.empty())
        return std::nullopt;
    const X11Connection connection(display);
    if (!connection.IsOpen())
        return std::nullopt;
    X11ScreenMonitors screen;
    screen.width = connection.Screen()->width_in_pixels;
    screen.height = connection.Screen()->height_in_pixels;
    if (!HasMonitors(connection))
        return screen;

    // Only the monitors that show something: a monitor defined on an output
    // that is switched off is left out.
    const XcbReply<xcb_randr_get_monitors_reply_t> reply(xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, connection.Root(), 1), nullptr));
    if (!reply)
        return screen;
    // Each step must go through the xcb function, because an entry is followed by its list of
    // outputs and so varies in size.
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
         xcb_randr_monitor_info_next(&it))
    {
        const xcb_randr_monitor_info_t& info = *it.data;
        screen.monitors.push_back(X11Monitor{AtomName(connection, info.name), info.x, info.y,
                                             info.width, info.height, info.primary != 0});
    }
    return screen;
}
