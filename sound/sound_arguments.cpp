#include "sound_arguments.h"

#include <algorithm>
#include <cstdlib>

namespace
{
// The packet size asked of the server: 20 ms of 16-bit stereo at 48 kHz.
// Small packets are stamped close to when their sound was made.
constexpr int kSampleRate = 48000;
constexpr int kChannels = 2;
constexpr int kPacketBytes = kSampleRate / 1000 * kSoundPacketMicros / 1000 * kChannels * 2;

// The sound's way through the encoder. The first resampler follows the
// packets' stamps (up to 1000 samples per second of stretch, 2 %), the
// second only pads the start with silence back to the time of frame 0: a
// single resampler asked to do both skips its time line back to 0 when the
// first packets come in faster than their stamps, and the sound ends up
// hundreds of milliseconds late. apad keeps sound coming after its source has
// stopped, so that the frames, and not the sound, end the recording.
const char* const kSoundFilters = "aresample=async=1000,aresample=async=1:first_pts=0,apad";
}

wxString SoundTimeOffset(long long frameZeroWallMicros)
{
    const long long micros = kSoundShiftMicros - frameZeroWallMicros;
    const long long magnitude = std::llabs(micros);
    return wxString::Format("%s%lld.%06lld", micros < 0 ? "-" : "", magnitude / 1000000,
                            magnitude % 1000000);
}

std::vector<wxString> WithSound(const std::vector<wxString>& videoArgs, const wxString& source,
                                long long frameZeroWallMicros)
{
    std::vector<wxString> args = videoArgs;
    const auto videoInput = std::find(args.begin(), args.end(), wxString("-i"));
    if (args.size() < 2 || videoInput == args.end() || videoInput + 1 == args.end())
        return args;
    const auto afterVideoInput = videoInput - args.begin() + 2;

    const std::vector<wxString> soundInput = {
        // Every packet stamped with the system clock when it is read, less
        // frame 0's time on the same clock.
        "-itsoffset", SoundTimeOffset(frameZeroWallMicros),
        "-use_wallclock_as_timestamps", "1",
        // Room for 20 s of packets: the reading thread never waits for the
        // encoder, so no packet is stamped late for that.
        "-thread_queue_size", "1024",
        // The first packets may say nothing of their channel layout: without
        // this the encoder would rebuild the filters, and the resampler
        // would begin its time line again.
        "-reinit_filter", "0",
        "-f", "pulse",
        "-sample_rate", wxString::Format("%d", kSampleRate),
        "-channels", wxString::Format("%d", kChannels),
        "-fragment_size", wxString::Format("%d", kPacketBytes),
        "-i", source.empty() ? wxString("default") : source,
    };
    args.insert(args.begin() + afterVideoInput, soundInput.begin(), soundInput.end());

    // Frame n keeps its time n x 50 ms, and the sound keeps its own stamps:
    // the encoder would otherwise move each input to start at 0.
    args.insert(args.begin() + 1, "-copyts");

    const std::vector<wxString> soundOutput = {
        "-map", "0:v", "-map", "1:a",
        "-af", kSoundFilters,
        "-c:a", "aac",
        // The end of the frames ends the file.
        "-shortest",
    };
    args.insert(args.end() - 1, soundOutput.begin(), soundOutput.end());
    return args;
}
