// One window's own picture through the screen grabber, on a virtual X
// screen with windows made as another program makes them: followed when it
// moves, whole while covered or partly off the screen, its frame only when
// the frame was picked, scaled to fit with black bars once resized, its
// last picture kept while it is unmapped and a new one once it is mapped
// again, the end told when it is destroyed, the pointer drawn only over
// it, and a grab skipped only where nothing was drawn in it. CTest runs
// this program on a screen without DAMAGE as well (TARVION_EXPECT_DAMAGE=none),
// where no grab may be skipped.
#include "frame_pixels.h"
#include "gui_support.h"
#include "print_pixel_rect.h"
#include "x11_test_window.h"

#include "capture/frame_bytes.h"
#include "capture/input_overlay.h"
#include "capture/screen_grabber.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kYellow = 0xffff00,
                   kGrey = 0x808080, kWhite = 0xffffff;

bool DamageExpected()
{
    const char* expected = std::getenv("TARVION_EXPECT_DAMAGE");
    return !expected || std::string(expected) != "none";
}

wxColour Colour(uint32_t rgb)
{
    return wxColour((rgb >> 16) & 0xff, (rgb >> 8) & 0xff, rgb & 0xff);
}

bool Near(const Yuv& a, const Yuv& b)
{
    return std::abs(a.y - b.y) <= 3 && std::abs(a.u - b.u) <= 3 && std::abs(a.v - b.v) <= 3;
}

// One frame of the window's grabs.
class WindowFrames
{
public:
    WindowFrames(ScreenGrabber& grabber, const wxSize& size)
        : m_grabber(grabber), m_size(size), m_frame(FrameBytes(size))
    {
    }

    FrameSource::GrabResult Grab(bool havePrevious = true)
    {
        return m_grabber.GrabInto(wxPoint(0, 0), m_size, m_frame.data(), havePrevious);
    }
    Yuv At(int x, int y) const { return YuvAt(m_frame.data(), m_size, x, y); }
    bool Is(int x, int y, uint32_t rgb) const { return Near(At(x, y), YuvOf(Colour(rgb))); }
    // Every pixel of the frame is of that colour.
    bool AllOf(uint32_t rgb) const
    {
        for (int y = 0; y < m_size.y; ++y)
            for (int x = 0; x < m_size.x; ++x)
                if (!Is(x, y, rgb))
                    return false;
        return true;
    }
    // Grabs until the frame's centre shows the colour.
    bool ShowsSoon(uint32_t rgb)
    {
        return WaitFor([&] {
            Grab(false);
            return Is(m_size.x / 2, m_size.y / 2, rgb);
        });
    }

private:
    ScreenGrabber& m_grabber;
    wxSize m_size;
    std::vector<unsigned char> m_frame;
};

// Marks in root-window coordinates, as the clicks shown are: a white block
// of 6 x 6 at a point of the screen, while `showing`; active, as the
// overlay's contract asks, until a Draw that draws nothing.
class MarkOverlay : public InputOverlay
{
public:
    bool Active(Clock::time_point) const override { return showing || m_drew; }
    void Draw(unsigned char* picture, size_t stride, const PixelRect& region,
              const PixelRect& drawable, Clock::time_point) override
    {
        regions.push_back(region);
        m_drew = showing;
        if (!showing)
            return;
        for (int y = at.y; y < at.y + 6; ++y)
            for (int x = at.x; x < at.x + 6; ++x)
                if (drawable.Contains(x, y))
                    std::memset(picture + (y - region.y) * stride + (x - region.x) * 4, 255, 4);
    }

    bool showing = true;
    wxPoint at;
    std::vector<PixelRect> regions;

private:
    bool m_drew = false;
};

class WindowGrab : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        m_grabber = std::make_unique<ScreenGrabber>();
        ASSERT_TRUE(m_grabber->CanFollowWindows());
        // The pointer out of the way of every window of these tests.
        MovePointer(1590, 1190);
    }
    void TearDown() override
    {
        m_grabber.reset();
        GuiTest::TearDown();
    }

    std::unique_ptr<ScreenGrabber> m_grabber;
};

