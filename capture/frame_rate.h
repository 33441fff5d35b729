// The pace of a recording: one frame rate, and the frame period that the
// grab timer, the pacer, the statistics, the encoder's arguments and the
// sound's shift all derive from it.
#ifndef TARVION_FRAME_RATE_H
#define TARVION_FRAME_RATE_H

#include <chrono>

constexpr int kFramesPerSecond = 20;
constexpr std::chrono::microseconds kFramePeriod{1000000 / kFramesPerSecond};

#endif
