// A resized window's picture in a video of the size it had at the start:
// where it lies, scaled with its proportions kept, and the black bars
// around it.
#include "capture/window_fit.h"
#include "print_pixel_rect.h"

#include <gtest/gtest.h>

#include <vector>

TEST(WindowFit, ThePictureIsAsLargeAsFitsCentredWithItsProportions)
{
    const struct
    {
        int sourceWidth, sourceHeight, frameWidth, frameHeight;
        PixelRect place;
    } cases[] = {
        {640, 480, 640, 480, {0, 0, 640, 480}},    // its own size: the whole frame
        {320, 480, 640, 480, {160, 0, 320, 480}},  // narrower: bars left and right
        {640, 240, 640, 480, {0, 120, 640, 240}},  // lower: bars above and below
        {1280, 960, 640, 480, {0, 0, 640, 480}},   // larger, same shape: scaled down
        {1280, 480, 640, 480, {0, 120, 640, 240}}, // larger and wider
        {100, 100, 640, 480, {80, 0, 480, 480}},   // smaller: scaled up
        {641, 480, 640, 480, {0, 0, 640, 479}},    // a pixel wider: rounded
        {1, 1000, 640, 480, {319, 0, 1, 480}},     // a sliver keeps one pixel
        {1000, 1, 640, 480, {0, 239, 640, 1}},
        {0, 480, 640, 480, {0, 0, 0, 0}},          // nothing to place
        {640, 480, 0, 480, {0, 0, 0, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sourceWidth << " x " << c.sourceHeight << " in "
                                        << c.frameWidth << " x " << c.frameHeight);
        const PixelRect place = FitInside(c.sourceWidth, c.sourceHeight, c.frameWidth, c.frameHeight);
        EXPECT_EQ(place, c.place);
    }
}

TEST(WindowFit, TheScaledPictureHasBlackBarsAroundIt)
{
    // A 2 x 4 picture, pure red (blue, green, red, unused), into 8 x 8 that
    // starts white: 4 x 8 in the middle, 2 columns of black each side.
    std::vector<unsigned char> source(2 * 4 * 4);
    for (size_t i = 0; i < source.size(); i += 4)
    {
        source[i + 2] = 255;
        source[i + 3] = 255;
    }
    const size_t stride = 8 * 4 + 8;  // rows with a gap after them
    std::vector<unsigned char> frame(stride * 8, 0xEE);
    const PixelRect place = FitInside(2, 4, 8, 8);
    ASSERT_EQ(place, (PixelRect{2, 0, 4, 8}));
    ScaleIntoPlace(source.data(), 8, 2, 4, frame.data(), stride, 8, 8, place);
    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            const unsigned char* pixel = frame.data() + y * stride + x * 4;
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            const bool inside = x >= 2 && x < 6;
            EXPECT_EQ(pixel[0], 0);
            EXPECT_EQ(pixel[1], 0);
            // The bilinear filter's rounding may take a step or two off.
            EXPECT_NEAR(pixel[2], inside ? 255 : 0, 3);
        }
        // The gap after a row is not the picture's: left as it was.
        EXPECT_EQ(frame[y * stride + 8 * 4], 0xEE);
    }
}
