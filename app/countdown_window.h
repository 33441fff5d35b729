// The countdown before a recording, shown large over the middle of the
// region to record: a borderless window that takes no focus, so that the
// user can get ready in another program. It shows what the recorder's
// countdown has left, and is gone before the first frame is grabbed.
#ifndef TARVION_COUNTDOWN_WINDOW_H
#define TARVION_COUNTDOWN_WINDOW_H

#include <wx/gdicmn.h>
#include <wx/weakref.h>

#include <optional>

class wxFrame;

// The countdown window's name, by which a test finds it.
inline const char* const kCountdownWindowName = "tarvion-countdown";

class CountdownDisplay
{
public:
    CountdownDisplay() = default;
    // A window still there goes with its display.
    ~CountdownDisplay();
    CountdownDisplay(const CountdownDisplay&) = delete;
    CountdownDisplay& operator=(const CountdownDisplay&) = delete;

    // Shows the seconds left over the middle of `region` (screen
    // coordinates), or takes the window off the screen at once when none
    // are left.
    void Follow(std::optional<int> secondsLeft, const wxRect& region);

private:
    // The toolkit may destroy the window first (the program's end).
    wxWeakRef<wxFrame> m_window;
};

#endif
