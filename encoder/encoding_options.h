// How a capture is encoded and what it is written as, beyond what it
// captures: the same for a recording and for the replay buffer.
#ifndef TARVION_ENCODING_OPTIONS_H
#define TARVION_ENCODING_OPTIONS_H

#include "encoder_speed.h"
#include "video_format.h"

struct EncodingOptions
{
    // The speed the settings file forces, or automatic: one that keeps up
    // with the capture on this machine.
    EncoderSpeedSetting speed = EncoderSpeedSetting::Automatic;
    // The format, and a GIF's caps.
    VideoOutput output;
};

#endif
