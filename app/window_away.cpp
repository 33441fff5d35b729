#include "window_away.h"

WindowAway::Step WindowAway::Follow(bool hideWhileRecording, bool recording, bool wayBack)
{
    if (recording != m_recording)
    {
        m_recording = recording;
        if (!recording)
        {
            const bool wasHidden = m_hidden;
            m_hidden = m_waiting = false;
            return wasHidden ? Step::Show : Step::None;
        }
        // Once per recording: a window the user brings back meanwhile (from
        // the tray) stays where they put it.
        m_hidden = false;
        m_waiting = hideWhileRecording;
    }
    if (!m_recording)
        return Step::None;
    if (m_waiting && wayBack)
    {
        m_waiting = false;
        m_hidden = true;
        return Step::Hide;
    }
    if (m_hidden && !wayBack)
    {
        m_hidden = false;
        return Step::Show;
    }
    return Step::None;
}
