/*
 * Works out where a pixel's colour bytes lie from the channel masks, and rewrites rows of such
 * pixels in the picture's order. LayoutFromMasks accepts only channels of one whole byte, so that
 * ConvertToPicture can move bytes without shifting bits. Rows already in the picture's order are
 * copied as they are; others go through ConvertAny.
 */
#include "pixel_format.h"

#include <cstring>

namespace
{
bool OneWholeByte(uint32_t mask, int bytesPerPixel, int* shift)
{
    for (int s = 0; s < bytesPerPixel * 8; s += 8)
    {
        // 0xFF0000 matches at shift 16; a 5-bit mask such as 0xF800 matches nowhere.
        if (mask == (0xFFu << s))
        {
            *shift = s;
            return true;
        }
    }
    return false;
}

// Screens of another byte order or 24 bits a pixel are rare: one byte at a
// time is enough for them.
void ConvertAny(const unsigned char* __restrict source, const PixelLayout& layout,
                unsigned char* __restrict picture, size_t pixels)
{
    const int step = layout.bytesPerPixel;
    for (size_t i = 0; i < pixels; ++i)
    {
        picture[4 * i] = source[step * i + layout.blue];
        picture[4 * i + 1] = source[step * i + layout.green];
        picture[4 * i + 2] = source[step * i + layout.red];
        // The unused byte is filled, so that the output does not depend on what memory held.
        picture[4 * i + 3] = 0xFF;
    }
}
}

std::optional<PixelLayout> LayoutFromMasks(int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                                           uint32_t blueMask, bool mostSignificantFirst)
{
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return std::nullopt;
    const int bytes = bitsPerPixel / 8;
    int red, green, blue;
    // Two channels in the same byte are refused too, as no colour could be told apart.
    if (!OneWholeByte(redMask, bytes, &red) || !OneWholeByte(greenMask, bytes, &green) ||
        !OneWholeByte(blueMask, bytes, &blue) || red == green || green == blue || red == blue)
        return std::nullopt;

    // Red at shift 16 of a 32-bit pixel is byte 2 with the least significant byte first, and byte
    // 4 - 1 - 2 = 1 with the most significant first.
    const auto byteOf = [&](int shift) {
        return mostSignificantFirst ? bytes - 1 - shift / 8 : shift / 8;
    };
    return PixelLayout{bytes, byteOf(red), byteOf(green), byteOf(blue)};
}

void ConvertToPicture(const unsigned char* source, size_t sourceStride, const PixelLayout& layout,
                      int width, int height, unsigned char* picture, size_t pictureStride)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t pixels = static_cast<size_t>(width);
    const size_t rowBytes = pixels * 4;
    const bool same = layout == kPictureLayout;
    // Rows without padding on either side are one long row.
    if (same && sourceStride == rowBytes && pictureStride == rowBytes)
    {
        std::memcpy(picture, source, rowBytes * static_cast<size_t>(height));
        return;
    }
    for (int y = 0; y < height; ++y)
    {
        const unsigned char* from = source + y * sourceStride;
        unsigned char* to = picture + y * pictureStride;
        if (same)
            std::memcpy(to, from, rowBytes);
        else
            ConvertAny(from, layout, to, pixels);
    }
}
