// The area chooser's row of one-step choices: the whole screen and each
// monitor, each an entry that a click or its key picks.
#ifndef TARVION_AREA_ENTRY_ROW_H
#define TARVION_AREA_ENTRY_ROW_H

#include "screen_areas.h"

#include <wx/gdicmn.h>

#include <vector>

class wxDC;

class AreaEntryRow
{
public:
    explicit AreaEntryRow(std::vector<ScreenArea> areas);

    // Places the entries, measured in the context's font, side by side and
    // centred in `width`, from `top` down; an entry that does not fit on a
    // line starts the next one.
    void LayOut(wxDC& dc, int width, int top);

    // The entry at that point (the chooser's client coordinates), or -1.
    int EntryAt(const wxPoint& point) const;
    // The entry a key picks (S, 1 to 9, the keypad's digits too), or -1.
    int EntryForKey(int keyCode) const;
    wxRect Area(int entry) const;

    // Draws the entries, `highlighted` (or none, -1) inverted.
    void Paint(wxDC& dc, int highlighted) const;

private:
    wxString Text(const ScreenArea& area) const;

    std::vector<ScreenArea> m_areas;
    std::vector<wxRect> m_places;
};

#endif
