// What an accepted Settings dialog writes and what a chosen area becomes:
// tables of edits and of areas as the chooser hands them back.
#include "settings/settings_changes.h"
#include "print_pixel_rect.h"

#include <gtest/gtest.h>

#include <functional>

// Each row compares the whole returned list, so a missing, extra or misplaced key fails it. Port
// and VideoSize close every expected list, after whichever optional keys the edit changed.
TEST(SettingsChanges, OnlyChangedOptionalKeysAreWrittenThePortAndSizeAlways)
{
    using Key = SettingKey;
    const struct
    {
        const char* name;
        // Takes the settings by reference because the edit has to change the loop's copy in place.
        std::function<void(Settings&)> edit;
        std::vector<SettingKey> expected;
    } cases[] = {
        {"OK alone", [](Settings&) {}, {Key::Port, Key::VideoSize}},
        {"a new port", [](Settings& s) { s.port = 9000; }, {Key::Port, Key::VideoSize}},
        {"a new size", [](Settings& s) { s.videoSize = wxSize(800, 600); },
         {Key::Port, Key::VideoSize}},
        {"a sound source", [](Settings& s) { s.soundSource = "alsa_input.usb"; },
         {Key::SoundSource, Key::Port, Key::VideoSize}},
        {"a second source", [](Settings& s) { s.secondSoundSource = "mic"; },
         {Key::SecondSoundSource, Key::Port, Key::VideoSize}},
        {"the rate", [](Settings& s) { s.framesPerSecond = 60; },
         {Key::FrameRate, Key::Port, Key::VideoSize}},
        {"the quality", [](Settings& s) { s.quality = VideoQuality::Standard; },
         {Key::Quality, Key::Port, Key::VideoSize}},
        {"the countdown", [](Settings& s) { s.countdownSeconds = 3; },
         {Key::Countdown, Key::Port, Key::VideoSize}},
        {"the window hidden while recording", [](Settings& s) { s.hideWindow = true; },
         {Key::HideWindow, Key::Port, Key::VideoSize}},
        {"the format", [](Settings& s) { s.videoFormat = VideoFormat::Gif; },
         {Key::VideoFormat, Key::Port, Key::VideoSize}},
        {"a monitor: origin and size", [](Settings& s) {
             // Moving to another monitor changes two fields but adds only Origin to the list,
             // since VideoSize is there even for an untouched dialog.
             s.origin = wxPoint(1920, 0);
             s.videoSize = wxSize(1280, 1024);
         },
         {Key::Origin, Key::Port, Key::VideoSize}},
        {"only the origin's y", [](Settings& s) { s.origin.y = 1; },
         {Key::Origin, Key::Port, Key::VideoSize}},
        {"everything, in the order written",
         [](Settings& s) {
             // Several optional fields change at once, which fixes the order of their keys:
             // SoundSource comes first and Origin last before Port. The size is left alone, yet
             // VideoSize is still expected.
             s.soundSource = "a";
             s.secondSoundSource = "b";
             s.framesPerSecond = 15;
             s.quality = VideoQuality::VeryHigh;
             s.videoFormat = VideoFormat::Webm;
             s.origin = wxPoint(5, 5);
         },
         {Key::SoundSource, Key::SecondSoundSource, Key::FrameRate, Key::Quality,
          Key::VideoFormat, Key::Origin, Key::Port, Key::VideoSize}},
        // Options the dialog does not write: the menu's commands save them.
        {"the pointer and sound flags", [](Settings& s) {
             // Flipped rather than set, so the row makes a real change whatever the defaults are.
             s.showPointer = !s.showPointer;
             s.recordSound = !s.recordSound;
         },
         {Key::Port, Key::VideoSize}},
    };
    // Fields not set here keep their defaults, so an edit counts as a change only if its value
    // differs from the default, or from the size and source below.
    Settings before;
    before.videoSize = wxSize(640, 480);
    before.soundSource = "default.monitor";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh copy for each row keeps one row's edit, such as port 9000, out of the next.
        Settings edited = before;
        c.edit(edited);
        EXPECT_EQ(KeysEditChanged(before, edited), c.expected);
    }
}

// Only width and height are cut; the corner stays where it was, even at a negative x. A zero or
// negative side gives no region at all.
TEST(SettingsChanges, AChosenAreaIsCutToTheLargestSizeAndAnEmptyOneRefused)
{
    // Rows built from the limit itself stay on its edge if it changes: max passes whole, max + 1
    // loses one pixel.
    const int max = kMaxVideoDimension;
    const struct
    {
        const char* name;
        PixelRect area;
        std::optional<PixelRect> expected;
    } cases[] = {
        {"a window", {10, 20, 300, 200}, PixelRect{10, 20, 300, 200}},
        {"one pixel", {0, 0, 1, 1}, PixelRect{0, 0, 1, 1}},
        {"the largest size", {0, 0, max, max}, PixelRect{0, 0, max, max}},
        {"too wide: the start kept", {-5, 7, max + 100, 50}, PixelRect{-5, 7, max, 50}},
        {"too high", {3, 4, 50, max + 1}, PixelRect{3, 4, 50, max}},
        {"no width", {10, 10, 0, 40}, std::nullopt},
        {"no height", {10, 10, 40, 0}, std::nullopt},
        {"negative", {10, 10, -3, 40}, std::nullopt},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto region = RegionFromChosenArea(c.area);
        // Must stop the test on a mismatch, because the comparison below dereferences the expected
        // area whenever a region came back.
        ASSERT_EQ(region.has_value(), c.expected.has_value());
        if (region)
        {
            EXPECT_EQ(*region, *c.expected) << *region;
        }
    }
}
