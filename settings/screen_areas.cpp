#include "screen_areas.h"

#include "settings.h"
#include "settings_store.h"
#include "lang/translate.h"

#include <wx/defs.h>

#include <algorithm>

namespace
{
PixelRect LargestCapture(PixelRect rect)
{
    rect.width = std::min(rect.width, kMaxVideoDimension);
    rect.height = std::min(rect.height, kMaxVideoDimension);
    return rect;
}

wxString SizeOf(const PixelRect& rect)
{
    return FormatSize(wxSize(rect.width, rect.height));
}

wxString MonitorLabel(int number, const ScreenMonitor& monitor, const PixelRect& rect)
{
    if (monitor.name.empty())
        // TRANSLATORS: a monitor of the screen, numbered from 1, and its size.
        return wxString::Format(_("Monitor %d: %s"), number, SizeOf(rect));
    // TRANSLATORS: a monitor of the screen, numbered from 1, the system's
    // name for it ("DP-1") and its size.
    return wxString::Format(_("Monitor %d (%s): %s"), number, monitor.name, SizeOf(rect));
}

// Where `length` starting at `wanted` fits between `low` and `high` with the
// least move; at `low` when it cannot fit.
int Fit(int wanted, int length, int low, long long high)
{
    const long long last = high - length;
    return static_cast<int>(std::max<long long>(low, std::min<long long>(wanted, last)));
}
}

std::vector<ScreenArea> ScreenAreas(const ScreenLayout& layout)
{
    std::vector<ScreenArea> areas;
    if (!layout.IsKnown())
        return areas;
    const PixelRect screen{0, 0, layout.size.x, layout.size.y};
    const PixelRect whole = LargestCapture(screen);
    areas.push_back(ScreenArea{wxString::Format(_("Whole screen: %s"), SizeOf(whole)),
                               // TRANSLATORS: a size in the Settings dialog's list.
                               wxString::Format(_("%s (whole screen)"), SizeOf(whole)), 'S',
                               whole});

    struct Shown
    {
        const ScreenMonitor* monitor;
        PixelRect rect;
    };
    std::vector<Shown> shown;
    for (const ScreenMonitor& monitor : layout.monitors)
    {
        const PixelRect rect = LargestCapture(Intersection(monitor.rect, screen));
        const bool same = std::any_of(shown.begin(), shown.end(),
                                      [&](const Shown& s) { return s.rect == rect; });
        if (!rect.IsEmpty() && rect != areas.front().rect && !same)
            shown.push_back(Shown{&monitor, rect});
    }
    std::stable_sort(shown.begin(), shown.end(), [](const Shown& a, const Shown& b) {
        return a.rect.x != b.rect.x ? a.rect.x < b.rect.x : a.rect.y < b.rect.y;
    });
    for (size_t n = 0; n < shown.size(); ++n)
    {
        const int number = static_cast<int>(n) + 1;
        const wxChar key = number <= 9 ? static_cast<wxChar>('0' + number) : 0;
        areas.push_back(ScreenArea{
            MonitorLabel(number, *shown[n].monitor, shown[n].rect),
            // TRANSLATORS: a size in the Settings dialog's list, and the
            // number of the monitor that has it.
            wxString::Format(_("%s (monitor %d)"), SizeOf(shown[n].rect), number), key,
            shown[n].rect});
    }
    return areas;
}

int FindAreaForKey(const std::vector<ScreenArea>& areas, int keyCode)
{
    if (keyCode >= WXK_NUMPAD1 && keyCode <= WXK_NUMPAD9)
        keyCode = '1' + (keyCode - WXK_NUMPAD1);
    if (keyCode >= 'a' && keyCode <= 'z')
        keyCode -= 'a' - 'A';
    for (size_t n = 0; n < areas.size(); ++n)
    {
        if (areas[n].key != 0 && areas[n].key == keyCode)
            return static_cast<int>(n);
    }
    return -1;
}

int FindScreenArea(const std::vector<ScreenArea>& areas, const PixelRect& rect)
{
    for (size_t n = 0; n < areas.size(); ++n)
    {
        if (areas[n].rect == rect)
            return static_cast<int>(n);
    }
    return -1;
}

PixelRect KeepOnScreen(const PixelRect& region, const ScreenLayout& layout)
{
    if (!layout.IsKnown() || region.IsEmpty())
        return region;
    PixelRect bounds{0, 0, layout.size.x, layout.size.y};
    for (const ScreenMonitor& monitor : layout.monitors)
    {
        const PixelRect rect = Intersection(monitor.rect, bounds);
        // The smallest monitor that holds the corner: a server may list one
        // for the whole screen beside the real ones.
        if (rect.Contains(region.x, region.y) && rect.width >= region.width &&
            rect.height >= region.height &&
            static_cast<long long>(rect.width) * rect.height <
                static_cast<long long>(bounds.width) * bounds.height)
            bounds = rect;
    }
    PixelRect kept = region;
    kept.x = Fit(region.x, region.width, bounds.x, bounds.Right());
    kept.y = Fit(region.y, region.height, bounds.y, bounds.Bottom());
    return kept;
}
