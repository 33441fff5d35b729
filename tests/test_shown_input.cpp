// The clicks and keys shown in the video, through the real window and the
// real encoder on a virtual screen: the menu's entries and their keys in
// the settings file, and what the written file shows after clicks and keys
// made with the X server's test extension (xdotool), the pointer not drawn.
#include "gui_support.h"
#include "media_probe.h"
#include "pattern_window.h"

#include "app/ids.h"
#include "overlay/click_rings.h"

#include <wx/dir.h>
#include <wx/menu.h>

#include <cmath>
#include <cstdlib>
#include <functional>

namespace
{
const wxSize kSize(480, 360);
// The pattern window's coloured blocks (its blue one is dark) take the top
// rows.
constexpr int kPatternBlocks = 32;
// A place away from the marks whose colour is the frame's background.
const wxPoint kBackgroundPlace(240, 60);
// The background the window turns to right before each press: the press is
// due in the frames just after the first of that colour.
const wxColour kFirstMark(40, 160, 160);
const wxColour kSecondMark(150, 90, 170);

struct Rgb
{
    int r, g, b;
};

int Distance(const Rgb& a, const Rgb& b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

Rgb Of(const wxColour& c)
{
    return Rgb{c.Red(), c.Green(), c.Blue()};
}

Rgb Of(const RingColour& c)
{
    return Rgb{c.red, c.green, c.blue};
}

int Luma(const Rgb& c)
{
    return (c.r * 299 + c.g * 587 + c.b * 114) / 1000;
}

// The frames of a written video, decoded.
struct Video
{
    std::vector<unsigned char> rgb;
    size_t count = 0;

    Rgb At(size_t frame, int x, int y) const
    {
        const size_t at = (frame * kSize.x * kSize.y + static_cast<size_t>(y) * kSize.x + x) * 3;
        return Rgb{rgb[at], rgb[at + 1], rgb[at + 2]};
    }
    Rgb Background(size_t frame) const
    {
        return At(frame, kBackgroundPlace.x, kBackgroundPlace.y);
    }
    // The first frame whose background is that colour.
    std::optional<size_t> FirstWith(const wxColour& background) const
    {
        for (size_t n = 0; n < count; ++n)
            if (Distance(Background(n), Of(background)) < 30)
                return n;
        return std::nullopt;
    }
    // Pixels between two distances of a place that differ from the frame's
    // background, and how many of them lie nearest each ring colour.
    struct Ring
    {
        int changed = 0;
        int nearest[3] = {0, 0, 0};  // left, middle, right
    };
    Ring RingAround(size_t frame, const wxPoint& at, double inner, double outer) const
    {
        Ring ring;
        const Rgb background = Background(frame);
        const MouseButton buttons[] = {MouseButton::Left, MouseButton::Middle, MouseButton::Right};
        for (int y = at.y - static_cast<int>(outer); y <= at.y + outer; ++y)
            for (int x = at.x - static_cast<int>(outer); x <= at.x + outer; ++x)
            {
                const double r = std::hypot(x - at.x, y - at.y);
                if (r < inner || r > outer || x < 0 || y < 0 || x >= kSize.x || y >= kSize.y)
                    continue;
                const Rgb pixel = At(frame, x, y);
                if (Distance(pixel, background) <= 60)
                    continue;
                ++ring.changed;
                int best = 0;
                for (int b = 1; b < 3; ++b)
                    if (Distance(pixel, Of(ColourOf(buttons[b]))) <
                        Distance(pixel, Of(ColourOf(buttons[best]))))
                        best = b;
                if (Distance(pixel, Of(ColourOf(buttons[best]))) < 90)
                    ++ring.nearest[best];
            }
        return ring;
    }
    bool HasRing(size_t frame, const wxPoint& at) const
    {
        return RingAround(frame, at, 12, 34).changed >= 30;
    }
    // The dark pixels of a caption's box in the lower part of a frame, and
    // where they lie.
    struct Dark
    {
        int count = 0;
        int above = 0;  // in the upper 70 % of the frame, below the pattern's blocks
        double meanX = 0;
    };
    Dark DarkPixels(size_t frame) const
    {
        Dark dark;
        double sumX = 0;
        for (int y = 0; y < kSize.y; ++y)
            for (int x = 0; x < kSize.x; ++x)
                if (Luma(At(frame, x, y)) < 50)
                {
                    if (y < kSize.y * 7 / 10)
                    {
                        dark.above += y >= kPatternBlocks;
                        continue;
                    }
                    ++dark.count;
                    sumX += x;
                }
        dark.meanX = dark.count ? sumX / dark.count : 0;
        return dark;
    }
    bool HasCaption(size_t frame) const { return DarkPixels(frame).count >= 300; }
};

class InputInTheVideo : public GuiTest
{
protected:
    // Records the pattern window while `act` presses (with the window's
    // background turned to a mark before each press), and decodes the video.
    Video Record(const std::string& keys, const std::function<void(PatternWindow&)>& act)
    {
        auto* pattern = new PatternWindow(kSize, 16);
        EXPECT_TRUE(WaitFor([&] { return pattern->IsShownOnScreen(); }));
        PumpEvents(std::chrono::milliseconds(200));
        Controle* frame = StartWindow(kSize, m_tempDir + "/", "/usr/bin/ffmpeg", keys);
        RunCommand(frame, ID_START);
        EXPECT_TRUE(WaitFor([&] { return IsStreaming(*frame); }, std::chrono::seconds(20)));
        // A second of frames without any mark.
        PumpEvents(std::chrono::seconds(1));
        act(*pattern);
        RunCommand(frame, ID_STOP);
        EXPECT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));
        EXPECT_EQ(PaneLinesWith(*frame, "cannot be shown"), 0) << PaneText(*frame);
        CloseAndDestroy(frame);

        wxArrayString files;
        wxDir::GetAllFiles(m_tempDir, &files, "*.mp4", wxDIR_FILES);
        Video video;
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1)
            return video;
        video.rgb = DecodeFrames(files[0]);
        video.count = video.rgb.size() / (static_cast<size_t>(kSize.x) * kSize.y * 3);
        return video;
    }

    static void Press(PatternWindow& pattern, const wxColour& mark, const std::string& xdotool)
    {
        pattern.SetBackground(mark);
        ASSERT_EQ(std::system(("xdotool " + xdotool).c_str()), 0) << xdotool;
    }
};