TEST_F(WindowGrab, FollowsTheWindowMovedCoveredAndPartlyOffTheScreen)
{
    TestWindow window(100, 100, 200, 150, kRed);
    m_grabber->SetWindow(window.Id());
    WindowFrames frames(*m_grabber, wxSize(200, 150));
    ASSERT_TRUE(frames.ShowsSoon(kRed));
    EXPECT_TRUE(frames.AllOf(kRed));

    // Moved, and painted anew where it went.
    window.Move(700, 500);
    window.Paint(kGreen);
    ASSERT_TRUE(frames.ShowsSoon(kGreen));
    EXPECT_TRUE(frames.AllOf(kGreen));

    // Covered whole by another window, and painted while covered.
    TestWindow cover(650, 450, 300, 250, kBlue);
    window.Paint(kYellow);
    ASSERT_TRUE(frames.ShowsSoon(kYellow));
    EXPECT_TRUE(frames.AllOf(kYellow));

    // Mostly off the screen's right edge.
    window.Move(1550, 300);
    window.Paint(kWhite);
    ASSERT_TRUE(frames.ShowsSoon(kWhite));
    EXPECT_TRUE(frames.AllOf(kWhite));
}

TEST_F(WindowGrab, TheFrameIsRecordedOnlyWhenItIsPicked)
{
    // A frame of grey around a program's red window: 10 pixels on each
    // side, a title bar of 30 above.
    TestWindow frame(300, 300, 220, 180, kGrey);
    TestWindow client(10, 30, 200, 140, kRed, &frame);

    m_grabber->SetWindow(client.Id());
    WindowFrames program(*m_grabber, wxSize(200, 140));
    ASSERT_TRUE(program.ShowsSoon(kRed));
    EXPECT_TRUE(program.AllOf(kRed));

    m_grabber->SetWindow(frame.Id());
    WindowFrames decorated(*m_grabber, wxSize(220, 180));
    ASSERT_TRUE(decorated.ShowsSoon(kRed));
    EXPECT_TRUE(decorated.Is(5, 5, kGrey));
    EXPECT_TRUE(decorated.Is(110, 15, kGrey));
    EXPECT_TRUE(decorated.Is(214, 175, kGrey));
    EXPECT_TRUE(decorated.Is(15, 35, kRed));
}

// A table: the window resized from the frame's 200 x 100 to each size; where
// the picture lies in the frame, the rest black.
TEST_F(WindowGrab, AResizedWindowFitsTheFrameWithBlackBars)
{
    struct Case
    {
        int width, height;
        // The picture's place in the frame.
        int x, y, w, h;
    };
    const Case cases[] = {
        {100, 100, 50, 0, 100, 100},  // narrower: bars left and right
        {400, 100, 0, 25, 200, 50},   // wider: bars above and below
        {400, 200, 0, 0, 200, 100},   // twice as large: scaled down, no bars
        {200, 100, 0, 0, 200, 100},   // back to its size
    };
    TestWindow window(100, 100, 200, 100, kGreen);
    m_grabber->SetWindow(window.Id());
    WindowFrames frames(*m_grabber, wxSize(200, 100));
    ASSERT_TRUE(frames.ShowsSoon(kGreen));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        window.Resize(c.width, c.height);
        ASSERT_TRUE(WaitFor([&] {
            frames.Grab(false);
            return frames.Is(c.x + 2, c.y + 2, kGreen);
        }));
        // Inside the place, a pixel in from each edge; outside, black.
        EXPECT_TRUE(frames.Is(c.x + 2, c.y + 2, kGreen));
        EXPECT_TRUE(frames.Is(c.x + c.w - 3, c.y + c.h - 3, kGreen));
        const uint32_t black = 0;
        if (c.x > 0)
        {
            EXPECT_TRUE(frames.Is(c.x - 3, 50, black));
            EXPECT_TRUE(frames.Is(c.x + c.w + 2, 50, black));
        }
        if (c.y > 0)
        {
            EXPECT_TRUE(frames.Is(100, c.y - 3, black));
            EXPECT_TRUE(frames.Is(100, c.y + c.h + 2, black));
        }
        if (c.x == 0 && c.y == 0)
        {
            EXPECT_TRUE(frames.AllOf(kGreen));
        }
    }
}

