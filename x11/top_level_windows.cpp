#include "top_level_windows.h"

#include "x11_connection.h"

#include <cstring>

namespace
{
// A window manager nests the client at most a few windows deep in its frame.
constexpr int kClientDepth = 3;

xcb_atom_t WmStateAtom(const X11Connection& connection)
{
    const char* name = "WM_STATE";
    const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(std::strlen(name)), name),
        nullptr));
    return atom ? atom->atom : XCB_NONE;
}

bool HasWmState(const X11Connection& connection, xcb_window_t window, xcb_atom_t wmState)
{
    if (wmState == XCB_NONE)
        return false;
    const XcbReply<xcb_get_property_reply_t> property(xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
        nullptr));
    return property && property->type != XCB_NONE;
}

// The windows below a top-level one, breadth first, a few levels deep.
std::vector<WindowBelow> WindowsBelow(const X11Connection& connection, xcb_window_t top,
                                      xcb_atom_t wmState)
{
    std::vector<WindowBelow> below;
    std::vector<xcb_window_t> level{top};
    for (int depth = 0; depth < kClientDepth && !level.empty(); ++depth)
    {
        std::vector<xcb_window_t> next;
        for (const xcb_window_t parent : level)
        {
            const XcbReply<xcb_query_tree_reply_t> tree(
                xcb_query_tree_reply(connection, xcb_query_tree(connection, parent), nullptr));
            if (!tree)
                continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.get());
            const int count = xcb_query_tree_children_length(tree.get());
            for (int i = count - 1; i >= 0; --i)
            {
                const XcbReply<xcb_get_window_attributes_reply_t> a(xcb_get_window_attributes_reply(
                    connection, xcb_get_window_attributes(connection, children[i]), nullptr));
                const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
                below.push_back({children[i], viewable, HasWmState(connection, children[i], wmState)});
                if (viewable)
                    next.push_back(children[i]);
            }
        }
        level = std::move(next);
    }
    return below;
}

WindowRect RootRect(const X11Connection& connection, xcb_window_t window)
{
    const XcbReply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr));
    const XcbReply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, connection.Root(), 0, 0), nullptr));
    if (!g || !at)
        return WindowRect{};
    // The translation gives the inside's corner; the border lies around it.
    return WindowRect{at->dst_x - g->border_width, at->dst_y - g->border_width,
                      g->width + 2 * g->border_width, g->height + 2 * g->border_width};
}
}

std::vector<ShownWindow> ShownWindows(const std::string& display)
{
    std::vector<ShownWindow> windows;
    if (display.empty())
        return windows;
    // A connection of its own: a window that disappears while it is looked
    // at gives an error reply here, instead of reaching the toolkit's
    // handler of X errors.
    const X11Connection connection(display);
    if (!connection.IsOpen())
        return windows;
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, connection.Root()), nullptr));
    if (!tree)
        return windows;
    const xcb_atom_t wmState = WmStateAtom(connection);
    // The children come bottom first; all questions go out before the first
    // answer is read.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = 0; i < count; ++i)
    {
        attributes.push_back(xcb_get_window_attributes(connection, children[i]));
        geometries.push_back(xcb_get_geometry(connection, children[i]));
    }
    std::vector<xcb_window_t> shown;
    for (int i = count - 1; i >= 0; --i)
    {
        const XcbReply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(connection, attributes[i], nullptr));
        const XcbReply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(connection, geometries[i], nullptr));
        if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE &&
            a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
        {
            ShownWindow window;
            window.frame = children[i];
            window.frameRect = WindowRect{g->x, g->y, g->width + 2 * g->border_width,
                                          g->height + 2 * g->border_width};
            windows.push_back(window);
        }
    }
    for (ShownWindow& window : windows)
    {
        window.client = ClientOf(window.frame, HasWmState(connection, window.frame, wmState),
                                 WindowsBelow(connection, window.frame, wmState));
        window.clientRect =
            window.client == window.frame ? window.frameRect : RootRect(connection, window.client);
    }
    return windows;
}

std::vector<wxRect> TopLevelWindowRects(const std::string& display)
{
    std::vector<wxRect> rects;
    for (const ShownWindow& window : ShownWindows(display))
    {
        const WindowRect& r = window.frameRect;
        rects.emplace_back(r.x, r.y, r.width, r.height);
    }
    return rects;
}
