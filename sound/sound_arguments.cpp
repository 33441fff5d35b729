#include "sound_shift.h"

#include "sound_format.h"

#include <algorithm>

std::vector<wxString> WithSound(const std::vector<wxString>& videoArgs, int port)
{
    std::vector<wxString> args = videoArgs;
    const auto videoInput = std::find(args.begin(), args.end(), wxString("-i"));
    if (args.size() < 2 || videoInput == args.end() || videoInput + 1 == args.end())
        return args;
    const auto afterVideoInput = videoInput - args.begin() + 2;

    const std::vector<wxString> soundInput = {
        // Room for 20 s of sound in the encoder: its reading never waits for
        // the encoding of the frames.
        "-thread_queue_size", "1024",
        // The format is known: without these the encoder studies a second
        // of sound, as it arrives, before it encodes anything, and reads no
        // frame meanwhile; the frames owed would then be made up with
        // copies of a later picture, and the start of the video would run
        // ahead of its sound.
        "-analyzeduration", "0", "-probesize", "32",
        "-f", "s16le",
        "-sample_rate", wxString::Format("%d", kSoundRate),
        "-channels", wxString::Format("%d", kSoundChannels),
        "-i", wxString::Format("tcp://127.0.0.1:%d", port),
    };
    args.insert(args.begin() + afterVideoInput, soundInput.begin(), soundInput.end());

    const std::vector<wxString> soundOutput = {
        "-map", "0:v", "-map", "1:a",
        "-c:a", "aac",
    };
    args.insert(args.end() - 1, soundOutput.begin(), soundOutput.end());
    return args;
}
