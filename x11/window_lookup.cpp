#include "window_lookup.h"

#include "x11_connection.h"

WindowLookup LookUpWindow(const std::string& display, uint32_t window)
{
    const X11Connection connection(display);
    if (!connection.IsOpen())
        return WindowLookup{};
    return LookUpWindow(connection, window);
}

WindowLookup LookUpWindow(const X11Connection& connection, uint32_t window)
{
    WindowLookup found;
    const auto attributesCookie = xcb_get_window_attributes(connection, window);
    const auto geometryCookie = xcb_get_geometry(connection, window);
    const XcbReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, attributesCookie, nullptr));
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(connection, geometryCookie, nullptr));
    if (!attributes || !geometry)
    {
        found.answer = WindowLookup::Answer::NotAWindow;
        return found;
    }
    // Every window's geometry names its root; only the root is its own.
    if (window == geometry->root)
        found.answer = WindowLookup::Answer::Root;
    else if (attributes->_class == XCB_WINDOW_CLASS_INPUT_ONLY)
        found.answer = WindowLookup::Answer::InputOnly;
    else
        found.answer = WindowLookup::Answer::Window;
    found.width = geometry->width + 2 * geometry->border_width;
    found.height = geometry->height + 2 * geometry->border_width;
    found.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    found.depth = geometry->depth;
    found.visual = attributes->visual;
    return found;
}
