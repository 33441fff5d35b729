#include "x11_test_window.h"

#include <cstring>

TestWindow::TestWindow(int x, int y, int width, int height, uint32_t rgb, const TestWindow* parent)
    : m_connection(""), m_width(width), m_height(height), m_rgb(rgb)
{
    if (!m_connection.IsOpen())
        return;
    m_window = xcb_generate_id(m_connection);
    const uint32_t values[] = {rgb, 0};
    // Without a window manager, a window of the root is placed where it is
    // asked and never framed.
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window,
                      parent ? parent->m_window : m_connection.Root(), static_cast<int16_t>(x),
                      static_cast<int16_t>(y), static_cast<uint16_t>(width),
                      static_cast<uint16_t>(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    if (parent)
    {
        const char* name = "WM_STATE";
        const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr));
        const uint32_t normal[] = {1, 0};
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom->atom, atom->atom,
                            32, 2, normal);
    }
    m_gc = xcb_generate_id(m_connection);
    xcb_create_gc(m_connection, m_gc, m_window, XCB_GC_FOREGROUND, &rgb);
    xcb_map_window(m_connection, m_window);
    Sync();
}

TestWindow::~TestWindow()
{
    Destroy();
}

void TestWindow::Paint(uint32_t rgb)
{
    m_rgb = rgb;
    xcb_change_gc(m_connection, m_gc, XCB_GC_FOREGROUND, &rgb);
    xcb_change_window_attributes(m_connection, m_window, XCB_CW_BACK_PIXEL, &rgb);
    const xcb_rectangle_t all{0, 0, static_cast<uint16_t>(m_width), static_cast<uint16_t>(m_height)};
    xcb_poly_fill_rectangle(m_connection, m_window, m_gc, 1, &all);
    Sync();
}

void TestWindow::Move(int x, int y)
{
    const uint32_t place[] = {static_cast<uint32_t>(x), static_cast<uint32_t>(y)};
    xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, place);
    Sync();
}

void TestWindow::Resize(int width, int height)
{
    m_width = width;
    m_height = height;
    const uint32_t size[] = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                         size);
    Sync();
    Paint(m_rgb);
}

void TestWindow::Unmap()
{
    xcb_unmap_window(m_connection, m_window);
    Sync();
}

void TestWindow::Map()
{
    xcb_map_window(m_connection, m_window);
    Sync();
}

void TestWindow::Raise()
{
    const uint32_t above = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(m_connection, m_window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
    Sync();
}

void TestWindow::Destroy()
{
    if (m_destroyed || !m_window)
        return;
    m_destroyed = true;
    xcb_free_gc(m_connection, m_gc);
    xcb_destroy_window(m_connection, m_window);
    Sync();
}

void TestWindow::Sync()
{
    free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void MovePointer(int x, int y)
{
    const X11Connection connection("");
    if (!connection.IsOpen())
        return;
    xcb_warp_pointer(connection, XCB_NONE, connection.Root(), 0, 0, 0, 0, static_cast<int16_t>(x),
                     static_cast<int16_t>(y));
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}
