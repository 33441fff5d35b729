/*
 * Compares two settings values field by field to list the keys to save, and caps a chosen
 * rectangle to a recordable size; both functions work from their arguments alone and keep no
 * state.
 */
#include "settings_changes.h"

#include <algorithm>

std::vector<SettingKey> KeysEditChanged(const Settings& before, const Settings& edited)
{
    std::vector<SettingKey> keys;
    if (edited.soundSource != before.soundSource)
        keys.push_back(SettingKey::SoundSource);
    if (edited.secondSoundSource != before.secondSoundSource)
        keys.push_back(SettingKey::SecondSoundSource);
    if (edited.framesPerSecond != before.framesPerSecond)
        keys.push_back(SettingKey::FrameRate);
    if (edited.quality != before.quality)
        keys.push_back(SettingKey::Quality);
    if (edited.replaySeconds != before.replaySeconds)
        keys.push_back(SettingKey::ReplayLength);
    if (edited.countdownSeconds != before.countdownSeconds)
        keys.push_back(SettingKey::Countdown);
    if (edited.hideWindow != before.hideWindow)
        keys.push_back(SettingKey::HideWindow);
    if (edited.videoFormat != before.videoFormat)
        keys.push_back(SettingKey::VideoFormat);
    // The whole screen, a monitor, or a new size kept on the screen.
    if (edited.origin != before.origin)
        keys.push_back(SettingKey::Origin);
    // Added without a comparison, so the list is never empty: changing only the rate from 30 to 60
    // gives FrameRate, Port, VideoSize.
    keys.push_back(SettingKey::Port);
    keys.push_back(SettingKey::VideoSize);
    return keys;
}

std::optional<PixelRect> RegionFromChosenArea(const PixelRect& area)
{
    // An area 20000 wide and 1080 high at x = 100 becomes 16384 by 1080, still at x = 100.
    const PixelRect region{area.x, area.y, std::min(area.width, kMaxVideoDimension),
                           std::min(area.height, kMaxVideoDimension)};
    // The cap only lowers values, so a zero width or height reaches this test unchanged.
    if (region.IsEmpty())
        return std::nullopt;
    return region;
}
