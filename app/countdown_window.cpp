/*
 * Shows a small borderless window with the seconds left before a recording. Follow drives it: the
 * first positive count creates the window, later counts reach SetSeconds, which repaints through
 * OnPaint, and an empty or non-positive count hides and destroys it. The weak reference m_window
 * holds the only link between display and window, and it empties by itself if the toolkit deletes
 * the window first.
 */
#include "countdown_window.h"

#include "lang/translate.h"

#include <wx/dcbuffer.h>
#include <wx/display.h>
#include <wx/frame.h>

#include <algorithm>

namespace
{
constexpr int kSide = 220;
const wxColour kBackground(24, 24, 24);
const wxColour kDigits(255, 255, 255);
const wxColour kCaption(200, 200, 200);

class CountdownWindow : public wxFrame
{
public:
    explicit CountdownWindow(const wxRect& region)
        : wxFrame(nullptr, wxID_ANY, _("Countdown"), wxDefaultPosition, wxSize(kSide, kSide),
                  wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR | wxFRAME_TOOL_WINDOW,
                  kCountdownWindowName)
    {
        // wxAutoBufferedPaintDC requires this style, which also leaves the whole background to
        // OnPaint.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, &CountdownWindow::OnPaint, this);
        Move(Placed(region));
    }

    void SetSeconds(int seconds)
    {
        if (seconds == m_seconds)
            return;
        m_seconds = seconds;
        Refresh();
    }

private:
    // Over the middle of the region, kept on the monitor that holds that
    // middle, so that the user sees it where they look.
    wxPoint Placed(const wxRect& region) const
    {
        const wxPoint middle(region.x + region.width / 2, region.y + region.height / 2);
        const int index = wxDisplay::GetFromPoint(middle);
        const wxRect screen = wxDisplay(index == wxNOT_FOUND ? 0u : unsigned(index)).GetGeometry();
        wxPoint at(middle.x - kSide / 2, middle.y - kSide / 2);
        // GetRight() is the last pixel inside the screen, hence the + 1. On a screen spanning 0 to
        // 1919, a middle at 1900 gives 1790, pulled back to 1700 so that all 220 pixels fit. On a
        // screen narrower than the window the outer max wins, and the left edge stays visible.
        at.x = std::max(screen.x, std::min(at.x, screen.GetRight() + 1 - kSide));
        at.y = std::max(screen.y, std::min(at.y, screen.GetBottom() + 1 - kSide));
        return at;
    }

    void OnPaint(wxPaintEvent& WXUNUSED(event))
    {
        wxAutoBufferedPaintDC dc(this);
        const wxSize size = GetClientSize();
        dc.SetBackground(wxBrush(kBackground));
        dc.Clear();

        dc.SetFont(wxFontInfo(wxSize(0, 18)));
        dc.SetTextForeground(kCaption);
        const wxString caption = _("Recording starts in");
        const wxSize captionSize = dc.GetTextExtent(caption);
        dc.DrawText(caption, (size.x - captionSize.x) / 2, 16);

        dc.SetFont(wxFontInfo(wxSize(0, 130)).Bold());
        dc.SetTextForeground(kDigits);
        const wxString digits = wxString::Format("%d", m_seconds);
        const wxSize digitsSize = dc.GetTextExtent(digits);
        // The digits are centred in the space below the caption: with a caption 18 high and digits
        // 130 high in a client area of 220, y is 34 + (220 - 34 - 130) / 2 = 62.
        dc.DrawText(digits, (size.x - digitsSize.x) / 2,
                    16 + captionSize.y + (size.y - 16 - captionSize.y - digitsSize.y) / 2);
    }

    int m_seconds = 0;
};
}

CountdownDisplay::~CountdownDisplay()
{
    Follow(std::nullopt, wxRect());
}

void CountdownDisplay::Follow(std::optional<int> secondsLeft, const wxRect& region)
{
    if (!secondsLeft || *secondsLeft <= 0)
    {
        if (wxFrame* window = m_window.get())
        {
            // Off the screen now; the toolkit deletes it once idle.
            window->Hide();
            window->Destroy();
        }
        // Destroy only queues the deletion, so the reference is cleared here: a new countdown
        // starting before the toolkit is idle then gets a fresh window, not the dying one.
        m_window = nullptr;
        return;
    }
    if (!m_window)
    {
        // The region counts only here: later calls change the number and leave the window where it
        // is.
        auto* window = new CountdownWindow(region);
        m_window = window;
        // Set before the window shows, so that its first paint has the count and not the initial
        // 0.
        window->SetSeconds(*secondsLeft);
        window->ShowWithoutActivating();
        return;
    }
    // The cast holds because m_window is only ever given a CountdownWindow.
    static_cast<CountdownWindow*>(m_window.get())->SetSeconds(*secondsLeft);
}
