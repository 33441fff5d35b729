// Where the main window opens: beside the capture region rather than inside
// it, so that it does not record itself. No toolkit: the rule is tested
// without a display.
#ifndef TARVION_WINDOW_PLACEMENT_H
#define TARVION_WINDOW_PLACEMENT_H

#include "capture/capture_geometry.h"

#include <optional>
#include <vector>

// The rectangle (root coordinates) where a window of that outer size fits
// wholly inside one of the work areas (the monitors less their panels,
// primary first) without covering any pixel of the region. Tried in this
// order, on each work area in turn: right of the region, below it, left of
// it, above it (each lined up with the region's top or left edge where the
// area allows), then the area's four corners. None when no work area has
// room: the toolkit then places the window itself.
std::optional<PixelRect> PlaceBesideRegion(const std::vector<PixelRect>& workAreas,
                                           const PixelRect& region, int windowWidth,
                                           int windowHeight);

#endif
