// "Choose area...": the whole screen, dimmed, over which the user drags the
// region to record, clicks a window to take its rectangle, or picks the whole
// screen or a monitor in one step.
#ifndef TARVION_AREA_PICKER_H
#define TARVION_AREA_PICKER_H

#include "settings/screen_areas.h"

#include <wx/gdicmn.h>
#include <wx/image.h>
#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <vector>

// The name of the chooser's window, by which tests find it.
inline const char* const kAreaPickerName = "tarvionAreaPicker";
// Its entries of the whole screen and the monitors: this, then their number
// from 0 in the order of `areas`.
inline const char* const kAreaEntryName = "tarvionAreaEntry";

// What the chooser gave: a rectangle of the screen, or one window to follow
// wherever it goes (its rectangle then is the window's as it lies now).
struct ChosenArea
{
    wxRect rect;
    uint32_t window = 0;  // none: the rectangle
};

// Shows `screen` (a picture of the whole X screen, root-window coordinates,
// as the screen grabber makes it) darkened over the whole screen, with
// `hint` at its top, and waits, as a modal dialog does, while the user:
//  - drags a rectangle with the left button: shown bright, with its size;
//    the rectangle dragged is the result (from the press to the release,
//    the release's pixel excluded);
//  - clicks without dragging (less than 4 pixels of movement) on a window:
//    with `followWindows`, the result is that window to follow (the topmost
//    one under the pointer, the chooser itself left out): the program's own
//    window for a click inside it, its frame (with the window manager's
//    decoration) for a click on the decoration; a Shift+click, or any click
//    without `followWindows`, gives the window's rectangle clipped to the
//    screen; a click on the bare desktop gives the monitor under it;
//  - clicks one of `areas` in the row of buttons under the hint, or presses
//    its key (S, 1 to 9): the result is that area's rectangle; the area
//    shows bright while the pointer is over its button;
//  - presses Escape or closes the chooser: no result.
// Every other window of the program takes no input meanwhile.
std::optional<ChosenArea> ChooseArea(const wxImage& screen, const wxString& hint = wxString(),
                                     const std::vector<ScreenArea>& areas = {},
                                     bool followWindows = false);

// The line the chooser shows, telling what a drag and a click do there:
// whether a click follows the window, and whether `areas` are offered.
wxString AreaChooserHint(bool followWindows, bool areasOffered);

// Ends a chooser that waits for the user as Escape does: ChooseArea returns
// no result. Nothing happens when none is open.
void CancelAreaChoice();

// Before the screen is taken for the chooser: a menu's command runs while
// the menu is still on the screen, its window taken down by requests not yet
// carried out and what it covered of the program's windows not yet drawn
// again. Returns once the menu is gone and those windows are drawn again,
// so that the chooser's picture and its list of windows hold no trace of
// the menu.
void LetClosedMenusClear();

#endif
