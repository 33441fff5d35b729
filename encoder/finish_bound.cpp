/*
 * Computes time limits that grow with the recording's length, counting a negative length as zero.
 */
#include "finish_bound.h"

#include <algorithm>

namespace
{
constexpr std::chrono::milliseconds kFinishBase = std::chrono::seconds(10);
constexpr int kRecordedShare = 10;  // a tenth
constexpr std::chrono::milliseconds kConversionBase = std::chrono::seconds(30);
constexpr int kConversionTimes = 2;
}

std::chrono::milliseconds FinishBound(std::chrono::milliseconds recorded)
{
    // Ten minutes recorded give 10 s + 60 s = 70 s.
    return kFinishBase + std::max(recorded, std::chrono::milliseconds(0)) / kRecordedShare;
}

std::chrono::milliseconds ConversionBound(std::chrono::milliseconds recorded)
{
    // Ten minutes recorded give 30 s + 20 min.
    return kConversionBase + std::max(recorded, std::chrono::milliseconds(0)) * kConversionTimes;
}

int FinishBoundSeconds(std::chrono::milliseconds bound)
{
    // 10,001 ms becomes 11; a plain duration_cast would give 10.
    return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(bound).count());
}
