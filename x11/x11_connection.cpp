/*
 * Owns one xcb connection and a pointer to the chosen screen inside its setup data. The screen is
 * set last, so it marks success, and it is valid only as long as the connection.
 */
#include "x11_connection.h"

#include <wx/translation.h>

#include <utility>

X11Connection::X11Connection(const std::string& display)
{
    int screenNumber = 0;
    m_connection = xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber);
    // A failed connection is still an object to free, but it has no setup.
    if (xcb_connection_has_error(m_connection))
    {
        m_why = wxTRANSLATE("cannot connect to the X display");
        return;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // With one screen, number 0 takes no step and is found; number 1 takes one step, leaves rem at
    // 0 and is reported as missing.
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (!screens.rem)
    {
        m_why = wxTRANSLATE("the X display has no such screen");
        return;
    }
    m_screen = screens.data;
}

X11Connection::~X11Connection()
{
    Close();
}

// The source is left with null pointers, so its destructor does not disconnect what now belongs
// here.
X11Connection::X11Connection(X11Connection&& other) noexcept
    : m_connection(std::exchange(other.m_connection, nullptr)),
      m_screen(std::exchange(other.m_screen, nullptr)),
      m_why(std::exchange(other.m_why, ""))
{
}

X11Connection& X11Connection::operator=(X11Connection&& other) noexcept
{
    // Without this test, assigning an object to itself would close its own connection.
    if (this != &other)
    {
        Close();
        m_connection = std::exchange(other.m_connection, nullptr);
        m_screen = std::exchange(other.m_screen, nullptr);
        m_why = std::exchange(other.m_why, "");
    }
    return *this;
}

bool X11Connection::IsBroken() const
{
    return !m_connection || xcb_connection_has_error(m_connection) != 0;
}

void X11Connection::Close()
{
    if (m_connection)
        xcb_disconnect(m_connection);
    m_connection = nullptr;
    m_screen = nullptr;
}
