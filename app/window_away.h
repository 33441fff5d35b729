// The main window out of the picture: when the user asks for it, the window
// leaves the screen once as a recording gets under way, before its first
// frame, and comes back once nothing records any more, however the
// recording ended (written, failed, or stopped during its countdown). No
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
    // whether one is under way now.
    Step Follow(bool hideWhileRecording, bool recording);

private:
    bool m_recording = false;
    bool m_hidden = false;  // hidden by this rule, to be shown again
};

#endif
