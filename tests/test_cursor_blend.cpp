// The drawing of the mouse pointer onto a frame.
#include "capture/cursor_blend.h"
#include "print_pixel_rect.h"
#include "rgb_pixel.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace
{
const Rgb kBackground{200, 100, 40};

// A picture of the region (blue, green, red, unused byte), all one colour,
// with two bytes of padding after each row so that the row stride is
// honoured.
struct Frame
{
    explicit Frame(const PixelRect& region)
        : width(region.width), height(region.height), stride(region.width * 4 + 2),
          bytes(stride * region.height, 0xEE)
    {
        for (int y = 0; y < height; ++y)
        {
            for (int x = 0; x < width; ++x)
                Set(x, y, kBackground);
        }
    }
    Rgb At(int x, int y) const
    {
        const unsigned char* p = &bytes[y * stride + x * 4];
        return Rgb{p[2], p[1], p[0]};
    }
    void Set(int x, int y, Rgb c)
    {
        unsigned char* p = &bytes[y * stride + x * 4];
        p[0] = c.b;
        p[1] = c.g;
        p[2] = c.r;
    }
    int width, height;
    size_t stride;
    std::vector<unsigned char> bytes;
};

// An opaque 4 x 3 cursor whose every pixel tells where in the picture it is.
CursorImage NumberedCursor(int pointerX, int pointerY, int hotX, int hotY)
{
    CursorImage c;
    c.pointerX = pointerX;
    c.pointerY = pointerY;
    c.hotX = hotX;
    c.hotY = hotY;
    c.width = 4;
    c.height = 3;
    for (int y = 0; y < c.height; ++y)
    {
        for (int x = 0; x < c.width; ++x)
            c.argb.push_back(0xFF000000u | (10u + x) << 16 | (20u + y) << 8 | 0xFFu);
    }
    return c;
}
}

// Which pixels of the frame the cursor covers, for the hot spot, every edge
// of the region and the part of the region that lies on the screen.
TEST(CursorBlend, DrawsTheVisiblePartAtThePointerLessTheHotSpot)
{
    const PixelRect region{100, 50, 10, 8};
    const struct
    {
        const char* name;
        CursorImage cursor;
        PixelRect drawable;
        PixelRect drawn;  // in frame pixels; empty: nothing drawn
        int fromX, fromY; // the cursor pixel at drawn's top-left
    } cases[] = {
        {"inside, hot spot at the corner", NumberedCursor(102, 53, 0, 0), region, {2, 3, 4, 3}, 0, 0},
        {"hot spot applied", NumberedCursor(105, 55, 3, 2), region, {2, 3, 4, 3}, 0, 0},
        {"clipped at the left", NumberedCursor(101, 52, 3, 0), region, {0, 2, 2, 3}, 2, 0},
        {"clipped at the top", NumberedCursor(104, 50, 0, 2), region, {4, 0, 4, 1}, 0, 2},
        {"clipped at the right", NumberedCursor(108, 52, 0, 0), region, {8, 2, 2, 3}, 0, 0},
        {"clipped at the bottom", NumberedCursor(103, 57, 0, 0), region, {3, 7, 4, 1}, 0, 0},
        {"top-left corner, hot spot beyond it", NumberedCursor(100, 50, 3, 2), region, {0, 0, 1, 1}, 3, 2},
        {"outside the region", NumberedCursor(50, 50, 0, 0), region, {}, 0, 0},
        {"just past the right edge", NumberedCursor(110, 52, 0, 0), region, {}, 0, 0},
        {"just above the region", NumberedCursor(103, 50, 0, 3), region, {}, 0, 0},
        {"stops where the screen ends", NumberedCursor(104, 52, 0, 0), {0, 0, 106, 400}, {4, 2, 2, 3}, 0, 0},
        {"nothing on a region wholly off the screen", NumberedCursor(104, 52, 0, 0), {0, 0, 90, 40}, {}, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Frame frame(region);
        BlendCursor(c.cursor, region, c.drawable, frame.bytes.data(), frame.stride);
        for (int y = 0; y < frame.height; ++y)
        {
            for (int x = 0; x < frame.width; ++x)
            {
                Rgb expected = kBackground;
                if (c.drawn.Contains(x, y))
                {
                    expected = Rgb{static_cast<unsigned char>(10 + c.fromX + x - c.drawn.x),
                                   static_cast<unsigned char>(20 + c.fromY + y - c.drawn.y), 255};
                }
                ASSERT_EQ(frame.At(x, y), expected) << "frame pixel " << x << "," << y;
            }
        }
        // The padding after each row is never written.
        for (int y = 0; y < frame.height; ++y)
            EXPECT_EQ(frame.bytes[y * frame.stride + frame.width * 4], 0xEE);
    }
}

TEST(CursorBlend, RegionWithANegativeOrigin)
{
    const PixelRect region{-3, -2, 10, 8};
    Frame frame(region);
    BlendCursor(NumberedCursor(0, 0, 0, 0), region, PixelRect{0, 0, 1920, 1080}, frame.bytes.data(),
                frame.stride);
    EXPECT_EQ(frame.At(3, 2), (Rgb{10, 20, 255}));
    EXPECT_EQ(frame.At(6, 4), (Rgb{13, 22, 255}));
    EXPECT_EQ(frame.At(2, 2), kBackground);
    EXPECT_EQ(frame.At(7, 2), kBackground);
}

// Premultiplied alpha: colour + background x (255 - alpha) / 255, rounded.
TEST(CursorBlend, PremultipliedAlpha)
{
    const struct
    {
        const char* name;
        uint32_t argb;
        Rgb expected;  // over (200, 100, 40)
    } cases[] = {
        {"opaque", 0xFF102030u, {0x10, 0x20, 0x30}},
        {"transparent", 0x00000000u, kBackground},
        {"half, red", 0x80800000u, {228, 50, 20}},
        {"quarter, white", 0x40404040u, {214, 139, 94}},
        {"additive (no alpha)", 0x00202020u, {232, 132, 72}},
        {"colour beyond alpha saturates", 0x10FF0000u, {255, 94, 37}},
    };
    for (const auto& c : cases)
    {
        CursorImage cursor;
        cursor.width = cursor.height = 1;
        cursor.argb = {c.argb};
        const PixelRect region{0, 0, 1, 1};
        Frame frame(region);
        BlendCursor(cursor, region, region, frame.bytes.data(), frame.stride);
        EXPECT_EQ(frame.At(0, 0), c.expected) << c.name;
    }
}

TEST(CursorBlend, IgnoresAPictureShorterThanItsSize)
{
    CursorImage cursor = NumberedCursor(1, 1, 0, 0);
    cursor.argb.resize(5);
    const PixelRect region{0, 0, 8, 8};
    Frame frame(region);
    BlendCursor(cursor, region, region, frame.bytes.data(), frame.stride);
    EXPECT_EQ(frame.At(1, 1), kBackground);
}
