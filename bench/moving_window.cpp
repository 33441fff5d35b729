/*
 * Paints a tall page into a bitmap once, then animates by showing it at a moving offset. Each
 * timer tick only raises m_step and requests a repaint; the paint handler derives offset, block
 * position and colour from m_step, so an extra repaint between ticks shows the same picture.
 */
#include "moving_window.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

MovingWindow::MovingWindow(const wxSize& size, int stepMs)
    : wxFrame(nullptr, wxID_ANY, "moving", wxPoint(0, 0), size,
              wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP),
      m_page(size.x, size.y * 2),
      m_timer(this)
{
    // The page is drawn once; each step shows another part of it.
    {
        // The inner scope releases the bitmap before painting starts: it can be selected into only
        // one memory DC at a time.
        wxMemoryDC dc(m_page);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        dc.SetFont(wxFontInfo(11).Family(wxFONTFAMILY_TELETYPE));
        const int lineHeight = dc.GetCharHeight() + 2;
        for (int line = 0, y = 4; y < m_page.GetHeight(); ++line, y += lineHeight)
        {
            if (line % 17 == 5)
            {
                dc.SetBrush(wxBrush(wxColour(40 + line * 37 % 200, 90, 200 - line * 13 % 150)));
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.DrawRectangle(8, y, size.x / 3, lineHeight * 3);
                y += lineHeight * 3;
            }
            // Two columns, as in an editor split side by side.
            for (int column = 0; column < 2; ++column)
            {
                const int n = line + column * 1000;
                dc.SetTextForeground(n % 7 == 0 ? wxColour(160, 20, 20) : *wxBLACK);
                dc.DrawText(wxString::Format("%5d  The quick brown fox jumps over the lazy dog; "
                                             "0123456789 (%d) {x = y * %d;} // line %d",
                                             n, n * 7919 % 1000, n % 13, n),
                            8 + column * size.x / 2, y);
            }
        }
    }

    // OnPaint covers the whole client area, so erasing the background first would only add
    // flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &MovingWindow::OnPaint, this);
    Bind(wxEVT_TIMER, &MovingWindow::OnStep, this);
    Show();
    Move(0, 0);
    if (stepMs > 0)
        m_timer.Start(stepMs);
}

void MovingWindow::OnStep(wxTimerEvent& WXUNUSED(event))
{
    ++m_step;
    Refresh(false);
}

void MovingWindow::OnPaint(wxPaintEvent& WXUNUSED(event))
{
    wxPaintDC dc(this);
    const wxSize size = GetClientSize();
    // With a 1200 px page and a 600 px client area the offset stays in 0..597, then wraps at step
    // 200. The page must be taller than the client area, or the divisor is zero.
    const int scrolled = (m_step * 3) % (m_page.GetHeight() - size.y);
    wxMemoryDC page(m_page);
    dc.Blit(0, 0, size.x, size.y, &page, 0, scrolled);

    // In a window 120 px wide or less the divisor becomes 1 and the block stays at x = 0.
    const int x = (m_step * 11) % std::max(1, size.x - 120);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(wxColour(m_step * 5 % 256, 180, 60)));
    dc.DrawRectangle(x, size.y / 2, 120, 80);
}