// A press shows within this many frames of its mark (0.6 s at 20 fps):
// xdotool is a process of its own, which a busy machine starts late.
constexpr size_t kJustAfter = 12;
}

TEST_F(InputInTheVideo, TheMenuTurnsEachOnAndOffAndTheFileKeepsIt)
{
    Controle* frame = StartWindow();
    wxMenu* menu = VideoMenu(frame);
    EXPECT_FALSE(menu->IsChecked(ID_SHOW_CLICKS));
    EXPECT_FALSE(menu->IsChecked(ID_SHOW_KEYS));
    EXPECT_FALSE(menu->IsChecked(ID_KEYS_SHORTCUTS_ONLY));
    EXPECT_FALSE(menu->IsEnabled(ID_KEYS_SHORTCUTS_ONLY));

    const struct
    {
        int id;
        const char* key;
    } entries[] = {{ID_SHOW_CLICKS, "afficherClics"},
                   {ID_SHOW_KEYS, "afficherTouches"},
                   {ID_KEYS_SHORTCUTS_ONLY, "touchesRaccourcisSeulement"}};
    for (const auto& e : entries)
    {
        SCOPED_TRACE(e.key);
        RunCommand(frame, e.id);
        EXPECT_TRUE(menu->IsChecked(e.id));
        EXPECT_EQ(ParseIni(ReadIni())[e.key], "1");
    }
    EXPECT_TRUE(frame->GetSettings().showClicks && frame->GetSettings().showKeys &&
                frame->GetSettings().keysShortcutsOnly);
    EXPECT_TRUE(menu->IsEnabled(ID_KEYS_SHORTCUTS_ONLY));
    RunCommand(frame, ID_SHOW_KEYS);
    EXPECT_EQ(ParseIni(ReadIni())["afficherTouches"], "0");
    EXPECT_FALSE(menu->IsEnabled(ID_KEYS_SHORTCUTS_ONLY));
    EXPECT_EQ(PaneLinesWith(*frame, "cannot be shown"), 0) << PaneText(*frame);
    CloseAndDestroy(frame);

    // The next start shows them as the file has them.
    frame = new Controle();
    menu = VideoMenu(frame);
    EXPECT_TRUE(menu->IsChecked(ID_SHOW_CLICKS));
    EXPECT_FALSE(menu->IsChecked(ID_SHOW_KEYS));
    EXPECT_TRUE(menu->IsChecked(ID_KEYS_SHORTCUTS_ONLY));
    CloseAndDestroy(frame);
}

