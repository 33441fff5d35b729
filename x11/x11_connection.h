// A connection of the program's own to an X display: its requests, replies
// and errors never mix with the toolkit's, and it closes when it goes.
#ifndef TARVION_X11_CONNECTION_H
#define TARVION_X11_CONNECTION_H

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

// What xcb hands over (replies, errors, events) is the caller's to free().
struct XcbFree
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

class X11Connection
{
public:
    // Not connected.
    X11Connection() = default;
    // Connects to the display of that name ("" for $DISPLAY) and finds the
    // screen the name asks for. When either fails, IsOpen() is false and
    // Why() says which.
    explicit X11Connection(const std::string& display);
    ~X11Connection();
    X11Connection(X11Connection&& other) noexcept;
    X11Connection& operator=(X11Connection&& other) noexcept;
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    bool IsOpen() const { return m_screen != nullptr; }
    // Why it is not open: a text marked for translation; empty when it is.
    const char* Why() const { return m_why; }
    // Whether the connection failed or broke since (the display went away).
    bool IsBroken() const;

    // For xcb's functions, which all take the connection first.
    operator xcb_connection_t*() const { return m_connection; }

    const xcb_screen_t* Screen() const { return m_screen; }
    xcb_window_t Root() const { return m_screen ? m_screen->root : XCB_NONE; }

private:
    void Close();

    xcb_connection_t* m_connection = nullptr;
    const xcb_screen_t* m_screen = nullptr;
    const char* m_why = "";
};

#endif
