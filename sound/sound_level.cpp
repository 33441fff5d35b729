/*
 * Reduces each chunk to its peak, keeps the recent peaks and draws them as bars. Nothing here
 * locks: a meter shared between threads needs its caller's lock.
 */
#include "sound_level.h"

#include "lang/translate.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kCells = 8;
constexpr double kRangeDb = 48;
}

void PeakMeter::Add(float peak, SoundClock::time_point when)
{
    m_peaks.push_back({peak, when});
    // Keeps the queue short; the peak just added has age zero and stays.
    while (!m_peaks.empty() && when - m_peaks.front().when > kQuiet)
        m_peaks.pop_front();
}

std::optional<float> PeakMeter::Level(SoundClock::time_point now) const
{
    // Testing only the newest peak relies on Add being called in time order.
    if (m_peaks.empty() || now - m_peaks.back().when > kQuiet)
        return std::nullopt;
    // Sources that deliver in bursts still show their last chunks.
    const auto from = std::min(now, m_peaks.back().when) - kWindow;
    float level = 0;
    for (const Peak& peak : m_peaks)
    {
        if (peak.when >= from)
            level = std::max(level, peak.value);
    }
    return level;
}

float PeakOf(const float* samples, size_t count)
{
    float peak = 0;
    for (size_t i = 0; i < count; ++i)
        peak = std::max(peak, std::fabs(samples[i]));
    // Float samples may exceed full scale; no samples give 0.
    return std::min(peak, 1.0f);
}

wxString LevelText(const std::vector<std::optional<float>>& levels)
{
    wxString bars;
    for (const auto& level : levels)
    {
        if (!bars.empty())
            bars += ' ';
        if (!level)
        {
            bars += _("no sound");
            continue;
        }
        // Cells lit by decibels: -48 dB and below lights none, full scale all.
        const double db = *level > 0 ? 20 * std::log10(*level) : -1000;
        // Rounding up lights a cell for anything above -48 dB: a peak of 0.1 is -20 dB, 28 / 48 *
        // 8 = 4.67, so 5 cells.
        const int lit = std::clamp(static_cast<int>(std::ceil((db + kRangeDb) / kRangeDb * kCells)),
                                   0, kCells);
        bars += wxString(wxUniChar(0x25AE), lit) + wxString(wxUniChar(0x25AF), kCells - lit);
    }
    return wxString::Format(_("Sound %s"), bars);
}
