/*
 * Places one picture inside another of a different size and draws it there. FitInside works out a
 * centred rectangle in the source's proportions; ScaleIntoPlace takes such a rectangle, blackens
 * everything outside it and has libyuv write the scaled pixels straight into it. Neither keeps any
 * state between calls.
 */
#include "window_fit.h"

#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cstring>

PixelRect FitInside(int sourceWidth, int sourceHeight, int frameWidth, int frameHeight)
{
    if (sourceWidth <= 0 || sourceHeight <= 0 || frameWidth <= 0 || frameHeight <= 0)
        return PixelRect{};
    // The side that limits the scale is the frame's; the other is rounded
    // to the nearest pixel, one at least.
    const long long across = static_cast<long long>(frameWidth) * sourceHeight;
    const long long down = static_cast<long long>(frameHeight) * sourceWidth;
    int width = frameWidth;
    int height = frameHeight;
    // Cross products compare the proportions without fractions. A source of 800 x 600 in a frame
    // of 1920 x 1080 gives across 1152000 and down 864000, so the height limits and the width
    // becomes 1440, placed at x 240.
    if (across > down)
        width = static_cast<int>(std::max(1LL, (down * 2 + sourceHeight) / (2LL * sourceHeight)));
    else if (across < down)
        height = static_cast<int>(std::max(1LL, (across * 2 + sourceWidth) / (2LL * sourceWidth)));
    // When the spare width or height is odd, the extra pixel goes to the right or bottom bar.
    return PixelRect{(frameWidth - width) / 2, (frameHeight - height) / 2, width, height};
}

void ScaleIntoPlace(const unsigned char* source, size_t sourceStride, int sourceWidth,
                    int sourceHeight, unsigned char* destination, size_t destinationStride,
                    int width, int height, const PixelRect& place)
{
    // The bars first: everything outside the place.
    for (int y = 0; y < height; ++y)
    {
        unsigned char* row = destination + static_cast<size_t>(y) * destinationStride;
        if (y < place.y || y >= place.Bottom())
        {
            std::memset(row, 0, static_cast<size_t>(width) * 4);
            continue;
        }
        std::memset(row, 0, static_cast<size_t>(std::max(0, place.x)) * 4);
        const long long right = std::min<long long>(width, place.Right());
        std::memset(row + right * 4, 0, static_cast<size_t>(width - right) * 4);
    }
    // With nothing to scale, the destination keeps only the black written above.
    if (place.IsEmpty() || sourceWidth <= 0 || sourceHeight <= 0)
        return;
    unsigned char* corner = destination + static_cast<size_t>(place.y) * destinationStride +
                            static_cast<size_t>(place.x) * 4;
    libyuv::ARGBScale(source, static_cast<int>(sourceStride), sourceWidth, sourceHeight, corner,
                      static_cast<int>(destinationStride), place.width, place.height,
                      libyuv::kFilterBilinear);
}
