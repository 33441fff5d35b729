// The encoder's arguments for a recording with sound: the video-only vector
// that EncoderArguments builds, with the sound server's source added as a
// second input, encoded as AAC into the same MP4 and kept in step with the
// frames.
//
// The time base. The frames carry no time of their own: the encoder counts
// them, frame n at n x 50 ms. The program pins frame 0 to a moment it chooses
// (the launch of the encoder, see SoundLaunch) and keeps sending one frame per
// 50 ms of its clock from there. The sound arrives from the server in packets
// of 20 ms, which the encoder stamps with the system clock when it reads
// them; told the wall-clock time of frame 0, it subtracts it from every
// packet, so both inputs count from the same instant on the same clock
// (-copyts keeps its own shift of each input to 0 out of the way). Following
// these stamps, and not the number of samples, is what keeps the sound on
// the program's clock when the sound card's clock runs fast or slow: the
// resampler stretches or squeezes the sound by up to 2 % to match them, and
// pads the start with silence up to the first packet.
//
// Two encoder delays are no part of either clock but reach the player: the
// video encoder's B-frames show every frame two frames late, and the AAC
// encoder puts 1024 samples of priming before the sound; a fragmented MP4 has
// no edit list that would hide either. The sound is moved by their
// difference, and by half a frame: an event shows in the first frame grabbed
// after it, 0 to 50 ms after it happened, and half a frame halves the worst
// case (sound that comes early is noticed sooner than sound that comes late).
#ifndef TARVION_SOUND_ARGUMENTS_H
#define TARVION_SOUND_ARGUMENTS_H

#include "capture/frame_rate.h"

#include <wx/string.h>

#include <vector>

// Microseconds the sound is moved later in the file against the stamps of
// its packets: the video encoder's reorder delay (2 frames of 50 ms), less
// the AAC priming (1024 samples at 48 kHz) and the time a 20 ms packet has
// been on its way when it is stamped, plus half a frame.
constexpr long long kVideoReorderDelayMicros = 2 * kFramePeriod.count();
constexpr long long kAacPrimingMicros = 21333;
constexpr long long kSoundPacketMicros = 20000;
constexpr long long kHalfFrameMicros = kFramePeriod.count() / 2;
constexpr long long kSoundShiftMicros =
    kVideoReorderDelayMicros - kAacPrimingMicros - kSoundPacketMicros + kHalfFrameMicros;

// The encoder's input offset for the sound: minus frame 0's wall-clock time
// (microseconds since 1970, the clock the encoder stamps packets with) plus
// the shift above, as seconds with six decimals ("-1765000000.083667").
wxString SoundTimeOffset(long long frameZeroWallMicros);

// The video-only arguments with the sound added: `source` is the server's
// name of the source (empty for the system's default). The video's own
// arguments stay as they are; the encoder ends when the frames end, with
// the sound padded with silence should its source stop first.
std::vector<wxString> WithSound(const std::vector<wxString>& videoArgs, const wxString& source,
                                long long frameZeroWallMicros);

#endif
