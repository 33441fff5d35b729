/*
 * Fills one reused I420 buffer per grab, so the returned pointer holds only until the next Grab or
 * Release.
 */
#include "pattern_source.h"

#include "capture/frame_bytes.h"

#include <algorithm>

const unsigned char* PatternSource::Grab(const wxPoint&, const wxSize& size)
{
    m_frame.resize(FrameBytes(size));
    const int width = size.x + size.x % 2;
    const int height = size.y + size.y % 2;
    const unsigned char left = LeftLuma(m_grabs++);
    // Vertical bars, brighter to the right, on neutral colour planes.
    for (int y = 0; y < height; ++y)
    {
        // The eight bars rise in steps of 4, up to 28 above the left edge; at its highest, 215,
        // the last would be 243 and is capped at 235.
        for (int x = 0; x < width; ++x)
            m_frame[static_cast<size_t>(y) * width + x] =
                static_cast<unsigned char>(std::min(235, left + (x * 8 / width) * 4));
    }
    std::fill(m_frame.begin() + static_cast<long>(width) * height, m_frame.end(), 128);
    return m_frame.data();
}

void PatternSource::Release()
{
    m_frame.clear();
    m_frame.shrink_to_fit();
    ++m_releases;
}
