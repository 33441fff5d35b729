// What Start recording does before a recording exists: the folder checked,
// the file's name claimed (for a GIF, in a private folder of its own), the
// encoder checked, the sound's sources opened, the encoder's command line
// built and the encoder launched. Each refusal
// is logged as an error and said in `why`, for the pane and the desktop.
#ifndef TARVION_RECORDING_LAUNCH_H
#define TARVION_RECORDING_LAUNCH_H

#include "capture/capture_request.h"
#include "encoder/video_format.h"
#include "recording.h"

#include <wx/string.h>

#include <functional>
#include <memory>

struct LaunchedRecording
{
    // None when nothing was launched.
    std::unique_ptr<RecordingInProgress> recording;
    wxString why;
};

// Launches the encoder for `request`, written as `output` says, telling it
// the port to connect to. `nameTaken` says whether a file name is taken by
// another recording of this program; `ended` is called when the encoder
// ends.
LaunchedRecording LaunchRecording(const RecordingRequest& request, const VideoOutput& output,
                                  int port,
                                  const std::function<bool(const wxString& path)>& nameTaken,
                                  RecordingInProgress::EndedCallback ended);

#endif
