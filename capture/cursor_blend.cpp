/*
 * Blends a premultiplied cursor picture onto a frame, clipping its rectangle first so that the
 * pixel loops need no bounds test.
 */
#include "cursor_blend.h"

#include <algorithm>

namespace
{
// Over operator for one premultiplied channel, rounded to the nearest value;
// a malformed picture whose colour exceeds its alpha saturates instead of
// wrapping round.
unsigned char Over(unsigned source, unsigned destination, unsigned alpha)
{
    // Adding 127 before dividing by 255 rounds to nearest: source 100 over destination 200 at
    // alpha 128 gives 100 + 25527 / 255 = 200.
    const unsigned value = source + (destination * (255 - alpha) + 127) / 255;
    return static_cast<unsigned char>(std::min(value, 255u));
}
}

void BlendCursor(const CursorImage& cursor, const PixelRect& region, const PixelRect& drawable,
                 unsigned char* picture, size_t pictureStride)
{
    // Fewer pixels than the size claims would be read past the end. A negative size counts as zero
    // here and then yields an empty placement.
    if (cursor.argb.size() < static_cast<size_t>(std::max(0, cursor.width)) *
                                 static_cast<size_t>(std::max(0, cursor.height)))
        return;
    const PixelRect placed = cursor.Placement();
    const PixelRect drawn = Intersection(placed, Intersection(region, drawable));
    for (int y = drawn.y; y < drawn.Bottom(); ++y)
    {
        // The same screen pixel has two offsets: from the cursor's corner in the source, from the
        // region's in the picture.
        const uint32_t* source =
            &cursor.argb[static_cast<size_t>(y - placed.y) * cursor.width + (drawn.x - placed.x)];
        unsigned char* pixel = picture + static_cast<size_t>(y - region.y) * pictureStride +
                               static_cast<size_t>(drawn.x - region.x) * 4;
        for (int x = 0; x < drawn.width; ++x, pixel += 4)
        {
            const uint32_t p = source[x];
            const unsigned alpha = p >> 24;
            if (alpha == 0 && (p & 0xFFFFFFu) == 0)
                continue;
            pixel[0] = Over(p & 0xFF, pixel[0], alpha);
            pixel[1] = Over((p >> 8) & 0xFF, pixel[1], alpha);
            pixel[2] = Over((p >> 16) & 0xFF, pixel[2], alpha);
        }
    }
}
