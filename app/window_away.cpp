#include "window_away.h"

WindowAway::Step WindowAway::Follow(bool hideWhileRecording, bool recording)
{
    if (recording == m_recording)
        return Step::None;
    m_recording = recording;
    if (recording)
    {
        // Once per recording: a window the user brings back meanwhile (from
        // the tray) stays where they put it.
        m_hidden = hideWhileRecording;
        return m_hidden ? Step::Hide : Step::None;
    }
    const bool wasHidden = m_hidden;
    m_hidden = false;
    return wasHidden ? Step::Show : Step::None;
}