// Resized and back to its size between two grabs, the window has a new
// picture of the same size as the one read before: what it draws from then
// on is in the frames, not the picture it had before the resize.
TEST_F(WindowGrab, AWindowResizedAndBackBetweenTwoGrabsShowsWhatItDrawsNext)
{
    TestWindow window(100, 100, 200, 100, kGreen);
    m_grabber->SetWindow(window.Id());
    WindowFrames frames(*m_grabber, wxSize(200, 100));
    ASSERT_TRUE(frames.ShowsSoon(kGreen));
    frames.Grab(true);
    window.Resize(240, 120);
    window.Resize(200, 100);
    window.Paint(kBlue);
    EXPECT_TRUE(WaitFor([&] {
        frames.Grab(true);
        return frames.AllOf(kBlue);
    }));
}

TEST_F(WindowGrab, AnUnmappedWindowKeepsItsLastPictureUntilItIsMappedAgain)
{
    TestWindow window(200, 200, 160, 120, kBlue);
    m_grabber->SetWindow(window.Id());
    WindowFrames frames(*m_grabber, wxSize(160, 120));
    ASSERT_TRUE(frames.ShowsSoon(kBlue));

    LogCapture log;
    window.Unmap();
    // The frames keep coming: the last one again, or its picture anew.
    EXPECT_NE(frames.Grab(true), FrameSource::GrabResult::Ended);
    EXPECT_EQ(frames.Grab(false), FrameSource::GrabResult::Written);
    EXPECT_TRUE(frames.AllOf(kBlue));
    EXPECT_EQ(log.LinesWith("is hidden"), 1);

    window.Map();
    window.Paint(kYellow);
    ASSERT_TRUE(frames.ShowsSoon(kYellow));
    EXPECT_TRUE(frames.AllOf(kYellow));
    EXPECT_EQ(log.LinesWith("recorded shows again"), 1);
    EXPECT_EQ(log.LinesWith("is hidden"), 1);
}

TEST_F(WindowGrab, ADestroyedWindowEndsTheGrabsWithItsLastPicture)
{
    auto window = std::make_unique<TestWindow>(200, 200, 160, 120, kRed);
    m_grabber->SetWindow(window->Id());
    WindowFrames frames(*m_grabber, wxSize(160, 120));
    ASSERT_TRUE(frames.ShowsSoon(kRed));
    window.reset();
    ASSERT_TRUE(WaitFor([&] { return frames.Grab(true) == FrameSource::GrabResult::Ended; }));
    EXPECT_NE(m_grabber->FailureText().Find("gone"), wxNOT_FOUND);
    EXPECT_EQ(frames.Grab(false), FrameSource::GrabResult::Ended);
    EXPECT_TRUE(frames.AllOf(kRed));

    // An id that names no window ends at the first grab.
    ScreenGrabber other;
    other.SetWindow(0x7ffffff);
    WindowFrames none(other, wxSize(64, 48));
    EXPECT_EQ(none.Grab(false), FrameSource::GrabResult::Ended);
    EXPECT_TRUE(none.AllOf(0));
}

