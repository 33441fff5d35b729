// How a recording ended, for whoever tells the user of it. No toolkit: the
// texts built from it are tested without a display.
#ifndef TARVION_RECORDING_END_H
#define TARVION_RECORDING_END_H

#include <wx/string.h>

#include <chrono>

struct RecordingEnd
{
    // What ended: a recording, a save of the replay buffer, or the replay
    // buffer itself (which writes no video: told only when it failed).
    enum class Kind
    {
        Recording,
        ReplaySave,
        ReplayBuffer
    };
    Kind kind = Kind::Recording;
    bool videoWritten = false;
    // The video's full path; the file it was to be when none was written.
    wxString output;
    // How long the video is: the frames it was sent at the stream's rate.
    std::chrono::milliseconds length{0};
    // Why no video was written, as the pane's line says it.
    wxString failure;
    // Stop came before its encoder connected: nothing was recorded, as the
    // user asked, and nothing went wrong that would need telling.
    bool stoppedBeforeStart = false;
};

#endif
