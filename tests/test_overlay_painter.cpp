// The drawing of the clicks' rings and the keys' caption onto a picture in
// memory (blue, green, red, unused), as the grabber hands it over.
#include "overlay/overlay_painter.h"
#include "print_pixel_rect.h"
#include "rgb_pixel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
const Rgb kGrey{128, 128, 128};

// A picture of one colour, its rows padded by a few bytes that nothing may
// write.
struct Picture
{
    Picture(int w, int h, Rgb colour = kGrey)
        : width(w), height(h), stride(static_cast<size_t>(w) * 4 + 16), bytes(stride * h, 0xEE)
    {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                unsigned char* p = &bytes[y * stride + x * 4];
                p[0] = colour.b;
                p[1] = colour.g;
                p[2] = colour.r;
                p[3] = 0;
            }
    }
    Rgb At(int x, int y) const
    {
        const unsigned char* p = &bytes[y * stride + x * 4];
        return Rgb{p[2], p[1], p[0]};
    }
    bool PaddingUntouched() const
    {
        for (int y = 0; y < height; ++y)
            for (size_t i = static_cast<size_t>(width) * 4; i < stride; ++i)
                if (bytes[y * stride + i] != 0xEE)
                    return false;
        return true;
    }
    // Pixels that are no longer the picture's colour within the rectangle.
    int ChangedIn(const PixelRect& r, Rgb colour = kGrey) const
    {
        int changed = 0;
        for (int y = std::max(0, r.y); y < std::min<long long>(height, r.Bottom()); ++y)
            for (int x = std::max(0, r.x); x < std::min<long long>(width, r.Right()); ++x)
                changed += !(At(x, y) == colour);
        return changed;
    }
    int width, height;
    size_t stride;
    std::vector<unsigned char> bytes;
};

RingView Ring(int x, int y, MouseButton button, double opacity = 1.0)
{
    RingView ring;
    ring.x = x;
    ring.y = y;
    ring.radius = 20;
    ring.opacity = opacity;
    ring.colour = ColourOf(button);
    return ring;
}

bool Near(Rgb a, RingColour b, int tolerance)
{
    return std::abs(a.r - b.red) <= tolerance && std::abs(a.g - b.green) <= tolerance &&
           std::abs(a.b - b.blue) <= tolerance;
}

int Luma(Rgb c)
{
    return (c.r * 299 + c.g * 587 + c.b * 114) / 1000;
}
}

TEST(OverlayPainter, ARingIsDrawnAroundItsClickInItsButtonsColour)
{
    // The region lies at (100, 200) on the screen: the ring of a click at
    // (180, 260) is centred on the picture's (80, 60).
    const PixelRect region{100, 200, 160, 120};
    for (MouseButton button : {MouseButton::Left, MouseButton::Middle, MouseButton::Right})
    {
        Picture picture(region.width, region.height);
        OverlayScene scene;
        scene.rings.push_back(Ring(180, 260, button));
        OverlayPainter painter;
        painter.Paint(scene, picture.bytes.data(), picture.stride, region, region);

        // On the ring, all round: the button's colour.
        for (int degrees = 0; degrees < 360; degrees += 45)
        {
            const double a = degrees * M_PI / 180;
            const int x = 80 + static_cast<int>(std::lround(20 * std::cos(a)));
            const int y = 60 + static_cast<int>(std::lround(20 * std::sin(a)));
            EXPECT_TRUE(Near(picture.At(x, y), ColourOf(button), 40))
                << degrees << " " << picture.At(x, y);
        }
        // Inside and well outside it, the screen as it was.
        EXPECT_EQ(picture.ChangedIn({70, 50, 21, 21}), 0);
        EXPECT_EQ(picture.ChangedIn({0, 0, 50, 120}), 0);
        EXPECT_EQ(picture.ChangedIn({110, 0, 50, 120}), 0);
        EXPECT_GT(picture.ChangedIn({50, 30, 61, 61}), 100);
        EXPECT_TRUE(picture.PaddingUntouched());
    }
}