TEST_F(WindowGrab, ThePointerIsDrawnOnlyWhereItIsOverTheWindow)
{
    TestWindow window(300, 300, 200, 150, kYellow);
    m_grabber->SetShowPointer(true);
    m_grabber->SetWindow(window.Id());
    WindowFrames frames(*m_grabber, wxSize(200, 150));
    ASSERT_TRUE(frames.ShowsSoon(kYellow));
    ASSERT_TRUE(frames.AllOf(kYellow));

    // Over the window at (100, 75) of it: the pointer's picture is there.
    const auto pointerShows = [&] {
        for (int y = 60; y < 95; ++y)
            for (int x = 85; x < 120; ++x)
                if (!frames.Is(x, y, kYellow))
                    return true;
        return false;
    };
    MovePointer(400, 375);
    ASSERT_TRUE(WaitFor([&] {
        frames.Grab(true);
        return pointerShows();
    }));

    // Away from it, on the bare screen: nowhere in the frame.
    MovePointer(900, 900);
    ASSERT_TRUE(WaitFor([&] {
        frames.Grab(true);
        return frames.AllOf(kYellow);
    }));

    // Within its rectangle but over another window that covers it there.
    TestWindow cover(350, 350, 100, 60, kBlue);
    MovePointer(400, 375);
    for (int round = 0; round < 10; ++round)
    {
        frames.Grab(round % 2 == 0);
        EXPECT_TRUE(frames.AllOf(kYellow)) << "round " << round;
    }
}

// The clicks and keys are drawn in the window's coordinates: a mark at a
// point of the screen lands on the window's picture where the window lies
// over that point, and while marks show no grab is skipped.
TEST_F(WindowGrab, TheOverlaysMarksAreDrawnInTheWindowsCoordinates)
{
    TestWindow window(400, 300, 160, 120, kBlue);
    MarkOverlay overlay;
    m_grabber->SetOverlay(&overlay);
    m_grabber->SetWindow(window.Id());
    WindowFrames frames(*m_grabber, wxSize(160, 120));
    overlay.at = wxPoint(420, 330);
    ASSERT_TRUE(frames.ShowsSoon(kBlue));
    EXPECT_TRUE(frames.Is(22, 32, kWhite));
    EXPECT_TRUE(frames.Is(40, 32, kBlue));
    ASSERT_FALSE(overlay.regions.empty());
    EXPECT_EQ(overlay.regions.back(), (PixelRect{400, 300, 160, 120}));

    // The window moved under the same point of the screen: the mark with it.
    window.Move(300, 250);
    overlay.at = wxPoint(400, 350);
    for (int round = 0; round < 5; ++round)
        EXPECT_EQ(frames.Grab(true), FrameSource::GrabResult::Written);
    EXPECT_TRUE(frames.Is(102, 102, kWhite));
    EXPECT_TRUE(frames.Is(22, 32, kBlue));

    // Once none shows, the next frame is clean, and then skipped again.
    overlay.showing = false;
    EXPECT_EQ(frames.Grab(true), FrameSource::GrabResult::Written);
    EXPECT_TRUE(frames.AllOf(kBlue));
    if (DamageExpected())
    {
        EXPECT_TRUE(WaitFor([&] { return frames.Grab(true) == FrameSource::GrabResult::Unchanged; }));
    }
    m_grabber->SetOverlay(nullptr);
}

TEST_F(WindowGrab, AGrabIsSkippedOnlyWhereNothingWasDrawnInTheWindow)
{
    TestWindow window(100, 100, 120, 90, kRed);
    m_grabber->SetWindow(window.Id());
    WindowFrames frames(*m_grabber, wxSize(120, 90));
    ASSERT_TRUE(frames.ShowsSoon(kRed));
    frames.Grab(true);
    const auto still = DamageExpected() ? FrameSource::GrabResult::Unchanged
                                        : FrameSource::GrabResult::Written;
    // Nothing drawn since: the same frame stands, as often as asked.
    ASSERT_TRUE(WaitFor([&] { return frames.Grab(true) == still; }));
    for (int round = 0; round < 5; ++round)
        EXPECT_EQ(frames.Grab(true), still);

    // Drawn while covered: a new frame, whatever covers it.
    TestWindow cover(50, 50, 300, 300, kBlue);
    for (const uint32_t colour : {kGreen, kWhite, kRed})
    {
        window.Paint(colour);
        EXPECT_EQ(frames.Grab(true), FrameSource::GrabResult::Written);
        EXPECT_TRUE(frames.AllOf(colour));
    }
    // Without a previous frame the grab is always made.
    EXPECT_EQ(frames.Grab(false), FrameSource::GrabResult::Written);
}
}
