#include "area_picker.h"

#include "lang/translate.h"
#include "x11/toolkit_display.h"
#include "x11/top_level_windows.h"

#include <wx/button.h>
#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/display.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>

namespace
{
// Less movement than this between press and release is a click.
constexpr int kClickSlop = 4;
// How much of the screen's brightness shows outside the rectangle.
constexpr int kDimming = 45;
// Between the entries of the whole screen and the monitors.
constexpr int kEntryGap = 12;

wxRect Normalised(const wxPoint& a, const wxPoint& b)
{
    return wxRect(wxPoint(std::min(a.x, b.x), std::min(a.y, b.y)),
                  wxSize(std::abs(a.x - b.x), std::abs(a.y - b.y)));
}

class AreaPicker : public wxFrame
{
public:
    AreaPicker(const wxImage& screen, std::vector<ShownWindow> windows, const wxString& hint,
               const std::vector<ScreenArea>& areas, bool followWindows, wxEventLoopBase& loop)
        : wxFrame(nullptr, wxID_ANY, wxString(), wxPoint(0, 0), screen.GetSize(),
                  wxBORDER_NONE | wxSTAY_ON_TOP | wxFRAME_NO_TASKBAR, kAreaPickerName),
          m_bright(screen),
          m_dim(screen.ChangeLightness(kDimming)),
          m_screen(screen.GetSize()),
          m_windows(std::move(windows)),
          m_hint(hint),
          m_areas(areas),
          m_followWindows(followWindows),
          m_loop(loop)
    {
        // The picture, the mouse and the keys go to one child that has the
        // keyboard focus: the toolkit hands keys to a window's focused child.
        m_canvas = new wxWindow(this, wxID_ANY, wxPoint(0, 0), screen.GetSize(), wxWANTS_CHARS);
        m_canvas->SetBackgroundStyle(wxBG_STYLE_PAINT);
        m_canvas->SetCursor(wxCursor(wxCURSOR_CROSS));
        m_canvas->Bind(wxEVT_PAINT, &AreaPicker::OnPaint, this);
        m_canvas->Bind(wxEVT_LEFT_DOWN, &AreaPicker::OnLeftDown, this);
        m_canvas->Bind(wxEVT_MOTION, &AreaPicker::OnMotion, this);
        m_canvas->Bind(wxEVT_LEFT_UP, &AreaPicker::OnLeftUp, this);
        m_canvas->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) { Finish(std::nullopt); });
        // The canvas's own key event: while the mouse is captured, during a
        // drag, the toolkit sends no "char hook" event to the frame.
        m_canvas->Bind(wxEVT_KEY_DOWN, &AreaPicker::OnKeyDown, this);
        Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Finish(std::nullopt); });
        AddEntries();
    }

    void Start()
    {
        Show();
        Raise();
        m_canvas->SetFocus();
    }

    const std::optional<ChosenArea>& Result() const { return m_result; }

