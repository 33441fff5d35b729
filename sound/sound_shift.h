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
// What the file's codecs and its container put between the picture and the
// sound of one instant is no part of either clock but reaches the player:
// in a fragmented MP4, which has no edit list to hide it, x264's B-frames
// show every frame two frames late and the AAC encoder puts 1024 samples of
// priming before the sound; each format says what it adds (the encoder's
// PictureDelayMicros). The sound's time line is moved by that, and by half
// a frame: an event shows in the first frame grabbed after it, 0 to a
// period after it happened, and half a frame halves the worst case (sound
// that comes early is noticed sooner than sound that comes late). The
// program does this itself: sample 0 is the sound captured SoundShiftMicros
// before frame 0.
#ifndef TARVION_SOUND_SHIFT_H
#define TARVION_SOUND_SHIFT_H

constexpr long long HalfFrameMicros(int framesPerSecond)
{
    return 1000000LL / framesPerSecond / 2;
}

// Microseconds the sound's time line starts before frame 0 at a frame rate,
// for a file that shows the picture `pictureDelayMicros` after the sound of
// the same instant.
constexpr long long SoundShiftMicros(long long pictureDelayMicros, int framesPerSecond)
{
    return pictureDelayMicros + HalfFrameMicros(framesPerSecond);
}

#endif
