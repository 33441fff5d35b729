// The frame the encoder reads: I420 converted from the screen's pixels.
#include "capture/capture_geometry.h"
#include "capture/i420_frame.h"
#include "rgb_pixel.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>


// The frame's size: I420 of the region padded to even, 1.5 bytes a pixel.
TEST(I420Frame, BytesOfTheRegionPaddedToEven)
{
    const struct
    {
        int width, height;
        size_t expected;
    } cases[] = {
        {640, 480, 460800},
        {1920, 1080, 3110400},
        {641, 479, 642 * 480 * 3 / 2},
        {1, 1, 6},
        {0, 480, 0},
        {640, -2, 0},
        {INT_MAX, 1, (size_t{INT_MAX} + 1) * 2 * 3 / 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(I420FrameBytes(c.width, c.height), c.expected) << c.width << "x" << c.height;
}

namespace
{
struct Yuv
{
    int y, u, v;
};

// The matrix the frame is tagged with, ITU-R BT.601 in the encoder's
// limited range (luma 16 to 235, chroma 16 to 240 around 128), in floating
// point.
Yuv Bt601Limited(int r, int g, int b)
{
    const auto round = [](double x) { return static_cast<int>(x + 0.5); };
    return Yuv{round(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255),
               round(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255),
               round(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255)};
}

// A picture of width x height pixels, blue, green, red, unused, with
// `padding` bytes after each row.
struct Picture
{
    Picture(int w, int h, size_t padding)
        : width(w), height(h), stride(w * 4 + padding), bytes(stride * h, 0x5A)
    {
    }
    void Fill(const PixelRect& area, Rgb c)
    {
        for (int y = area.y; y < area.Bottom(); ++y)
        {
            for (int x = area.x; x < area.x + area.width; ++x)
            {
                unsigned char* p = &bytes[y * stride + x * 4];
                p[0] = c.b;
                p[1] = c.g;
                p[2] = c.r;
            }
        }
    }
    int width, height;
    size_t stride;
    std::vector<unsigned char> bytes;
};
}

// Pure colours, the secondaries and a grey ramp, each a whole picture: the
// planes hold the colour as the tagged matrix and range give it, within one
// step of rounding. A wrong matrix (full range, BT.709) or red and blue
// swapped is many steps off for one of them.
TEST(I420Frame, PureColoursAndGreysFollowTheTaggedMatrix)
{
    std::vector<Rgb> colours = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},     {255, 255, 0},
                                {0, 255, 255}, {255, 0, 255}, {200, 100, 40}, {10, 200, 30}};
    for (int grey = 0; grey <= 255; grey += 15)
        colours.push_back(Rgb{static_cast<unsigned char>(grey), static_cast<unsigned char>(grey),
                              static_cast<unsigned char>(grey)});

    const int w = 16, h = 6;
    for (const Rgb& c : colours)
    {
        SCOPED_TRACE(testing::Message() << c);
        Picture picture(w, h, 8);
        picture.Fill({0, 0, w, h}, c);
        std::vector<unsigned char> frame(I420FrameBytes(w, h) + 1, 0xA5);
        ASSERT_TRUE(ConvertToI420(picture.bytes.data(), picture.stride, w, h, frame.data()));
        const Yuv expected = Bt601Limited(c.r, c.g, c.b);
        const unsigned char* u = &frame[w * h];
        const unsigned char* v = u + w * h / 4;
        for (int i = 0; i < w * h; ++i)
            ASSERT_NEAR(frame[i], expected.y, 1) << "luma " << i;
        for (int i = 0; i < w * h / 4; ++i)
        {
            ASSERT_NEAR(u[i], expected.u, 1) << "blue difference " << i;
            ASSERT_NEAR(v[i], expected.v, 1) << "red difference " << i;
        }
        EXPECT_EQ(frame.back(), 0xA5) << "written past the frame";
    }
    // The ends of the range: black and white.
    EXPECT_EQ(Bt601Limited(0, 0, 0).y, 16);
    EXPECT_EQ(Bt601Limited(255, 255, 255).y, 235);
}

// Where each pixel's luma and each 2 x 2 block's chroma land: four blocks of
// four colours, rows padded in the picture and back to back in the frame.
TEST(I420Frame, PlanesInOrderLumaThenBlueThenRedDifference)
{
    const int w = 8, h = 4;
    Picture picture(w, h, 4);
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, white{255, 255, 255}, green{0, 255, 0};
    picture.Fill({0, 0, 4, 2}, red);
    picture.Fill({4, 0, 4, 2}, blue);
    picture.Fill({0, 2, 4, 2}, white);
    picture.Fill({4, 2, 4, 2}, green);
    std::vector<unsigned char> frame(I420FrameBytes(w, h));
    ASSERT_TRUE(ConvertToI420(picture.bytes.data(), picture.stride, w, h, frame.data()));

    const Rgb quarter[2][2] = {{red, blue}, {white, green}};
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const Rgb c = quarter[y / 2][x / 4];
            EXPECT_NEAR(frame[y * w + x], Bt601Limited(c.r, c.g, c.b).y, 1) << x << "," << y;
        }
    }
    for (int y = 0; y < h / 2; ++y)
    {
        for (int x = 0; x < w / 2; ++x)
        {
            const Rgb c = quarter[y][x / 2];
            const Yuv expected = Bt601Limited(c.r, c.g, c.b);
            EXPECT_NEAR(frame[w * h + y * w / 2 + x], expected.u, 1) << x << "," << y;
            EXPECT_NEAR(frame[w * h * 5 / 4 + y * w / 2 + x], expected.v, 1) << x << "," << y;
        }
    }
}

TEST(I420Frame, OddOrEmptySizesAreRefusedUnwritten)
{
    Picture picture(3, 3, 0);
    std::vector<unsigned char> frame(64, 0xA5);
    for (const auto& size : {std::pair{3, 2}, std::pair{2, 3}, std::pair{0, 2}, std::pair{2, 0}})
        EXPECT_FALSE(ConvertToI420(picture.bytes.data(), picture.stride, size.first, size.second,
                                   frame.data()))
            << size.first << "x" << size.second;
    EXPECT_EQ(frame, std::vector<unsigned char>(64, 0xA5));
}

// The toolkit's red, green, blue rows into the picture and back, every byte
// kept, the strides on both sides honoured.
TEST(I420Frame, ToolkitRowsIntoThePictureAndBack)
{
    const int w = 37, h = 5;
    const size_t rgbStride = w * 3 + 5;
    std::vector<unsigned char> rgb(rgbStride * h);
    for (size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<unsigned char>(i * 7 + 3);
    Picture picture(w, h, 12);
    RgbToPicture(rgb.data(), rgbStride, w, h, picture.bytes.data(), picture.stride);
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const unsigned char* from = &rgb[y * rgbStride + x * 3];
            const unsigned char* to = &picture.bytes[y * picture.stride + x * 4];
            ASSERT_EQ(to[2], from[0]) << x << "," << y;
            ASSERT_EQ(to[1], from[1]) << x << "," << y;
            ASSERT_EQ(to[0], from[2]) << x << "," << y;
        }
        EXPECT_EQ(picture.bytes[y * picture.stride + w * 4], 0x5A);
    }

    std::vector<unsigned char> back(rgbStride * h, 0);
    PictureToRgb(picture.bytes.data(), picture.stride, w, h, back.data(), rgbStride);
    for (int y = 0; y < h; ++y)
        EXPECT_TRUE(std::equal(&rgb[y * rgbStride], &rgb[y * rgbStride + w * 3], &back[y * rgbStride]))
            << "row " << y;
}

