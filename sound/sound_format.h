// The one sound format the program hands the encoder: 16-bit little-endian
// stereo at 48 kHz, whatever the sources deliver (the server converts).
#ifndef TARVION_SOUND_FORMAT_H
#define TARVION_SOUND_FORMAT_H

#include <chrono>

// Signed 16-bit little-endian samples, by the name the encoder knows them by.
inline constexpr const char* kSoundSampleFormat = "s16le";
inline constexpr int kSoundRate = 48000;
inline constexpr int kSoundChannels = 2;

// Sound is placed on the clock that paces the frames.
using SoundClock = std::chrono::steady_clock;

#endif
