/*
 * Lets the user pick a rectangle on a dimmed picture of the screen, by a drag, a click on a window
 * or monitor, or an entry of the row. ChooseArea shows the window and blocks in an event loop of
 * its own; the handlers end in Finish, which keeps the first outcome and makes that loop return.
 * Drags, windows and results are in screen coordinates, while the entries' places and the painting
 * are in the canvas's client coordinates.
 */
#include "area_picker.h"

#include "area_entry_row.h"
#include "x11/toolkit_display.h"
#include "x11/top_level_windows.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace
{
// Less movement than this between press and release is a click.
constexpr int kClickSlop = 4;
// How much of the screen's brightness shows outside the rectangle.
constexpr int kDimming = 45;

// A drag may go in any direction: from (300, 200) to (100, 250) gives the corner (100, 200) and
// the size 200 x 50.
wxRect Normalised(const wxPoint& a, const wxPoint& b)
{
    return wxRect(wxPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                  wxSize(std::abs(a.x - b.x), std::abs(a.y - b.y)));
}

class AreaPicker : public wxFrame
{
public:
    AreaPicker(const wxImage& screen, std::vector<wxRect> windows, const wxString& hint,
               const std::vector<ScreenArea>& areas, wxEventLoopBase& loop)
        : wxFrame(nullptr, wxID_ANY, wxString(), wxPoint(0, 0), screen.GetSize(),
                  wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR, kAreaPickerName),
          m_bright(screen),
          m_dim(screen.ChangeLightness(kDimming)),
          m_screen(screen.GetSize()),
          m_windows(std::move(windows)),
          m_hint(hint),
          m_entries(areas),
          m_loop(loop)
    {
        // The picture, the mouse and the keys go to one child that has the
        // keyboard focus: the toolkit hands keys to a window's focused child.
        m_canvas = new wxWindow(this, wxID_ANY, wxPoint(0, 0), screen.GetSize(), wxWANTS_CHARS);
        // The buffered paint context in OnPaint requires this style; the handler then paints the
        // whole canvas itself.
        m_canvas->SetBackgroundStyle(wxBG_STYLE_PAINT);
        m_canvas->SetCursor(wxCursor(wxCURSOR_CROSS));
        m_canvas->Bind(wxEVT_PAINT, &AreaPicker::OnPaint, this);
        m_canvas->Bind(wxEVT_LEFT_DOWN, &AreaPicker::OnLeftDown, this);
        m_canvas->Bind(wxEVT_MOTION, &AreaPicker::OnMotion, this);
        m_canvas->Bind(wxEVT_LEFT_UP, &AreaPicker::OnLeftUp, this);
        // The toolkit expects a window that captures the mouse to handle its loss; here it cancels
        // the choice.
        m_canvas->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { Finish(std::nullopt); });
        // The canvas's own key event: while the mouse is captured, during a
        // drag, the toolkit sends no "char hook" event to the frame.
        m_canvas->Bind(wxEVT_KEY_DOWN, &AreaPicker::OnKeyDown, this);
        // The event is not skipped, so closing does not destroy the window: ChooseArea still reads
        // the result from it and destroys it.
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(std::nullopt); });
    }

    void Start()
    {
        // The entries need their places before the first paint.
        LayOutEntries();
        Show();
        Raise();
        m_canvas->SetFocus();
    }

    // Empty when the choice was cancelled, or not made yet.
    const std::optional<wxRect>& Result() const { return m_result; }

