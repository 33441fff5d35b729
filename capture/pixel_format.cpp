#include "pixel_format.h"

// This file is built with -O3 (see CMakeLists.txt): the loops below are
// written so that the compiler turns them into vector shuffles.

// GCC and Clang build the byte shuffle twice on x86-64, once for AVX2, which
// has the byte permutes it needs, and once for any CPU, and pick one when the
// program loads.
#if defined(__x86_64__) && defined(__has_attribute)
#if __has_attribute(target_clones)
#define TARVION_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef TARVION_VECTOR_CLONES
#define TARVION_VECTOR_CLONES
#endif

namespace
{
bool OneWholeByte(uint32_t mask, int bytesPerPixel, int* shift)
{
    for (int s = 0; s < bytesPerPixel * 8; s += 8)
    {
        if (mask == (0xFFu << s))
        {
            *shift = s;
            return true;
        }
    }
    return false;
}

// The usual X11 true-colour pixel on a little-endian machine: blue, green,
// red, then one unused byte.
TARVION_VECTOR_CLONES
void ConvertBgrx(const unsigned char* __restrict source, unsigned char* __restrict frame,
                 size_t pixels)
{
    for (size_t i = 0; i < pixels; ++i)
    {
        frame[3 * i] = source[4 * i + 2];
        frame[3 * i + 1] = source[4 * i + 1];
        frame[3 * i + 2] = source[4 * i];
    }
}

void ConvertAny(const unsigned char* __restrict source, const PixelLayout& layout,
                unsigned char* __restrict frame, size_t pixels)
{
    const int step = layout.bytesPerPixel;
    for (size_t i = 0; i < pixels; ++i)
    {
        frame[3 * i] = source[step * i + layout.red];
        frame[3 * i + 1] = source[step * i + layout.green];
        frame[3 * i + 2] = source[step * i + layout.blue];
    }
}

void ConvertRow(const unsigned char* source, const PixelLayout& layout, unsigned char* frame,
                size_t pixels)
{
    if (layout == PixelLayout{4, 2, 1, 0})
        ConvertBgrx(source, frame, pixels);
    else
        ConvertAny(source, layout, frame, pixels);
}
}

std::optional<PixelLayout> LayoutFromMasks(int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                                           uint32_t blueMask, bool mostSignificantFirst)
{
    if (bitsPerPixel != 24 && bitsPerPixel != 32)
        return std::nullopt;
    const int bytes = bitsPerPixel / 8;
    int red, green, blue;
    if (!OneWholeByte(redMask, bytes, &red) || !OneWholeByte(greenMask, bytes, &green) ||
        !OneWholeByte(blueMask, bytes, &blue) || red == green || green == blue || red == blue)
        return std::nullopt;

    const auto byteOf = [&](int shift) {
        return mostSignificantFirst ? bytes - 1 - shift / 8 : shift / 8;
    };
    return PixelLayout{bytes, byteOf(red), byteOf(green), byteOf(blue)};
}

void ConvertToRgb(const unsigned char* source, size_t sourceStride, const PixelLayout& layout,
                  int width, int height, unsigned char* frame, size_t frameStride)
{
    if (width <= 0 || height <= 0)
        return;
    const size_t pixels = static_cast<size_t>(width);
    const size_t sourceRow = pixels * layout.bytesPerPixel;
    const size_t frameRow = pixels * 3;

    // Rows without padding on either side are one long row.
    if (sourceStride == sourceRow && frameStride == frameRow)
    {
        ConvertRow(source, layout, frame, pixels * static_cast<size_t>(height));
        return;
    }
    for (int y = 0; y < height; ++y)
        ConvertRow(source + y * sourceStride, layout, frame + y * frameStride, pixels);
}
