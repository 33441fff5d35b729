/*
 * Lists the usable area of each monitor, primary first, and lets PlaceBesideRegion pick a spot for
 * the window's current size, so that the window moves only when one is found.
 */
#include "beside_region.h"

#include "window_placement.h"
#include "capture/session_type.h"
#include "settings/screen_layout.h"

#include <wx/display.h>
#include <wx/window.h>

void MoveBesideRegion(wxWindow& window, const Settings& settings)
{
    std::vector<PixelRect> areas;
    for (unsigned n = 0; n < wxDisplay::GetCount(); ++n)
    {
        const wxDisplay display(n);
        const wxRect area = display.GetClientArea();
        const PixelRect rect{area.x, area.y, area.width, area.height};
        // The primary goes to the front whatever its index: with the second of three primary, the
        // order becomes 2, 1, 3.
        if (display.IsPrimary())
            areas.insert(areas.begin(), rect);
        else
            areas.push_back(rect);
    }
    const PixelRect region{settings.origin.x, settings.origin.y, settings.videoSize.x,
                           settings.videoSize.y};
    const wxSize size = window.GetSize();
    if (const auto place = PlaceBesideRegion(areas, region, size.x, size.y))
        window.Move(place->x, place->y);
}

ScreenLayout LayoutForRegions()
{
    return IsWaylandSession() ? ScreenLayout() : CurrentScreenLayout();
}
