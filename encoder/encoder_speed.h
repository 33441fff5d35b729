// How hard x264 works on each frame: the preset the encoder is told. A
// faster preset spends less CPU on a frame and makes a larger file at the
// same constant rate factor, so the quality level keeps its meaning whatever
// the speed. The usual speed, veryfast, keeps up with 1920 x 1080 at 30
// frames per second on two cores; larger sizes and faster rates need a
// faster one, or the encoder falls behind and frames are lost.
#ifndef TARVION_ENCODER_SPEED_H
#define TARVION_ENCODER_SPEED_H

#include <wx/gdicmn.h>

enum class EncoderSpeed
{
    VeryFast,
    SuperFast,
    UltraFast
};

constexpr EncoderSpeed kUsualEncoderSpeed = EncoderSpeed::VeryFast;

// What the settings file asks for ("vitesseEncodage"): the speed that keeps
// up with the recording, or one speed whatever the size and rate. The values
// are those the file stores.
enum class EncoderSpeedSetting
{
    Automatic = 0,
    VeryFast = 1,
    SuperFast = 2,
    UltraFast = 3
};

// x264's name for the speed ("veryfast").
const char* X264Preset(EncoderSpeed speed);

// The slowest speed that keeps up with frames of `size` (padded to even, as
// they are sent) at `framesPerSecond` on `cores` cores, with room left for
// the program's own grabbing and the machine's other work. What counts is
// the pixels each core encodes per second (bench/encoder_speed.sh measures
// the limits).
EncoderSpeed SpeedThatKeepsUp(const wxSize& size, int framesPerSecond, unsigned cores);

// The speed of one recording: the one the setting forces, otherwise
// SpeedThatKeepsUp.
EncoderSpeed ChooseEncoderSpeed(EncoderSpeedSetting setting, const wxSize& size,
                                int framesPerSecond, unsigned cores);

// The cores the encoder may run on: the machine's, or fewer when this
// process is held to fewer (taskset, a container's CPU set), which the
// encoder inherits and x264 counts as well; at least 1.
unsigned EncoderCores();

#endif
