// What a change of the settings writes, and what a chosen area becomes: the
// rules the window follows when the user changes something, without any
// toolkit window, so that they are tested without a display.
#ifndef TARVION_SETTINGS_CHANGES_H
#define TARVION_SETTINGS_CHANGES_H

#include "settings.h"
#include "settings_file.h"
#include "capture/capture_geometry.h"

#include <optional>
#include <vector>

// The keys an accepted Settings dialog writes, in the order they are
// written. The port and the size always; the sound sources, the rate, the
// quality, the replay buffer's length, the countdown, the hidden window, the
// format and the origin only when they changed, so that a file that never
// had one of those keys keeps meaning its default without it.
std::vector<SettingKey> KeysEditChanged(const Settings& before, const Settings& edited);

// The region to record from an area the user chose: its width and height cut
// to the largest capture size, where it starts kept. None when nothing of it
// is left to record.
std::optional<PixelRect> RegionFromChosenArea(const PixelRect& area);

#endif
