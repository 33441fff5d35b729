// The level a recording's sources show in the status bar: the loudest sample
// of the last 100 ms of each, as a short bar that reads at a glance.
#ifndef TARVION_SOUND_LEVEL_H
#define TARVION_SOUND_LEVEL_H

#include "sound_format.h"

#include <wx/string.h>

#include <deque>
#include <optional>
#include <vector>

class PeakMeter
{
public:
    // A chunk's loudest sample (0 to 1) that arrived at `when`.
    void Add(float peak, SoundClock::time_point when);
    // The loudest of the last kWindow; none when nothing arrived for longer
    // than kQuiet (no sound coming in, as against silence coming in).
    std::optional<float> Level(SoundClock::time_point now) const;

    static constexpr std::chrono::milliseconds kWindow{100};
    static constexpr std::chrono::milliseconds kQuiet{500};

private:
    struct Peak
    {
        float value;
        SoundClock::time_point when;
    };
    std::deque<Peak> m_peaks;
};

// The loudest absolute value of interleaved samples.
float PeakOf(const float* samples, size_t count);

// "Sound ▮▮▮▮▯▯▯▯": one bar per source, eight cells over 48 dB, or "no sound"
// for a source that delivers nothing.
wxString LevelText(const std::vector<std::optional<float>>& levels);

#endif