TEST_F(InputInTheVideo, AClickPutsARingAroundItsPlaceInTheFramesJustAfterAndItIsGoneSoon)
{
    const wxPoint left(150, 150);
    const wxPoint right(330, 200);
    const Video video = Record("afficherClics=1\n", [&](PatternWindow& pattern) {
        Press(pattern, kFirstMark, "mousemove 150 150 click 1");
        PumpEvents(std::chrono::seconds(2));
        Press(pattern, kSecondMark, "mousemove 330 200 click 3");
        PumpEvents(std::chrono::milliseconds(2500));
    });
    ASSERT_GT(video.count, 60u);
    const auto firstMark = video.FirstWith(kFirstMark);
    const auto secondMark = video.FirstWith(kSecondMark);
    ASSERT_TRUE(firstMark && secondMark);

    const struct
    {
        const char* what;
        wxPoint at;
        size_t mark;
        size_t until;  // the frames looked at end here
        int button;    // index in left, middle, right
    } clicks[] = {{"left", left, *firstMark, *secondMark, 0},
                  {"right", right, *secondMark, video.count, 2}};
    for (const auto& c : clicks)
    {
        SCOPED_TRACE(c.what);
        // None before the press; one in the frames just after it.
        std::optional<size_t> first;
        for (size_t n = 0; n < c.until; ++n)
        {
            if (!video.HasRing(n, c.at))
                continue;
            first = n;
            break;
        }
        ASSERT_TRUE(first) << "no ring after frame " << c.mark;
        EXPECT_GE(*first + 1, c.mark);
        EXPECT_LE(*first, c.mark + kJustAfter);

        // Around the place, in its button's colour, the place itself clear.
        const Video::Ring ring = video.RingAround(*first, c.at, 12, 34);
        for (int b = 0; b < 3; ++b)
        {
            if (b != c.button)
            {
                EXPECT_GT(ring.nearest[c.button], ring.nearest[b]) << b;
            }
        }
        EXPECT_LE(video.RingAround(*first, c.at, 0, 8).changed, 3);
        EXPECT_LE(video.RingAround(*first, c.at, 48, 60).changed, 3);

        // It fades for a while, and a second and a half later it is gone.
        size_t shown = 0;
        for (size_t n = *first; n < c.until; ++n)
            shown += video.HasRing(n, c.at);
        EXPECT_GE(shown, 4u);
        for (size_t n = *first + 30; n < c.until; ++n)
            EXPECT_FALSE(video.HasRing(n, c.at)) << n;
    }
}

TEST_F(InputInTheVideo, AKeyCombinationPutsACaptionInTheLowerPartAndTypedTextStaysOut)
{
    // Only shortcuts: what is typed shows nothing, a combination shows.
    const Video video = Record("afficherTouches=1\ntouchesRaccourcisSeulement=1\n",
                               [&](PatternWindow& pattern) {
                                   Press(pattern, kFirstMark, "type secret");
                                   PumpEvents(std::chrono::milliseconds(1500));
                                   Press(pattern, kSecondMark, "key ctrl+shift+k");
                                   PumpEvents(std::chrono::milliseconds(3000));
                               });
    ASSERT_GT(video.count, 60u);
    const auto typed = video.FirstWith(kFirstMark);
    const auto combination = video.FirstWith(kSecondMark);
    ASSERT_TRUE(typed && combination);

    for (size_t n = 0; n < *combination; ++n)
        EXPECT_FALSE(video.HasCaption(n)) << n;
    std::optional<size_t> first;
    for (size_t n = *combination; n < video.count && !first; ++n)
    {
        if (video.HasCaption(n))
            first = n;
    }
    ASSERT_TRUE(first);
    EXPECT_LE(*first, *combination + kJustAfter);

    // A dark box in the lower part, across the middle, nothing dark above.
    const Video::Dark dark = video.DarkPixels(*first);
    EXPECT_EQ(dark.above, 0);
    EXPECT_NEAR(dark.meanX, kSize.x / 2.0, 30);
    // Light text on it.
    int light = 0;
    for (int y = kSize.y * 7 / 10; y < kSize.y; ++y)
        for (int x = 0; x < kSize.x; ++x)
            light += Luma(video.At(*first, x, y)) > 200;
    EXPECT_GT(light, 20);

    // It stays about a second and a half after the key, then fades out.
    for (size_t n = *first; n < std::min(video.count, *first + 20); ++n)
        EXPECT_TRUE(video.HasCaption(n)) << n;
    for (size_t n = *first + 48; n < video.count; ++n)
        EXPECT_FALSE(video.HasCaption(n)) << n;
    EXPECT_GT(video.count, *first + 48);
}
