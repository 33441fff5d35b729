#include "stamp_fit.h"

#include <algorithm>
#include <cmath>

namespace
{
// The stamps are weighed over about this long: long enough that their
// jitter averages out to well under a millisecond, short enough to follow a
// card whose clock changes pace as it warms.
constexpr double kFitSeconds = 20;
// How far a sound card's clock is expected to drift: the slope is believed
// as far as the stamps show it beyond what their scatter could make up
// against this. Clean stamps give the drift within a second or two, stamps
// off by tens of milliseconds within ten, and until then it stays near none.
constexpr double kExpectedDrift = 0.0005;
// The largest drift taken: 0.3 %, three times that of a poor sound card.
constexpr double kMaxDrift = 0.003;
// A stamp further off the line than this (a late delivery under load) counts
// as if it were this far: one stamp moves the line little, whatever it says.
constexpr double kOutlierSeconds = 0.05;
// The scatter is taken as at least this, and as this until a few stamps
// have shown it.
constexpr double kLeastStraySeconds = 0.0005;
constexpr double kFirstStraySeconds = 0.02;
}

void StampFit::Add(double count, double offset)
{
    double stray = kFirstStraySeconds;
    if (Empty())
    {
        m_origin = m_lastCount = count;
    }
    else
    {
        const double predicted = OffsetAt(count);
        stray = std::clamp(offset - predicted, -kOutlierSeconds, kOutlierSeconds);
        offset = predicted + stray;
    }

    const double age = std::exp(-std::max(0.0, count - m_lastCount) / kFitSeconds);
    m_lastCount = std::max(m_lastCount, count);
    const double x = count - m_origin;
    m_weight = m_weight * age + 1;
    m_sumX = m_sumX * age + x;
    m_sumY = m_sumY * age + offset;
    m_sumXX = m_sumXX * age + x * x;
    m_sumXY = m_sumXY * age + x * offset;
    m_sumStray = m_sumStray * age + stray * stray;
}

double StampFit::Scatter() const
{
    constexpr double least = kLeastStraySeconds * kLeastStraySeconds;
    constexpr double first = kFirstStraySeconds * kFirstStraySeconds;
    if (m_weight < 3)
        return first;
    return std::max(least, m_sumStray / m_weight);
}

double StampFit::Drift() const
{
    if (Empty())
        return 0;
    const double meanX = m_sumX / m_weight;
    const double meanY = m_sumY / m_weight;
    const double spread = m_sumXX / m_weight - meanX * meanX;
    const double together = m_sumXY / m_weight - meanX * meanY;
    // A slope of the stamps' scatter over their spread in count, from a
    // handful of stamps, says nothing: it is weighed against the drift
    // expected (a ridge, in the fit's terms).
    const double doubt = Scatter() / (m_weight * kExpectedDrift * kExpectedDrift);
    return std::clamp(together / (spread + doubt), -kMaxDrift, kMaxDrift);
}

double StampFit::OffsetAt(double count) const
{
    if (Empty())
        return 0;
    const double meanX = m_sumX / m_weight;
    const double meanY = m_sumY / m_weight;
    return meanY + Drift() * (count - m_origin - meanX);
}

void StampFit::Shift(double seconds)
{
    m_sumY += seconds * m_weight;
    m_sumXY += seconds * m_sumX;
}
