// A borderless window at the screen's top-left corner whose picture changes
// at every step: a page of text lines and coloured blocks scrolling up, with
// a block moving across it. Something for the encoder to work on, like a
// scrolling document, or, stepping at a video's rate, a video playing.
#ifndef TARVION_BENCH_MOVING_WINDOW_H
#define TARVION_BENCH_MOVING_WINDOW_H

#include <wx/bitmap.h>
#include <wx/frame.h>
#include <wx/timer.h>

class MovingWindow : public wxFrame
{
public:
    // Moves on every `stepMs` milliseconds; with 0 it is drawn once and stays
    // still, a page of text that nobody scrolls.
    MovingWindow(const wxSize& size, int stepMs);

private:
    void OnPaint(wxPaintEvent& event);
    void OnStep(wxTimerEvent& event);

    wxBitmap m_page;  // twice the window's height, scrolled through
    wxTimer m_timer;
    int m_step = 0;
};

#endif
