#include "top_level_windows.h"

#include "x11_connection.h"

std::vector<wxRect> TopLevelWindowRects(const std::string& display)
{
    std::vector<wxRect> rects;
    if (display.empty())
        return rects;
    // A connection of its own: a window that disappears while it is looked
    // at gives an error reply here, instead of reaching the toolkit's
    // handler of X errors.
    const X11Connection connection(display);
    if (!connection.IsOpen())
        return rects;
    const XcbReply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(connection, xcb_query_tree(connection, connection.Root()), nullptr));
    if (!tree)
        return rects;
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
    for (int i = count - 1; i >= 0; --i)
    {
        const XcbReply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(connection, attributes[i], nullptr));
        const XcbReply<xcb_get_geometry_reply_t> g(
            xcb_get_geometry_reply(connection, geometries[i], nullptr));
        if (a && g && a->map_state == XCB_MAP_STATE_VIEWABLE &&
            a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT)
        {
            rects.emplace_back(g->x, g->y, g->width + 2 * g->border_width,
                               g->height + 2 * g->border_width);
        }
    }
    return rects;
}
