// What an X server says of one window id: whether it names a window that can
// be recorded, and its size. Asked on a connection of its own, so that an id
// that names nothing gives an error reply here rather than reaching the
// toolkit's handler of X errors.
#ifndef TARVION_WINDOW_LOOKUP_H
#define TARVION_WINDOW_LOOKUP_H

#include <cstdint>
#include <string>

struct WindowLookup
{
    enum class Answer
    {
        Window,      // a window with pixels of its own
        NoDisplay,   // the display cannot be reached
        NotAWindow,  // no window has that id
        Root,        // the root window: the whole screen, not one window
        InputOnly    // a window without pixels (it only takes input)
    };
    Answer answer = Answer::NoDisplay;
    // Its size, its border included, when it is a window.
    int width = 0;
    int height = 0;
    bool viewable = false;
    // How its pixels are kept, for reading them.
    uint8_t depth = 0;
    uint32_t visual = 0;
};

class X11Connection;

// Asks the display of that name ("" for $DISPLAY) about the window.
WindowLookup LookUpWindow(const std::string& display, uint32_t window);
// The same on a connection of the caller's.
WindowLookup LookUpWindow(const X11Connection& connection, uint32_t window);

#endif
