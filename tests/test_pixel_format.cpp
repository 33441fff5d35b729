// The conversion of X11 screen pixels: the layout read from the visual, and
// each pixel's red, green and blue put in place.
#include "capture/pixel_format.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

TEST(PixelFormat, LayoutComesFromTheVisualsMasksAndByteOrder)
{
    const struct
    {
        int bitsPerPixel;
        uint32_t red, green, blue;
        bool msbFirst;
        std::optional<PixelLayout> expected;
    } cases[] = {
        {32, 0xFF0000, 0x00FF00, 0x0000FF, false, PixelLayout{4, 2, 1, 0}},  // the usual BGRX
        {32, 0xFF0000, 0x00FF00, 0x0000FF, true, PixelLayout{4, 1, 2, 3}},   // XRGB
        {32, 0x0000FF, 0x00FF00, 0xFF0000, false, PixelLayout{4, 0, 1, 2}},
        {32, 0xFF000000, 0xFF0000, 0xFF00, false, PixelLayout{4, 3, 2, 1}},
        {24, 0xFF0000, 0x00FF00, 0x0000FF, false, PixelLayout{3, 2, 1, 0}},
        {24, 0xFF0000, 0x00FF00, 0x0000FF, true, PixelLayout{3, 0, 1, 2}},
        {16, 0xF800, 0x07E0, 0x001F, false, std::nullopt},                   // 5-6-5
        {32, 0x3FF00000, 0x000FFC00, 0x000003FF, false, std::nullopt},      // 10-bit colour
        {24, 0xFF000000, 0xFF0000, 0xFF00, false, std::nullopt},           // beyond the pixel
        {32, 0xFF0000, 0xFF0000, 0x0000FF, false, std::nullopt},           // one byte twice
        {32, 0, 0x00FF00, 0x0000FF, false, std::nullopt},
    };
    for (const auto& c : cases)
    {
        const auto layout = LayoutFromMasks(c.bitsPerPixel, c.red, c.green, c.blue, c.msbFirst);
        ASSERT_EQ(layout.has_value(), c.expected.has_value()) << c.bitsPerPixel << " " << c.red;
        if (layout)
        {
            EXPECT_TRUE(*layout == *c.expected) << c.bitsPerPixel << " " << c.red;
        }
    }
}

TEST(PixelFormat, ConversionPutsEachPixelsRedGreenBlueInPlace)
{
    const struct
    {
        PixelLayout layout;
        int width, height;
        size_t sourcePadding, framePadding;  // bytes after each row
    } cases[] = {
        {{4, 2, 1, 0}, 64, 4, 0, 0},     // one long row
        {{4, 2, 1, 0}, 1, 3, 0, 0},
        {{4, 2, 1, 0}, 37, 5, 12, 0},    // padded source rows, a tail after the vector loop
        {{4, 2, 1, 0}, 37, 5, 0, 9},     // frame rows wider than the region
        {{4, 2, 1, 0}, 1031, 3, 4, 6},
        {{4, 1, 2, 3}, 33, 3, 0, 0},
        {{4, 0, 1, 2}, 17, 2, 8, 3},
        {{3, 2, 1, 0}, 21, 4, 1, 0},
        {{3, 0, 1, 2}, 9, 2, 3, 3},
    };
    std::mt19937 random(11);
    for (const auto& c : cases)
    {
        const size_t sourceStride = c.width * c.layout.bytesPerPixel + c.sourcePadding;
        const size_t frameStride = c.width * 3 + c.framePadding;
        std::vector<unsigned char> expected(frameStride * c.height, 0xAB);
        std::vector<unsigned char> source(sourceStride * c.height);
        for (auto& byte : source)
            byte = static_cast<unsigned char>(random());
        for (int y = 0; y < c.height; ++y)
        {
            for (int x = 0; x < c.width; ++x)
            {
                const unsigned char* pixel = &source[y * sourceStride + x * c.layout.bytesPerPixel];
                unsigned char* rgb = &expected[y * frameStride + x * 3];
                rgb[0] = pixel[c.layout.red];
                rgb[1] = pixel[c.layout.green];
                rgb[2] = pixel[c.layout.blue];
            }
        }

        std::vector<unsigned char> frame(frameStride * c.height, 0xAB);
        ConvertToRgb(source.data(), sourceStride, c.layout, c.width, c.height, frame.data(),
                     frameStride);
        EXPECT_EQ(frame, expected) << c.width << "x" << c.height << " bytes/pixel "
                                   << c.layout.bytesPerPixel << " red at " << c.layout.red;
    }
}
