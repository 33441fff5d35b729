/*
 * Turns a chosen X11 window into what a recording captures, and checks a window id given as text.
 * Choose keeps the id alone: Request looks the window up anew each time, so one resized between
 * two recordings gives frames of its new size. Once a lookup no longer answers with a window, the
 * id is cleared and later requests get the area back unchanged. WindowProblem uses none of that
 * state: it asks the display named by its caller and returns its answer as text.
 */
#include "window_target.h"

#include "command_line.h"
#include "lang/translate.h"
#include "x11/toolkit_display.h"
#include "x11/window_id.h"
#include "x11/window_lookup.h"

#include <wx/log.h>

void WindowTarget::Choose(uint32_t window)
{
    m_window = window;
    const WindowLookup found = LookUpWindow(ToolkitX11Display(), window);
    wxLogMessage(_("Window chosen: %s, %dx%d. It is recorded wherever it goes, covered or not, "
                   "until it is closed."),
                 WindowIdText(window), found.width, found.height);
}

std::optional<RecordingRequest> WindowTarget::Request(RecordingRequest area, bool canFollow,
                                                      wxString* why)
{
    if (!m_window)
        return area;
    const wxString id = WindowIdText(m_window);
    // The choice is kept here, so each further Start is refused the same way until an area or
    // another window is chosen. `why` is written only on a refusal, and must then point to a
    // string.
    if (!canFollow)
    {
        *why = wxString::Format(_("The window %s cannot be recorded: the screen is not read "
                                  "through X11 with the Composite extension. Choose an area "
                                  "under Video > Choose area."),
                                id);
        wxLogError("%s", *why);
        return std::nullopt;
    }
    const WindowLookup found = LookUpWindow(ToolkitX11Display(), m_window);
    if (found.answer != WindowLookup::Answer::Window)
    {
        // Any answer but Window ends the choice. The message below still names the window because
        // `id` was made before this reset.
        m_window = 0;
        *why = wxString::Format(_("The window chosen to record (%s) is gone: nothing is "
                                  "recorded. The next Start records the area, %dx%d from (%d, "
                                  "%d), unless another window is chosen under Video > Choose "
                                  "area."),
                                id, area.capture.size.x, area.capture.size.y,
                                area.capture.origin.x, area.capture.origin.y);
        wxLogError("%s", *why);
        return std::nullopt;
    }
    // `area` is the caller's copy. An area of 1280x720 from (100, 50) with a window of 800x600
    // becomes 800x600 with the window's id, its origin still (100, 50).
    area.capture.window = m_window;
    area.capture.size = wxSize(found.width, found.height);
    return area;
}

wxString WindowProblem(const wxString& text, const std::string& display, bool waylandSession)
{
    // The form is checked first: the parsed id is dereferenced below without a test of its own.
    const wxString form = WindowIdProblem(text);
    if (!form.empty())
        return form;
    if (waylandSession || display.empty())
        return wxString::Format("--window=%s is refused: it records X11 windows, and Tarvion "
                                "does not run on an X11 screen. On a Wayland desktop, pick the "
                                "window in the desktop's own dialog.",
                                text);
    const WindowLookup found = LookUpWindow(display, *ParseWindowId(std::string(text.utf8_str())));
    switch (found.answer)
    {
        case WindowLookup::Answer::Window:
            return wxString();
        case WindowLookup::Answer::NoDisplay:
            return wxString::Format("--window=%s is refused: the display %s cannot be reached.",
                                    text, display);
        case WindowLookup::Answer::NotAWindow:
            return wxString::Format("--window=%s is refused: no window has that id on display %s.",
                                    text, display);
        case WindowLookup::Answer::Root:
            return wxString::Format("--window=%s is refused: it is the root window, the whole "
                                    "screen; leave --window out to record an area of it.",
                                    text);
        case WindowLookup::Answer::InputOnly:
            return wxString::Format("--window=%s is refused: that window only takes input and "
                                    "has no picture.",
                                    text);
    }
    return wxString();
}

