// The encoder's command line for one recording: what the run is, and the
// whole argument vector built from it in one place, with the codecs and the
// container of the run's format (video_format.h).
//
// With sound the encoder gets a second input, the program's raw sound, which
// it encodes into the same file beside the picture. The sound comes on the encoder's
// second connection to the same listener as the frames: the frame input
// comes first in the arguments, and the encoder opens its inputs in that
// order, each open waiting for its connection; so of the connections of one
// encoder, the first carries the frames and the second the sound. Neither
// input carries time of its own (see sound/sound_shift.h): the arguments say
// nothing about clocks, and both inputs end together, when the program
// closes them.
#ifndef TARVION_ENCODER_COMMAND_H
#define TARVION_ENCODER_COMMAND_H

#include "video_format.h"
#include "capture/capture_request.h"
#include "encoder_speed.h"

#include <wx/gdicmn.h>
#include <wx/string.h>

#include <optional>
#include <vector>

// The raw sound the program sends beside the frames: its sample format by
// the encoder's name for it ("s16le"), its rate and its channels.
struct SoundInput
{
    wxString sampleFormat;
    int sampleRate = 0;
    int channels = 0;
};

// One recording's encoder run.
struct EncoderJob
{
    wxString encoderPath;  // a path, or a name looked up in $PATH
    wxSize size;           // the recorded area; the frames come padded to even
    int framesPerSecond = kDefaultFramesPerSecond;
    VideoQuality quality = VideoQuality::High;
    int port = 0;                     // the listener both inputs connect to
    std::optional<SoundInput> sound;  // none: a video without sound
    wxString output;                  // the file written
    VideoFormat format = VideoFormat::Mp4;  // its codecs and container
    // How hard x264 works; chosen for the size, the rate and the machine
    // (encoder_speed.h).
    EncoderSpeed speed = kUsualEncoderSpeed;
    // The replay buffer: instead of the one file, a ring of one-second
    // pieces written into this folder (replay_command.h); empty for a
    // recording.
    wxString piecesFolder = wxString();
};

// x264's constant rate factor for a quality: lower keeps more detail and
// makes larger files.
int ConstantRateFactor(VideoQuality quality);

// The encoder's command line as separate arguments, the encoder first and
// the output last: each value stays one argument whatever blanks, quotes or
// dashes it holds. The frames come at the job's rate. A format without sound
// gets no sound input, whatever the job says.
std::vector<wxString> EncoderArguments(const EncoderJob& job);

#endif
