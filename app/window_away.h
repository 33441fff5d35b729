// The main window out of the picture: when the user asks for it, the window
// leaves the screen once as a recording gets under way, before its first
// frame, and comes back once nothing records any more, however the
// recording ended (written, failed, or stopped during its countdown). It
// leaves only while something outside the window can bring it back: a
// recording's stop does (Ctrl+Alt+R, the toggle channel, the tray), but
// nothing outside the window stops the replay buffer except the tray. No
// toolkit: the rule is tested without a display.
#ifndef TARVION_WINDOW_AWAY_H
#define TARVION_WINDOW_AWAY_H

class WindowAway
{
public:
    enum class Step
    {
        None,
        Hide,
        Show
    };

    // What to do with the window now. `hideWhileRecording` is the setting
    // as it stands at the moment a recording gets under way; `recording`
    // whether one is under way now; `wayBack` whether the window can be
    // brought back while it is away. Without one the window waits on the
    // screen, and leaves once there is one; a window brought back because
    // the way went stays until the next recording.
    Step Follow(bool hideWhileRecording, bool recording, bool wayBack = true);

private:
    bool m_recording = false;
    bool m_hidden = false;   // hidden by this rule, to be shown again
    bool m_waiting = false;  // to be hidden once there is a way back
};

#endif
