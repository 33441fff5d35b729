// Plain X11 windows of one colour for the tests, made on a connection of
// their own as another program's would be: placed, painted, moved, resized,
// covered, unmapped and mapped again, destroyed. With a client inside, the
// window stands for a window manager's frame around a program's window (the
// client carries WM_STATE, as a window manager marks it).
#ifndef TARVION_TESTS_X11_TEST_WINDOW_H
#define TARVION_TESTS_X11_TEST_WINDOW_H

#include "x11/x11_connection.h"

#include <cstdint>
#include <memory>

class TestWindow
{
public:
    // A window of that colour (0xRRGGBB) on the root of $DISPLAY, mapped at
    // once; with a parent, inside it at (x, y) of the parent, marked as a
    // program's window.
    TestWindow(int x, int y, int width, int height, uint32_t rgb, const TestWindow* parent = nullptr);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    uint32_t Id() const { return m_window; }

    // Paints the whole window in that colour, as its program would draw.
    void Paint(uint32_t rgb);
    void Move(int x, int y);
    void Resize(int width, int height);
    void Unmap();
    void Map();
    void Raise();
    // Ends the window, as its program does when it is closed.
    void Destroy();
    // Waits until the server has carried out every request so far.
    void Sync();

private:
    X11Connection m_connection;
    uint32_t m_window = 0;
    uint32_t m_gc = 0;
    int m_width = 0;
    int m_height = 0;
    uint32_t m_rgb = 0;
    bool m_destroyed = false;
};

// Puts the pointer at that place of the root, as a mouse would move it.
void MovePointer(int x, int y);

#endif
