/*
 * Picks an x264 preset from the pixels each core has to encode per second. ChooseEncoderSpeed
 * returns a forced speed at once and otherwise leaves the choice to SpeedThatKeepsUp, which
 * compares the load with two limits. EncoderCores gives a core count to work with, and X264Preset
 * turns the chosen speed into x264's word.
 */
#include "encoder_speed.h"

#include "capture/i420_frame.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace
{
// Pixels per second and per core up to which each speed keeps up, with the
// program's own grab and conversion on the same cores and room for other
// work (bench/encoder_speed.sh, and bench/pipeline.sh's busy arm, on two
// cores).
constexpr double kVeryFastLimit = 45e6;
constexpr double kSuperFastLimit = 55e6;
}

const char* X264Preset(EncoderSpeed speed)
{
    switch (speed)
    {
        case EncoderSpeed::SuperFast:
            return "superfast";
        case EncoderSpeed::UltraFast:
            return "ultrafast";
        case EncoderSpeed::VeryFast:
            break;
    }
    return "veryfast";
}

EncoderSpeed SpeedThatKeepsUp(const wxSize& size, int framesPerSecond, unsigned cores)
{
    // The cast comes first so that the product is a double and cannot overflow an int. On two
    // cores, 1920 x 1080 at 50 frames per second is 51.8 million pixels per core, hence SuperFast;
    // at 60 it is 62.2 million, hence UltraFast.
    const double pixels = static_cast<double>(EvenUp(size.x)) * EvenUp(size.y) * framesPerSecond;
    const double perCore = pixels / std::max(1u, cores);
    if (perCore <= kVeryFastLimit)
        return EncoderSpeed::VeryFast;
    if (perCore <= kSuperFastLimit)
        return EncoderSpeed::SuperFast;
    return EncoderSpeed::UltraFast;
}

EncoderSpeed ChooseEncoderSpeed(EncoderSpeedSetting setting, const wxSize& size,
                                int framesPerSecond, unsigned cores)
{
    switch (setting)
    {
        case EncoderSpeedSetting::VeryFast:
            return EncoderSpeed::VeryFast;
        case EncoderSpeedSetting::SuperFast:
            return EncoderSpeed::SuperFast;
        case EncoderSpeedSetting::UltraFast:
            return EncoderSpeed::UltraFast;
        case EncoderSpeedSetting::Automatic:
            break;
    }
    return SpeedThatKeepsUp(size, framesPerSecond, cores);
}

unsigned EncoderCores()
{
    // This may be 0 when the count is unknown; the affinity mask then decides, or the final max.
    unsigned cores = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    {
        const int count = CPU_COUNT(&allowed);
        if (count > 0 && (cores == 0 || static_cast<unsigned>(count) < cores))
            cores = static_cast<unsigned>(count);
    }
    return std::max(1u, cores);
}
