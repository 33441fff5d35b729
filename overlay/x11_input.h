// Hears the mouse buttons and keys pressed anywhere on an X display, as the
// X server's XInput 2 raw events, on a connection of its own: nothing is
// grabbed and nothing is taken from the programs the events are for. The
// keys are read with the keyboard's layout and modifiers as the server
// holds them (XKB, through xkbcommon), followed as they change.
#ifndef TARVION_X11_INPUT_H
#define TARVION_X11_INPUT_H

#include "click_rings.h"
#include "key_caption.h"
#include "x11/x11_connection.h"

#include <functional>
#include <memory>
#include <string>
#include <thread>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

class X11InputReader
{
public:
    struct Callbacks
    {
        // A button pressed, with the pointer's place in root coordinates.
        std::function<void(MouseButton button, int x, int y)> click;
        std::function<void(const KeyStroke& stroke)> key;
    };

    // Connects to the display of that name ("" for $DISPLAY) and checks that
    // it has XInput 2 and XKB. None, with the reason in *why (a text marked
    // for translation), when it cannot be had.
    static std::unique_ptr<X11InputReader> Open(const std::string& display, std::string* why);
    // Stops the reading thread, if any, before it goes.
    ~X11InputReader();
    X11InputReader(const X11InputReader&) = delete;
    X11InputReader& operator=(const X11InputReader&) = delete;

    // Asks for the presses and starts reading them on a thread of its own,
    // which calls back there, one press at a time, as they come. Once only;
    // false, with the reason in *why, when the server refused.
    bool Start(Callbacks callbacks, std::string* why);

private:
    X11InputReader() = default;
    bool LoadKeymap();
    void Run();
    void Handle(const void* event);

    X11Connection m_connection;
    uint8_t m_inputOpcode = 0;
    uint8_t m_xkbFirstEvent = 0;
    int32_t m_keyboard = -1;
    struct Freer
    {
        void operator()(xkb_context* p) const;
        void operator()(xkb_keymap* p) const;
        void operator()(xkb_state* p) const;
    };
    std::unique_ptr<xkb_context, Freer> m_xkb;
    std::unique_ptr<xkb_keymap, Freer> m_keymap;
    std::unique_ptr<xkb_state, Freer> m_state;

    Callbacks m_callbacks;
    int m_wake = -1;  // an eventfd that tells the thread to end
    std::thread m_thread;
};

#endif
