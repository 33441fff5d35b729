/*
 * Picks single pixels out of planar I420 frames and makes the expected values with the program's
 * own conversion.
 */
#include "frame_pixels.h"

#include "capture/i420_frame.h"

#include <vector>

std::ostream& operator<<(std::ostream& out, const Yuv& c)
{
    return out << "(Y " << c.y << ", U " << c.u << ", V " << c.v << ")";
}

Yuv YuvAt(const unsigned char* frame, const wxSize& size, int x, int y)
{
    const size_t width = static_cast<size_t>(EvenUp(size.x));
    const size_t height = static_cast<size_t>(EvenUp(size.y));
    const unsigned char* u = frame + width * height;
    const unsigned char* v = u + width * height / 4;
    // A 5 x 3 region is padded to 6 x 4, so U starts at 24 and V at 30. Pixel (3, 2) has its luma
    // at 15 and its chroma in block 1 * 3 + 1 = 4.
    const size_t block = static_cast<size_t>(y / 2) * (width / 2) + static_cast<size_t>(x / 2);
    return Yuv{frame[static_cast<size_t>(y) * width + x], u[block], v[block]};
}

Yuv YuvOf(const wxColour& colour)
{
    std::vector<unsigned char> picture;
    for (int i = 0; i < 4; ++i)
        picture.insert(picture.end(), {colour.Blue(), colour.Green(), colour.Red(), 0xFF});
    unsigned char frame[6];
    // Four equal pixels in two rows of 8 bytes become 4 luma bytes, one U and one V.
    ConvertToI420(picture.data(), 8, 2, 2, frame);
    return Yuv{frame[0], frame[4], frame[5]};
}
