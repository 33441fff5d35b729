// The pace of a recording: the frame rates a recording can have, and the
// frame period that the grab timer, the pacer, the statistics, the encoder's
// arguments and the sound's shift all derive from the rate of each recording.
#ifndef TARVION_FRAME_RATE_H
#define TARVION_FRAME_RATE_H

#include <algorithm>
#include <chrono>
#include <iterator>

// The rate of a recording whose settings name none.
constexpr int kDefaultFramesPerSecond = 20;

// The rates offered: the common video rates from 15 to 60.
constexpr int kOfferedFrameRates[] = {15, 20, 24, 25, 30, 50, 60};

inline bool IsOfferedFrameRate(long framesPerSecond)
{
    return std::find(std::begin(kOfferedFrameRates), std::end(kOfferedFrameRates),
                     framesPerSecond) != std::end(kOfferedFrameRates);
}

// One frame's period, in nanoseconds: at 24, 30 or 60 frames per second a
// period in microseconds would be rounded off enough for the frames to run
// ahead of the sound by tens of milliseconds over an hour.
constexpr std::chrono::nanoseconds FramePeriod(int framesPerSecond)
{
    return std::chrono::nanoseconds(1000000000LL / framesPerSecond);
}

#endif
