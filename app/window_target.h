// The window the recordings follow instead of the area, once one is chosen
// (a click in Choose area, or --window): kept in memory only, since a
// window's id means nothing once its program has ended; the area in the
// settings stays as it was, and is recorded again once another area is
// chosen or the window has gone.
#ifndef TARVION_WINDOW_TARGET_H
#define TARVION_WINDOW_TARGET_H

#include "capture/capture_request.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>

class WindowTarget
{
public:
    // Follows that window from the next recording on; the pane says so.
    void Choose(uint32_t window);
    // Back to the area.
    void Forget() { m_window = 0; }
    uint32_t Window() const { return m_window; }

    // What a Start records: the area's request as it is when no window is
    // chosen; else the window's, in frames of its size now. None when the
    // window cannot be recorded, with the pane's line in *why: it has gone
    // (and is forgotten, so that the next Start records the area), or the
    // screen cannot follow windows.
    std::optional<RecordingRequest> Request(RecordingRequest area, bool canFollow, wxString* why);

private:
    uint32_t m_window = 0;
};

// Why --window is refused once the display has been asked; empty when it
// names a window that can be recorded. `display` is the X display's name,
// empty when the program does not run on one (Wayland, no display).
wxString WindowProblem(const wxString& text, const std::string& display, bool waylandSession);

#endif
