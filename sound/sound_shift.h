// Where the sound's time line starts against the frames'.
//
// The time base. Neither of the encoder's inputs carries time of its own: it counts
// frames (frame n at n frame periods; a period is 50 ms at 20 frames per
// second) and samples (sample k at k / 48000 s), both from 0. The program
// makes both count from the same instant: it paces frame n at frame 0 + n
// periods on the steady clock, and its synchroniser puts every sample where
// its capture time on that clock says it belongs (see SoundSynchroniser).
// So the encoder is told nothing about clocks: no wall clock stamps, no
// input offset, no resampler following stamps.
//
// Two encoder delays are no part of either clock but reach the player: the
// video encoder's B-frames show every frame two frames late, and the AAC
// encoder puts 1024 samples of priming before the sound; a fragmented MP4 has
// no edit list that would hide either. The sound's time line is moved by
// their difference, and by half a frame: an event shows in the first frame
// grabbed after it, 0 to a period after it happened, and half a frame halves
// the worst case (sound that comes early is noticed sooner than sound that comes
// late). The program does this itself: sample 0 is the sound captured
// SoundShiftMicros before frame 0.
#ifndef TARVION_SOUND_SHIFT_H
#define TARVION_SOUND_SHIFT_H

// Microseconds the sound's time line starts before frame 0 at a frame rate:
// the video encoder's reorder delay (2 frames), less the AAC priming (1024
// samples at 48 kHz), plus half a frame.
constexpr long long kAacPrimingMicros = 21333;
constexpr long long VideoReorderDelayMicros(int framesPerSecond)
{
    return 2 * 1000000LL / framesPerSecond;
}
constexpr long long HalfFrameMicros(int framesPerSecond)
{
    return 1000000LL / framesPerSecond / 2;
}
constexpr long long SoundShiftMicros(int framesPerSecond)
{
    return VideoReorderDelayMicros(framesPerSecond) - kAacPrimingMicros +
           HalfFrameMicros(framesPerSecond);
}

#endif
