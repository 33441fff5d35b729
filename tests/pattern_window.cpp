/*
 * Paints the whole client area in the background colour and then three marker blocks over it, all
 * in the paint handler, so a new background only needs a repaint.
 */
#include "pattern_window.h"

#include <wx/dcclient.h>

const wxColour PatternWindow::TopLeft(255, 0, 0);
const wxColour PatternWindow::TopRight(0, 255, 0);
const wxColour PatternWindow::SecondRow(0, 0, 255);

PatternWindow::PatternWindow(const wxSize& region, int block, const wxPoint& at)
    : wxFrame(nullptr, wxID_ANY, "pattern", at, region,
              wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP),
      m_region(region),
      m_block(block),
      m_background(128, 128, 128)
{
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &PatternWindow::OnPaint, this);
    Show();
    Move(at);
}

void PatternWindow::SetBackground(const wxColour& colour)
{
    m_background = colour;
    // Refresh only marks the window for painting; Update has it painted before the call returns.
    Refresh();
    Update();
}

void PatternWindow::OnPaint(wxPaintEvent& WXUNUSED(event))
{
    wxPaintDC dc(this);
    // Without an outline a rectangle is just its brush, so a block of 1 colours exactly one pixel.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(m_background));
    dc.DrawRectangle(wxPoint(0, 0), GetClientSize());

    const int b = m_block;
    dc.SetBrush(wxBrush(TopLeft));
    dc.DrawRectangle(0, 0, b, b);
    dc.SetBrush(wxBrush(TopRight));
    dc.DrawRectangle(m_region.x - b, 0, b, b);
    // The second row's marker sits under the top-left one.
    dc.SetBrush(wxBrush(SecondRow));
    dc.DrawRectangle(0, b, b, b);
}
