// Capture logic that needs no display: rectangles, the drawing of the mouse
// pointer onto a picture, its conversion to the encoder's I420, and where the
// main window opens beside the region.
#include "app/window_placement.h"
#include "recording/capture_geometry.h"
#include "recording/cursor_blend.h"
#include "recording/i420_frame.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

// Rectangles as gtest prints them in failures.
static std::ostream& operator<<(std::ostream& out, const PixelRect& r)
{
    return out << "(" << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
}

namespace
{
struct Rgb
{
    unsigned char r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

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

TEST(CaptureGeometry, IntersectionOfRectangles)
{
    const struct
    {
        PixelRect a, b, expected;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{-4, -3, 10, 10}, {0, 0, 100, 100}, {0, 0, 6, 7}},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {}},       // touching edges share no pixel
        {{0, 0, 10, 10}, {2, 2, 0, 5}, {}},        // empty
        {{INT_MAX - 5, 0, INT_MAX, 4}, {0, 0, INT_MAX, 2}, {INT_MAX - 5, 0, 5, 2}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Intersection(c.a, c.b), c.expected) << c.a << " and " << c.b;
        EXPECT_EQ(Intersection(c.b, c.a), c.expected) << c.b << " and " << c.a;
        EXPECT_EQ(Overlap(c.a, c.b), !c.expected.IsEmpty());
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

TEST(WindowPlacement, BesideTheRegionWhenThereIsRoom)
{
    const PixelRect hd{0, 0, 1920, 1080};
    const struct
    {
        const char* name;
        std::vector<PixelRect> areas;
        PixelRect region;
        int w, h;
        std::optional<PixelRect> expected;
    } cases[] = {
        {"right of a region at the corner", {hd}, {0, 0, 640, 480}, 400, 300, PixelRect{640, 0, 400, 300}},
        {"right, lined up with the region's top", {hd}, {100, 200, 640, 480}, 400, 300, PixelRect{740, 200, 400, 300}},
        {"right, pushed up to stay on the area", {hd}, {100, 900, 640, 180}, 400, 300, PixelRect{740, 780, 400, 300}},
        {"below a region as wide as the screen", {hd}, {0, 0, 1920, 600}, 400, 300, PixelRect{0, 600, 400, 300}},
        {"left of a region on the right", {hd}, {1000, 0, 920, 1080}, 400, 300, PixelRect{600, 0, 400, 300}},
        {"above a region at the bottom", {hd}, {0, 500, 1920, 580}, 400, 300, PixelRect{0, 200, 400, 300}},
        {"under a panel at the top", {{0, 32, 1920, 1048}}, {0, 0, 640, 480}, 400, 300, PixelRect{640, 32, 400, 300}},
        {"a region partly off the screen", {hd}, {-100, -100, 500, 500}, 400, 300, PixelRect{400, 0, 400, 300}},
        {"region on the other monitor", {hd, {1920, 0, 1280, 1024}}, {1920, 0, 1280, 1024}, 400, 300,
         PixelRect{1520, 0, 400, 300}},
        {"region on the second monitor, whole first monitor free", {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}},
         {1280, 0, 1920, 1080}, 400, 300, PixelRect{880, 0, 400, 300}},
        {"a region beyond every monitor", {hd}, {5000, 5000, 640, 480}, 400, 300, PixelRect{0, 0, 400, 300}},
        {"no room around a region in the middle", {hd}, {300, 250, 1300, 600}, 400, 300, std::nullopt},
        {"the second monitor when the first is covered", {hd, {1920, 0, 1280, 1024}}, hd, 400, 300,
         PixelRect{1920, 0, 400, 300}},
        {"no room: the whole screen is recorded", {hd}, hd, 400, 300, std::nullopt},
        {"no room: the window is larger than the screen", {{0, 0, 300, 200}}, {0, 0, 10, 10}, 400, 300, std::nullopt},
        {"no work area", {}, {0, 0, 10, 10}, 400, 300, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto placed = PlaceBesideRegion(c.areas, c.region, c.w, c.h);
        ASSERT_EQ(placed.has_value(), c.expected.has_value());
        if (placed)
        {
            EXPECT_EQ(*placed, *c.expected) << *placed;
            EXPECT_FALSE(Overlap(*placed, c.region));
        }
    }
}