private:
    // Client coordinates are the screen's while the window lies at (0, 0),
    // as it does without a window manager; with one, it may have moved it.
    wxPoint ScreenPoint(const wxMouseEvent& event) const
    {
        return m_canvas->ClientToScreen(event.GetPosition());
    }
    wxRect ClientRect(const wxRect& onScreen) const
    {
        return wxRect(m_canvas->ScreenToClient(onScreen.GetPosition()), onScreen.GetSize());
    }

    wxFont HintFont() const { return GetFont().Larger().Larger(); }

    static ChosenArea RectOf(const ScreenArea& area)
    {
        return ChosenArea{wxRect(area.rect.x, area.rect.y, area.rect.width, area.rect.height)};
    }
    static wxRect RectOf(const WindowRect& r) { return wxRect(r.x, r.y, r.width, r.height); }

    // One button per area, side by side under the hint and centred, a row
    // wrapping onto the next where the screen is too narrow. While the
    // pointer is over one, its area shows bright.
    void AddEntries()
    {
        std::vector<wxButton*> buttons;
        for (size_t n = 0; n < m_areas.size(); ++n)
        {
            const ScreenArea& area = m_areas[n];
            const wxString text =
                area.key ? wxString::Format("%s (%c)", area.label, area.key) : area.label;
            auto* button = new wxButton(m_canvas, wxID_ANY, wxControl::EscapeMnemonics(text),
                                        wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator,
                                        wxString::Format("%s%zu", kAreaEntryName, n));
            button->Bind(wxEVT_BUTTON, [this, n](wxCommandEvent&) { Finish(RectOf(m_areas[n])); });
            button->Bind(wxEVT_ENTER_WINDOW, [this, n](wxMouseEvent& event) {
                SetHovered(static_cast<int>(n));
                event.Skip();
            });
            button->Bind(wxEVT_LEAVE_WINDOW, [this, n](wxMouseEvent& event) {
                if (m_hovered == static_cast<int>(n))
                    SetHovered(-1);
                event.Skip();
            });
            // A button that took the focus still hands on the chooser's keys.
            button->Bind(wxEVT_KEY_DOWN, &AreaPicker::OnKeyDown, this);
            buttons.push_back(button);
        }

        wxClientDC dc(m_canvas);
        dc.SetFont(HintFont());
        const int line = dc.GetTextExtent("Xy").y;
        const int width = m_canvas->GetClientSize().x;
        int top = m_hint.empty() ? line : line * 3;
        for (size_t first = 0; first < buttons.size();)
        {
            size_t end = first + 1;
            int rowWidth = buttons[first]->GetBestSize().x;
            int rowHeight = buttons[first]->GetBestSize().y;
            while (end < buttons.size() && rowWidth + kEntryGap + buttons[end]->GetBestSize().x <= width)
            {
                rowWidth += kEntryGap + buttons[end]->GetBestSize().x;
                rowHeight = std::max(rowHeight, buttons[end]->GetBestSize().y);
                ++end;
            }
            int x = std::max(0, (width - rowWidth) / 2);
            for (size_t n = first; n < end; ++n)
            {
                buttons[n]->SetSize(wxRect(wxPoint(x, top), buttons[n]->GetBestSize()));
                x += buttons[n]->GetBestSize().x + kEntryGap;
            }
            top += rowHeight + kEntryGap;
            first = end;
        }
    }

    void SetHovered(int entry)
    {
        if (entry == m_hovered)
            return;
        m_hovered = entry;
        m_canvas->Refresh();
    }

    void OnKeyDown(wxKeyEvent& event)
    {
        if (event.GetKeyCode() == WXK_ESCAPE)
            return Finish(std::nullopt);
        const int entry =
            event.HasAnyModifiers() || m_dragging ? -1 : FindAreaForKey(m_areas, event.GetKeyCode());
        if (entry >= 0)
            Finish(RectOf(m_areas[entry]));
        else
            event.Skip();
    }

    void OnLeftDown(wxMouseEvent& event)
    {
        m_start = m_current = ScreenPoint(event);
        m_dragging = true;
        if (!m_canvas->HasCapture())
            m_canvas->CaptureMouse();
    }

    void OnMotion(wxMouseEvent& event)
    {
        if (!m_dragging)
            return;
        m_current = ScreenPoint(event);
        m_canvas->Refresh();
    }

    void OnLeftUp(wxMouseEvent& event)
    {
        if (!m_dragging)
            return;
        m_current = ScreenPoint(event);
        m_dragging = false;
        if (m_canvas->HasCapture())
            m_canvas->ReleaseMouse();
        if (IsClick())
            Finish(WindowAt(m_current, m_followWindows && !event.ShiftDown()));
        else
            Finish(ChosenArea{Normalised(m_start, m_current)});
    }

    bool IsClick() const
    {
        return std::abs(m_current.x - m_start.x) < kClickSlop &&
               std::abs(m_current.y - m_start.y) < kClickSlop;
    }

    ChosenArea WindowAt(const wxPoint& point, bool follow) const
    {
        const wxRect screen(m_screen);
        for (const ShownWindow& window : m_windows)
        {
            if (!window.frameRect.Contains(point.x, point.y))
                continue;
            if (!follow)
                return ChosenArea{RectOf(window.frameRect).Intersect(screen)};
            const uint32_t picked = WindowPickedAt(window, point.x, point.y);
            return ChosenArea{RectOf(picked == window.frame ? window.frameRect : window.clientRect),
                              picked};
        }
        const int display = wxDisplay::GetFromPoint(point);
        return ChosenArea{display == wxNOT_FOUND
                              ? screen
                              : wxDisplay(static_cast<unsigned>(display)).GetGeometry().Intersect(screen)};
    }

    void Finish(const std::optional<ChosenArea>& result)
    {
        if (m_done)
            return;
        m_done = true;
        m_result = result;
        if (m_canvas->HasCapture())
            m_canvas->ReleaseMouse();
        Hide();
        m_loop.ScheduleExit();
    }

    // The part of the screen shown undimmed and outlined; where it lies in
    // the client area.
    wxRect ShowBright(wxDC& dc, const wxRect& onScreen)
    {
        const wxRect chosen = onScreen.Intersect(wxRect(m_screen));
        const wxRect inClient = ClientRect(chosen);
        if (!chosen.IsEmpty())
        {
            wxMemoryDC bright(m_bright);
            dc.Blit(inClient.GetPosition(), inClient.GetSize(), &bright, chosen.GetPosition());
        }
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.SetPen(wxPen(*wxWHITE));
        dc.DrawRectangle(wxRect(inClient).Inflate(1));
        return inClient;
    }

    void OnPaint(wxPaintEvent&)
    {
        wxAutoBufferedPaintDC dc(m_canvas);
        dc.DrawBitmap(m_dim, ClientRect(wxRect(m_screen)).GetPosition());
        // Under the hint, which stays readable over it.
        if (!m_dragging && m_hovered >= 0)
            ShowBright(dc, RectOf(m_areas[m_hovered]).rect);
        if (!m_hint.empty())
        {
            dc.SetFont(HintFont());
            const wxSize extent = dc.GetTextExtent(m_hint);
            const wxRect client = m_canvas->GetClientRect();
            dc.SetTextForeground(*wxWHITE);
            dc.DrawText(m_hint, client.x + (client.width - extent.x) / 2, client.y + extent.y);
            dc.SetFont(GetFont());
        }
        if (!m_dragging || IsClick())
            return;

        const wxRect chosen = Normalised(m_start, m_current);
        const wxRect inClient = ShowBright(dc, chosen);

        // The size, under the rectangle's bottom-right corner, or above it
        // near the screen's bottom.
        const wxString size = wxString::Format("%d x %d", chosen.width, chosen.height);
        const wxSize extent = dc.GetTextExtent(size);
        wxPoint at(inClient.GetRight() - extent.x, inClient.GetBottom() + 4);
        if (at.y + extent.y > m_canvas->GetClientSize().y)
            at.y = inClient.GetBottom() - extent.y - 4;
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
    const std::vector<ShownWindow> m_windows;
    const wxString m_hint;
    const std::vector<ScreenArea> m_areas;
    const bool m_followWindows;
    wxEventLoopBase& m_loop;
    wxWindow* m_canvas = nullptr;

    bool m_dragging = false;
    int m_hovered = -1;  // the entry under the pointer
    bool m_done = false;
    wxPoint m_start;
    wxPoint m_current;
    std::optional<ChosenArea> m_result;
};

}