TEST(OverlayPainter, OnlyTheGrabbedPartIsDrawnOn)
{
    // The left half of the region was grabbed; the right half stays black.
    const PixelRect region{0, 0, 160, 120};
    const PixelRect grabbed{0, 0, 80, 120};
    Picture picture(region.width, region.height);
    OverlayScene scene;
    scene.rings.push_back(Ring(80, 60, MouseButton::Left));
    scene.caption = KeyCaption::View{"Ctrl+Shift+K", 1.0};
    OverlayPainter painter;
    painter.Paint(scene, picture.bytes.data(), picture.stride, region, grabbed);
    EXPECT_GT(picture.ChangedIn({0, 0, 80, 120}), 100);
    EXPECT_EQ(picture.ChangedIn({80, 0, 80, 120}), 0);

    // A ring off the region draws nothing, and neither does an empty scene.
    Picture other(region.width, region.height);
    OverlayScene away;
    away.rings.push_back(Ring(-100, 500, MouseButton::Right));
    painter.Paint(away, other.bytes.data(), other.stride, region, region);
    painter.Paint(OverlayScene(), other.bytes.data(), other.stride, region, region);
    EXPECT_EQ(other.ChangedIn({0, 0, 160, 120}), 0);
    EXPECT_TRUE(other.PaddingUntouched());
}

TEST(OverlayPainter, TheCaptionIsLightTextOnADarkBoxNearTheBottom)
{
    for (const Rgb background : {Rgb{255, 255, 255}, Rgb{0, 0, 0}, Rgb{240, 200, 0}})
    {
        SCOPED_TRACE(::testing::PrintToString(background));
        const PixelRect region{0, 0, 640, 480};
        Picture picture(region.width, region.height, background);
        OverlayScene scene;
        scene.caption = KeyCaption::View{"Ctrl+Shift+K", 1.0};
        OverlayPainter painter;
        painter.Paint(scene, picture.bytes.data(), picture.stride, region, region);
        const PixelRect box = painter.CaptionBox("Ctrl+Shift+K", region.width, region.height);

        // Centred, in the lower part, within the region.
        EXPECT_GT(box.y, region.height * 3 / 4) << box;
        EXPECT_LE(box.Bottom(), region.height) << box;
        EXPECT_NEAR(box.x + box.width / 2.0, region.width / 2.0, 1.0) << box;
        EXPECT_GT(box.width, box.height * 3) << box;
        EXPECT_EQ(picture.ChangedIn({0, 0, 640, box.y}, background), 0);

        // Mostly dark, with light text in it, whatever lies behind.
        int dark = 0, light = 0, pixels = 0;
        for (int y = box.y; y < box.Bottom(); ++y)
            for (int x = box.x + box.height / 2; x < box.Right() - box.height / 2; ++x)
            {
                const int luma = Luma(picture.At(x, y));
                dark += luma < 80;
                light += luma > 200;
                ++pixels;
            }
        EXPECT_GT(dark, pixels / 2);
        EXPECT_GT(light, pixels / 40);
        EXPECT_TRUE(picture.PaddingUntouched());
    }
}

TEST(OverlayPainter, TheCaptionScalesWithTheRegionAndFades)
{
    OverlayPainter painter;
    const PixelRect small = painter.CaptionBox("Alt+Tab", 320, 240);
    const PixelRect large = painter.CaptionBox("Alt+Tab", 1920, 1080);
    EXPECT_GT(large.height, small.height * 3) << small << " " << large;
    EXPECT_LT(large.height, 1080 / 8) << large;
    EXPECT_GE(CaptionFontPixels(100), 12);

    // A long run of letters stays within the region.
    const std::string typed(200, 'w');
    const PixelRect box = painter.CaptionBox(typed, 320, 240);
    EXPECT_GE(box.x, 0) << box;
    EXPECT_LE(box.Right(), 320) << box;

    // Half faded: darker than the picture, lighter than in full.
    const PixelRect region{0, 0, 320, 240};
    const auto paintAt = [&](double opacity) {
        Picture picture(region.width, region.height, Rgb{255, 255, 255});
        OverlayScene scene;
        scene.caption = KeyCaption::View{"Alt+Tab", opacity};
        painter.Paint(scene, picture.bytes.data(), picture.stride, region, region);
        // The box's left end, where no text is.
        return Luma(picture.At(small.x + small.height / 4, small.y + small.height / 2));
    };
    const int full = paintAt(1.0), half = paintAt(0.5), none = paintAt(0.0);
    EXPECT_LT(full, 80);
    EXPECT_GT(half, full + 40);
    EXPECT_LT(half, 255 - 40);
    EXPECT_EQ(none, 255);
}
