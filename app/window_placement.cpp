/*
 * Searches for a window position by trying a fixed list of candidates on one work area after
 * another. The first that lies inside the area and leaves the region uncovered wins, so the order
 * of areas and candidates is the order of preference.
 */
#include "window_placement.h"

#include <algorithm>

namespace
{
// The position nearest to `wanted` at which `length` still fits between
// `low` and `high`.
long long Clamp(long long wanted, long long low, long long high, long long length)
{
    // With low 0, high 1920 and length 400, a wanted 1800 becomes 1520. If the length did not fit,
    // low would win.
    return std::max(low, std::min(wanted, high - length));
}
}

std::optional<PixelRect> PlaceBesideRegion(const std::vector<PixelRect>& workAreas,
                                           const PixelRect& region, int windowWidth,
                                           int windowHeight)
{
    if (windowWidth <= 0 || windowHeight <= 0)
        return std::nullopt;
    // Wide types keep sums such as c.x + w from overflowing an int.
    const long long w = windowWidth;
    const long long h = windowHeight;
    for (const PixelRect& area : workAreas)
    {
        if (area.width < w || area.height < h)
            continue;
        const long long alongY = Clamp(region.y, area.y, area.Bottom(), h);
        const long long alongX = Clamp(region.x, area.x, area.Right(), w);
        const struct
        {
            long long x, y;
        } candidates[] = {
            {region.Right(), alongY},
            {alongX, region.Bottom()},
            {region.x - w, alongY},
            {alongX, region.y - h},
            {area.x, area.y},
            {area.Right() - w, area.y},
            {area.x, area.Bottom() - h},
            {area.Right() - w, area.Bottom() - h},
        };
        for (const auto& c : candidates)
        {
            // A region reaching the area's right edge puts the first candidate outside it, so this
            // test passes on to the next.
            const bool inside = c.x >= area.x && c.y >= area.y && c.x + w <= area.Right() &&
                                c.y + h <= area.Bottom();
            if (!inside)
                continue;
            // Inside an area, so the corner fits an int.
            const PixelRect placed{static_cast<int>(c.x), static_cast<int>(c.y), windowWidth,
                                   windowHeight};
            if (!Overlap(placed, region))
                return placed;
        }
    }
    return std::nullopt;
}
