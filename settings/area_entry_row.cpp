/*
 * Lays out, hit-tests and draws a wrapped row of labelled entries, one per screen area. LayOut has
 * to run first: it fills the rectangles that EntryAt and Paint work from, and until then no point
 * hits and nothing is drawn. An entry is known by its index, the same in the areas and the
 * rectangles, with -1 for none.
 */
#include "area_entry_row.h"

#include <wx/dc.h>
#include <wx/defs.h>

#include <cwctype>

namespace
{
constexpr int kPadding = 6;  // around an entry's text
constexpr int kGap = 12;     // between entries, and between lines
}

AreaEntryRow::AreaEntryRow(std::vector<ScreenArea> areas) : m_areas(std::move(areas)) {}

wxString AreaEntryRow::Text(const ScreenArea& area) const
{
    return area.key ? wxString::Format("%s (%c)", area.label, area.key) : area.label;
}

void AreaEntryRow::LayOut(wxDC& dc, int width, int top)
{
    std::vector<wxSize> sizes;
    for (const ScreenArea& area : m_areas)
        sizes.push_back(dc.GetTextExtent(Text(area)) + wxSize(2 * kPadding, 2 * kPadding));

    m_places.assign(m_areas.size(), wxRect());
    // Lines fill greedily. With widths 100, 80 and 90 in a width of 200, 100 + 12 + 80 = 192 fits
    // and 90 more does not: the first two stand at x 4 and 116, the third on the next line at 55.
    size_t first = 0;
    while (first < sizes.size())
    {
        // As many entries as the line holds, at least one.
        size_t end = first + 1;
        int lineWidth = sizes[first].x;
        int lineHeight = sizes[first].y;
        while (end < sizes.size() && lineWidth + kGap + sizes[end].x <= width)
        {
            lineWidth += kGap + sizes[end].x;
            lineHeight = std::max(lineHeight, sizes[end].y);
            ++end;
        }
        // An entry wider than the line starts at 0 rather than left of it.
        int x = std::max(0, (width - lineWidth) / 2);
        for (size_t n = first; n < end; ++n)
        {
            m_places[n] = wxRect(wxPoint(x, top), sizes[n]);
            x += sizes[n].x + kGap;
        }
        top += lineHeight + kGap;
        first = end;
    }
}

int AreaEntryRow::EntryAt(const wxPoint& point) const
{
    for (size_t n = 0; n < m_places.size(); ++n)
    {
        if (m_places[n].Contains(point))
            return static_cast<int>(n);
    }
    return -1;
}

int AreaEntryRow::EntryForKey(int keyCode) const
{
    if (keyCode >= WXK_NUMPAD1 && keyCode <= WXK_NUMPAD9)
        keyCode = '1' + (keyCode - WXK_NUMPAD1);
    // The toolkit's codes for special keys lie above ASCII and stop here.
    if (keyCode <= 0 || keyCode > 0x7f)
        return -1;
    const wxChar key = static_cast<wxChar>(std::towupper(static_cast<wint_t>(keyCode)));
    for (size_t n = 0; n < m_areas.size(); ++n)
    {
        if (m_areas[n].key && m_areas[n].key == key)
            return static_cast<int>(n);
    }
    return -1;
}

wxRect AreaEntryRow::Area(int entry) const
{
    // An index out of range throws, -1 included, so callers rule out "none" first.
    const PixelRect& r = m_areas.at(static_cast<size_t>(entry)).rect;
    return wxRect(r.x, r.y, r.width, r.height);
}

void AreaEntryRow::Paint(wxDC& dc, int highlighted) const
{
    for (size_t n = 0; n < m_places.size() && n < m_areas.size(); ++n)
    {
        const bool lit = static_cast<int>(n) == highlighted;
        dc.SetPen(wxPen(*wxWHITE));
        dc.SetBrush(lit ? *wxWHITE_BRUSH : *wxBLACK_BRUSH);
        dc.DrawRectangle(m_places[n]);
        dc.SetTextForeground(lit ? *wxBLACK : *wxWHITE);
        dc.DrawText(Text(m_areas[n]), m_places[n].GetPosition() + wxPoint(kPadding, kPadding));
    }
}
