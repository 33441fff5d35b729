// Which window a click or a window id stands for, among the windows an X
// screen shows: with a window manager each program's window (the client, the
// one the window manager marks with WM_STATE) sits inside a frame of the
// window manager's (its decoration: title bar, borders), the client's
// ancestor that is a child of the root. Without one, the client is itself a
// child of the root and has no frame. No connection: the answers are worked
// out from what the caller read of the server, and tested without a display.
#ifndef TARVION_WINDOW_TREE_H
#define TARVION_WINDOW_TREE_H

#include <cstdint>
#include <vector>

// A window's rectangle in root-window coordinates, its border included.
struct WindowRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool Contains(int px, int py) const
    {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

// One window below a top-level one, as a breadth-first walk of its tree
// meets it (children in the order the server lists them).
struct WindowBelow
{
    uint32_t id = 0;
    bool viewable = false;  // mapped, and its ancestors too
    bool hasWmState = false;
};

// A window shown on the root: its frame (or itself, without a window
// manager) and the program's window inside it.
struct ShownWindow
{
    uint32_t frame = 0;
    WindowRect frameRect;
    uint32_t client = 0;  // the frame itself when it has no client inside
    WindowRect clientRect;
};

// The client of a top-level window: the top-level itself when it carries
// WM_STATE, else the first viewable window with WM_STATE in `below` (a
// breadth-first walk, nearest first), else the top-level itself.
uint32_t ClientOf(uint32_t topLevel, bool topLevelHasWmState, const std::vector<WindowBelow>& below);

// What a click at (x, y) on the window picks: its client when the click
// lies on the client, its frame when it lies on the decoration around it.
uint32_t WindowPickedAt(const ShownWindow& window, int x, int y);

// The top-level window (the frame, with a window manager) of a window, from
// its ancestry: the window, its parent, and so on up to the root, which is
// last. The window itself when it is a child of the root; none (0) for the
// root itself or an empty ancestry.
uint32_t TopLevelOf(const std::vector<uint32_t>& ancestry);

#endif
