// What Start recording does before a recording exists: the folder checked,
// the file's name claimed (for a GIF, in a private folder of its own), the
// encoder checked, the sound's sources opened, the encoder's command line
// built and the encoder launched. Each refusal
// is logged as an error and said in `why`, for the pane and the desktop.
#ifndef TARVION_RECORDING_LAUNCH_H
#define TARVION_RECORDING_LAUNCH_H

#include "capture/capture_request.h"
#include "encoder/encoding_options.h"
#include "recording.h"

#include <wx/string.h>

#include <functional>
#include <memory>
#include <optional>

struct LaunchedRecording
{
    // None when nothing was launched.
    std::unique_ptr<RecordingInProgress> recording;
    wxString why;
};

// Why `request` cannot be launched now (no folder, an encoder that cannot
// run), logged as an error; none when nothing stands in its way.
std::optional<wxString> LaunchRefusal(const RecordingRequest& request);

// Launches the encoder for `request`, written as `options` says, telling it
// the port to connect to and the speed it works at (the one the options
// force, or one that keeps up with the request on this machine; the pane
// says which when it is not the usual one). `nameTaken` says whether a file
// name is taken by another recording of this program; `ended` is called
// when the encoder ends. With a `piecesFolder` the recording is the replay
// buffer's: its encoder writes the buffer's pieces there, and no video of
// its own (the destination folder is then the saves' to check).
LaunchedRecording LaunchRecording(const RecordingRequest& request, const EncodingOptions& options,
                                  int port,
                                  const std::function<bool(const wxString& path)>& nameTaken,
                                  RecordingInProgress::EndedCallback ended,
                                  const wxString& piecesFolder = wxString());

#endif