std::optional<ChosenArea> ChooseArea(const wxImage& screen, const wxString& hint,
                                     const std::vector<ScreenArea>& areas, bool followWindows)
{
    if (!screen.IsOk())
        return std::nullopt;
    // Taken before the chooser shows, so that it is not among them.
    std::vector<ShownWindow> windows = ShownWindows(ToolkitX11Display());

    wxGUIEventLoop loop;
    auto* picker = new AreaPicker(screen, std::move(windows), hint, areas, followWindows, loop);
    std::optional<ChosenArea> result;
    {
        wxWindowDisabler others(picker);
        picker->Start();
        loop.Run();
        result = picker->Result();
    }
    picker->Destroy();
    return result;
}

wxString AreaChooserHint(bool followWindows, bool areasOffered)
{
    if (followWindows)
        return areasOffered
                   ? _("Drag over the area to record, click a window to record it wherever it "
                       "goes (Shift+click: its rectangle of the screen), or pick the whole "
                       "screen or a monitor below. Escape cancels.")
                   : _("Drag over the area to record, or click a window to record it wherever "
                       "it goes (Shift+click: its rectangle of the screen). Escape cancels.");
    return areasOffered ? _("Drag over the area to record, click a window, or pick the whole "
                            "screen or a monitor below. Escape cancels.")
                        : _("Drag over the area to record, or click a window to record it. "
                            "Escape cancels.");
}

void CancelAreaChoice()
{
    for (wxWindow* window : wxTopLevelWindows)
    {
        if (auto* picker = dynamic_cast<AreaPicker*>(window))
            picker->Close();
    }
}

void LetClosedMenusClear()
{
    // The menu leaves the screen, and the server reports what it uncovered.
    SyncToolkitDisplay();
    // Those reports are read: what they name is to be drawn again...
    if (wxEventLoopBase* loop = wxEventLoopBase::GetActive())
        loop->YieldFor(wxEVT_CATEGORY_UI);
    // ...which is done now, rather than at the toolkit's next frame,
    for (wxWindow* window : wxTopLevelWindows)
        window->Update();
    // and is on the screen before another connection reads it.
    SyncToolkitDisplay();
}
