/*
 * Intersects rectangles by comparing their edges in 64 bits, and answers the overlap question from
 * that same result.
 */
#include "capture_geometry.h"

#include <algorithm>

PixelRect Intersection(const PixelRect& a, const PixelRect& b)
{
    if (a.IsEmpty() || b.IsEmpty())
        return PixelRect{};
    const long long left = std::max<long long>(a.x, b.x);
    const long long top = std::max<long long>(a.y, b.y);
    const long long right = std::min(a.Right(), b.Right());
    const long long bottom = std::min(a.Bottom(), b.Bottom());
    // Edges that only touch share no pixel: x 0 with width 10 against x 10 gives left 10 and right
    // 10, so empty.
    if (right <= left || bottom <= top)
        return PixelRect{};
    // Both lie within a or b, so each fits an int again.
    return PixelRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top)};
}

bool Overlap(const PixelRect& a, const PixelRect& b)
{
    return !Intersection(a, b).IsEmpty();
}