private:
    // Client coordinates are the screen's while the window lies at (0, 0),
    // as it does without a window manager; with one, it may have moved it.
    wxPoint ScreenPoint(const wxMouseEvent& event) const
    {
        return m_canvas->ClientToScreen(event.GetPosition());
    }
    // The reverse of ScreenPoint. With the canvas moved to (0, 30), the screen's (100, 130) is
    // drawn at (100, 100); the size stays.
    wxRect ClientRect(const wxRect& onScreen) const
    {
        return wxRect(m_canvas->ScreenToClient(onScreen.GetPosition()), onScreen.GetSize());
    }

    // The hint's font, and the row of entries under it.
    wxFont HintFont() const { return GetFont().Larger().Larger(); }
    wxFont EntryFont() const { return GetFont().Larger(); }

    void LayOutEntries()
    {
        wxClientDC dc(m_canvas);
        dc.SetFont(HintFont());
        const int line = dc.GetTextExtent("Xy").y;
        dc.SetFont(EntryFont());
        // The hint is drawn one line down, so with lines of 24 it fills 24 to 48 and the entries
        // start at 72, a blank line below it. Without a hint they start at 24.
        m_entries.LayOut(dc, m_canvas->GetClientSize().x, m_hint.empty() ? line : line * 3);
    }

    void OnKeyDown(wxKeyEvent& event)
    {
        if (event.GetKeyCode() == WXK_ESCAPE)
            return Finish(std::nullopt);
        // With a modifier held, a key such as Ctrl+S picks nothing and is passed on.
        const int entry = event.HasAnyModifiers() ? -1 : m_entries.EntryForKey(event.GetKeyCode());
        if (entry >= 0 && !m_dragging)
            Finish(m_entries.Area(entry));
        else
            event.Skip();
    }

    void OnLeftDown(wxMouseEvent& event)
    {
        // A press on an entry picks it once released there; it starts no drag.
        m_pressedEntry = m_entries.EntryAt(event.GetPosition());
        if (m_pressedEntry >= 0)
            return;
        // Both ends start at the press, so a release without any motion counts as a click.
        m_start = m_current = ScreenPoint(event);
        m_dragging = true;
        // With the mouse captured, the motion and the release arrive even when the pointer leaves
        // the canvas.
        if (!m_canvas->HasCapture())
            m_canvas->CaptureMouse();
    }

    void OnMotion(wxMouseEvent& event)
    {
        if (!m_dragging)
        {
            const int entry = m_entries.EntryAt(event.GetPosition());
            // The whole canvas is redrawn, so this is done only when the entry under the pointer
            // changes.
            if (entry != m_hoveredEntry)
            {
                m_hoveredEntry = entry;
                m_canvas->Refresh();
            }
            return;
        }
        m_current = ScreenPoint(event);
        m_canvas->Refresh();
    }

    void OnLeftUp(wxMouseEvent& event)
    {
        if (m_pressedEntry >= 0)
        {
            // The press is forgotten whatever follows. Released off its entry, it picks nothing
            // and the chooser stays open.
            const int pressed = std::exchange(m_pressedEntry, -1);
            if (m_entries.EntryAt(event.GetPosition()) == pressed)
                Finish(m_entries.Area(pressed));
            return;
        }
        if (!m_dragging)
            return;
        m_current = ScreenPoint(event);
        m_dragging = false;
        if (m_canvas->HasCapture())
            m_canvas->ReleaseMouse();
        if (IsClick())
            Finish(WindowAt(m_current));
        else
            Finish(Normalised(m_start, m_current));
    }

    // Both distances must stay under the limit: 3 across and 3 down is a click, 4 across and 0
    // down is a drag.
    bool IsClick() const
    {
        return std::abs(m_current.x - m_start.x) < kClickSlop &&
               std::abs(m_current.y - m_start.y) < kClickSlop;
    }

    // The first window in the list that holds the point wins, so the list's order decides between
    // overlapping ones. Where there is none, the monitor under the point is taken, or the whole
    // screen if no monitor is found. Parts off the screen are cut away.
    wxRect WindowAt(const wxPoint& point) const
    {
        const wxRect screen(m_screen);
        for (const wxRect& window : m_windows)
        {
            if (window.Contains(point))
                return window.Intersect(screen);
        }
        const int display = wxDisplay::GetFromPoint(point);
        return display == wxNOT_FOUND ? screen
                                      : wxDisplay(static_cast<unsigned>(display)).GetGeometry().Intersect(screen);
    }

    void Finish(const std::optional<wxRect>& result)
    {
        // Several events can end the choice, such as Escape and then a close; the later ones must
        // not replace the result or end the loop again.
        if (m_done)
            return;
        m_done = true;
        m_result = result;
        // Escape can come in the middle of a drag, with the mouse still captured.
        if (m_canvas->HasCapture())
            m_canvas->ReleaseMouse();
        Hide();
        m_loop.ScheduleExit();
    }

    // The part of the screen shown undimmed and outlined; where it lies in
    // the client area.
    wxRect ShowBright(wxDC& dc, const wxRect& onScreen)
    {
        // The picture's pixel (0, 0) is the screen's, so the screen rectangle also serves as the
        // source within the picture.
        const wxRect chosen = onScreen.Intersect(wxRect(m_screen));
        const wxRect inClient = ClientRect(chosen);
        if (!chosen.IsEmpty())
        {
            wxMemoryDC bright(m_bright);
            dc.Blit(inClient.GetPosition(), inClient.GetSize(), &bright, chosen.GetPosition());
        }
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(*wxWHITE));
        // One pixel larger on each side, so that the outline surrounds the chosen pixels without
        // covering them.
        dc.DrawRectangle(wxRect(inClient).Inflate(1));
        return inClient;
    }

    void OnPaint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(m_canvas);
        // Shifted with the canvas, so that the picture lies exactly over the real screen even if
        // the window was moved.
        dc.DrawBitmap(m_dim, ClientRect(wxRect(m_screen)).GetPosition());
        if (!m_hint.empty())
        {
            dc.SetFont(HintFont());
            const wxSize extent = dc.GetTextExtent(m_hint);
            const wxRect client = m_canvas->GetClientRect();
            dc.SetTextForeground(*wxWHITE);
            dc.DrawText(m_hint, client.x + (client.width - extent.x) / 2, client.y + extent.y);
            dc.SetFont(GetFont());
        }
        // Drawn before the entries, which would otherwise disappear under a bright area such as
        // the whole screen.
        if (!m_dragging && m_hoveredEntry >= 0)
            ShowBright(dc, m_entries.Area(m_hoveredEntry));
        dc.SetFont(EntryFont());
        m_entries.Paint(dc, m_dragging ? -1 : m_hoveredEntry);
        dc.SetFont(GetFont());
        if (!m_dragging || IsClick())
            return;

        // The same rectangle that a release at this point would return, so the label shows its
        // size.
        const wxRect chosen = Normalised(m_start, m_current);
        const wxRect inClient = ShowBright(dc, chosen);

        // The size, under the rectangle's bottom-right corner, or above it
        // near the screen's bottom.
        const wxString size = wxString::Format("%d x %d", chosen.width, chosen.height);
        const wxSize extent = dc.GetTextExtent(size);
        wxPoint at(inClient.GetRight() - extent.x, inClient.GetBottom() + 4);
        // With a client height of 1080, a bottom at 1070 and text 15 high, 1074 + 15 passes the
        // edge, so the label goes to 1051, inside the rectangle.
        if (at.y + extent.y > m_canvas->GetClientSize().y)
            at.y = inClient.GetBottom() - extent.y - 4;
        // A narrow rectangle at the left edge would push the label out of view.
        at.x = std::max(0, at.x);
        dc.SetBrush(*wxBLACK_BRUSH);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.DrawRectangle(wxRect(at, extent).Inflate(2));
        dc.SetTextForeground(*wxWHITE);
        dc.DrawText(size, at);
    }

    wxBitmap m_bright;  // selected into a memory context to be copied from
    const wxBitmap m_dim;
    const wxSize m_screen;
    const std::vector<wxRect> m_windows;
    const wxString m_hint;
    AreaEntryRow m_entries;
    // Belongs to ChooseArea; Finish does not touch it again once m_done is set.
    wxEventLoopBase& m_loop;
    wxWindow* m_canvas = nullptr;

    bool m_dragging = false;
    int m_pressedEntry = -1;
    int m_hoveredEntry = -1;
    bool m_done = false;
    // The drag's two ends, in screen coordinates.
    wxPoint m_start;
    wxPoint m_current;
    std::optional<wxRect> m_result;
};

}

// Returns only once the user has chosen or cancelled; none on a cancel or an unusable picture.
std::optional<wxRect> ChooseArea(const wxImage& screen, const wxString& hint,
                                 const std::vector<ScreenArea>& areas)
{
    if (!screen.IsOk())
        return std::nullopt;
    // Taken before the chooser shows, so that it is not among them.
    std::vector<wxRect> windows = TopLevelWindowRects(ToolkitX11Display());

    wxGUIEventLoop loop;
    auto* picker = new AreaPicker(screen, std::move(windows), hint, areas, loop);
    std::optional<wxRect> result;
    {
        // Disables the program's other windows while the chooser is up. The block ends before
        // Destroy, so they are enabled again while the picker still exists.
        wxWindowDisabler others(picker);
        picker->Start();
        loop.Run();
        // Copied here, because Result refers to a member of the picker.
        result = picker->Result();
    }
    // The toolkit deletes a top-level window later, once its pending events are done with.
    picker->Destroy();
    return result;
}
