// Rectangles of screen pixels, in the root window's coordinates, without any
// toolkit: the capture region, the part of it on the screen, a cursor's
// picture. Sums are taken in 64 bits, so that no origin and size that a
// settings file can hold overflows.
#ifndef TARVION_CAPTURE_GEOMETRY_H
#define TARVION_CAPTURE_GEOMETRY_H

struct PixelRect
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    long long Right() const { return static_cast<long long>(x) + width; }
    long long Bottom() const { return static_cast<long long>(y) + height; }
    bool IsEmpty() const { return width <= 0 || height <= 0; }
    bool Contains(int px, int py) const
    {
        return !IsEmpty() && px >= x && py >= y && px < Right() && py < Bottom();
    }
    bool operator==(const PixelRect& o) const
    {
        return x == o.x && y == o.y && width == o.width && height == o.height;
    }
    bool operator!=(const PixelRect& o) const { return !(*this == o); }
};

// The pixels that lie in both; an empty rectangle (all zero) when none do.
PixelRect Intersection(const PixelRect& a, const PixelRect& b);

// Whether any pixel lies in both.
bool Overlap(const PixelRect& a, const PixelRect& b);

#endif
