// The conversion of X11 screen pixels: the layout read from the visual, and
// each pixel's red, green and blue put in place.
#include "capture/pixel_format.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

// Checks the two steps from raw screen pixels to a picture with four bytes per pixel.
// LayoutFromMasks turns colour masks and byte order into the position of each colour's byte, or
// into nothing when a colour does not fill one byte of its own within the pixel. ConvertToPicture
// uses such a layout to write blue, green and red in that order, row by row, with separate strides
// for source and picture.
TEST(PixelFormat, LayoutComesFromTheVisualsMasksAndByteOrder)
{
    const struct
    {
        int bitsPerPixel;
        uint32_t red, green, blue;
        bool msbFirst;
        // Bytes per pixel, then the offsets of red, green and blue in memory. The mask 0xFF0000
        // covers byte 2 counted from the low end, so red is at 2 with the low byte first. With the
        // high byte first it is at 4 - 1 - 2 = 1, and in a 24-bit pixel at 3 - 1 - 2 = 0.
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
        // Stops the test on a mismatch, so both sides hold a value when they are dereferenced
        // below.
        ASSERT_EQ(layout.has_value(), c.expected.has_value()) << c.bitsPerPixel << " " << c.red;
        if (layout)
        {
            EXPECT_TRUE(*layout == *c.expected) << c.bitsPerPixel << " " << c.red;
        }
    }
}

TEST(PixelFormat, ConversionPutsEachPixelsBlueGreenRedInPlace)
{
    const struct
    {
        PixelLayout layout;
        int width, height;
        size_t sourcePadding, picturePadding;  // bytes after each row
    } cases[] = {
        {{4, 2, 1, 0}, 64, 4, 0, 0},     // one long row, copied as it is
        {{4, 2, 1, 0}, 1, 3, 0, 0},
        {{4, 2, 1, 0}, 37, 5, 12, 0},    // padded source rows
        {{4, 2, 1, 0}, 37, 5, 0, 8},     // picture rows wider than the region
        {{4, 2, 1, 0}, 1031, 3, 4, 12},
        {{4, 1, 2, 3}, 33, 3, 0, 0},
        {{4, 0, 1, 2}, 17, 2, 8, 4},
        {{3, 2, 1, 0}, 21, 4, 1, 0},
        {{3, 0, 1, 2}, 9, 2, 3, 4},
    };
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 random(11);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " bytes/pixel "
                                        << c.layout.bytesPerPixel << " red at " << c.layout.red);
        // A row's length in bytes with its padding: 37 pixels of 4 bytes and 12 of padding make
        // 160, while the picture row of that case is 148.
        const size_t sourceStride = c.width * c.layout.bytesPerPixel + c.sourcePadding;
        const size_t pictureStride = c.width * 4 + c.picturePadding;
        std::vector<unsigned char> source(sourceStride * c.height);
        for (auto& byte : source)
            byte = static_cast<unsigned char>(random());

        // The known fill value shows afterwards whether anything was written behind a row.
        std::vector<unsigned char> picture(pictureStride * c.height, 0xAB);
        ConvertToPicture(source.data(), sourceStride, c.layout, c.width, c.height, picture.data(),
                         pictureStride);
        for (int y = 0; y < c.height; ++y)
        {
            for (int x = 0; x < c.width; ++x)
            {
                const unsigned char* pixel = &source[y * sourceStride + x * c.layout.bytesPerPixel];
                const unsigned char* bgrx = &picture[y * pictureStride + x * 4];
                // Only the three colours are compared; the fourth byte of a picture pixel is left
                // open.
                ASSERT_EQ(bgrx[0], pixel[c.layout.blue]) << x << "," << y;
                ASSERT_EQ(bgrx[1], pixel[c.layout.green]) << x << "," << y;
                ASSERT_EQ(bgrx[2], pixel[c.layout.red]) << x << "," << y;
            }
            // The padding after each row is never written.
            for (size_t i = c.width * 4; i < pictureStride; ++i)
                ASSERT_EQ(picture[y * pictureStride + i], 0xAB) << y;
        }
    }
}
