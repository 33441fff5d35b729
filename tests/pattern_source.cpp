/*
 * Draws synthetic I420 frames whose grey level follows the count of frames written, after first
 * checking whether the test asked for an end or for stillness.
 */
#include "pattern_source.h"

#include "capture/frame_bytes.h"

#include <algorithm>
#include <cstring>

FrameSource::GrabResult PatternSource::GrabInto(const wxPoint&, const wxSize& size,
                                                unsigned char* frame, bool havePrevious)
{
    if (m_endAt >= 0 && m_grabs >= m_endAt)
    {
        m_failure = "The pattern's window is gone.";
        if (havePrevious)
            return GrabResult::Ended;
        std::memset(frame, 16, FrameBytes(size));
        return GrabResult::Ended;
    }
    // Unchanged answers leave m_grabs alone, so they bring the EndAfter limit no nearer.
    if (m_still && havePrevious)
    {
        ++m_unchanged;
        return GrabResult::Unchanged;
    }
    // Odd sizes round up to even, 5 to 6.
    const int width = size.x + size.x % 2;
    const int height = size.y + size.y % 2;
    const unsigned char left = LeftLuma(m_grabs++);
    // Vertical bars, brighter to the right, on neutral colour planes.
    for (int y = 0; y < height; ++y)
    {
        // Eight bars add 0 to 28; a left edge of 215 would reach 243, hence the cap.
        for (int x = 0; x < width; ++x)
            frame[static_cast<size_t>(y) * width + x] =
                static_cast<unsigned char>(std::min(235, left + (x * 8 / width) * 4));
    }
    const size_t luma = static_cast<size_t>(width) * height;
    std::memset(frame + luma, 128, FrameBytes(size) - luma);
    return GrabResult::Written;
}
