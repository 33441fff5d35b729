// The screen grabber on a virtual X screen: the X11 ways give exactly the
// bytes of the toolkit's way, whatever the region, and the grabber picks the
// fastest way the display allows. CTest runs this program on a screen with
// shared memory and on one without; TARVION_EXPECT_GRAB names the way the
// screen should get ("shared-memory" or "image-read").
#include "gui_support.h"

#include "recording/screen_grabber.h"

#include <wx/bitmap.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/utils.h>

#include <cstdlib>
#include <cstring>
#include <random>

namespace
{
// A borderless window at the screen's top-left corner showing a picture of
// random pixels, so that any byte out of place shows.
class NoiseWindow : public wxFrame
{
public:
    NoiseWindow(const wxSize& size, unsigned seed)
        : wxFrame(nullptr, wxID_ANY, "noise", wxPoint(0, 0), size,
                  wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.DrawBitmap(m_bitmap, 0, 0);
        });
        SetPicture(seed);
        Show();
        Move(0, 0);
    }

    void SetPicture(unsigned seed)
    {
        const wxSize size = GetClientSize();
        m_picture = wxImage(size);
        std::mt19937 random(seed);
        unsigned char* data = m_picture.GetData();
        for (size_t i = 0; i < FrameBytes(size); ++i)
            data[i] = static_cast<unsigned char>(random());
        m_bitmap = wxBitmap(m_picture);
        Refresh();
        Update();
    }

    const wxImage& Picture() const { return m_picture; }

private:
    wxImage m_picture;
    wxBitmap m_bitmap;
};

std::vector<unsigned char> Copy(const unsigned char* frame, const wxSize& size)
{
    return std::vector<unsigned char>(frame, frame + FrameBytes(size));
}

// Index of the first differing byte, or -1.
long FirstDifference(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i)
    {
        if (a[i] != b[i])
            return static_cast<long>(i);
    }
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

GrabMethod ExpectedMethod()
{
    const char* expected = std::getenv("TARVION_EXPECT_GRAB");
    return expected && std::string(expected) == "image-read" ? GrabMethod::ImageRead
                                                             : GrabMethod::SharedMemory;
}

std::string Display()
{
    return std::getenv("DISPLAY") ? std::string(std::getenv("DISPLAY")) : std::string();
}

class Grabber : public GuiTest
{
};
}

TEST_F(Grabber, PicksTheFastestWayTheDisplayAllows)
{
    const ScreenGrabber grabber;
    EXPECT_EQ(grabber.Method(), ExpectedMethod()) << grabber.Description();
    if (ExpectedMethod() == GrabMethod::SharedMemory)
    {
        EXPECT_EQ(grabber.Description(),
                  "Screen capture: X11 shared memory on display " + Display() + ".");
    }
    else
    {
        EXPECT_EQ(grabber.Description(),
                  "Screen capture: X11 image reads on display " + Display() +
                      " (no shared memory: the X server has no MIT-SHM extension).");
    }

    // Slower ways on request, and the toolkit's way when there is no X
    // display to reach.
    EXPECT_EQ(ScreenGrabber(Display(), GrabMethod::ImageRead).Method(), GrabMethod::ImageRead);
    EXPECT_EQ(ScreenGrabber(Display(), GrabMethod::Toolkit).Method(), GrabMethod::Toolkit);
    const ScreenGrabber nowhere(":4242", GrabMethod::SharedMemory);
    EXPECT_EQ(nowhere.Method(), GrabMethod::Toolkit);
    EXPECT_EQ(nowhere.Description(),
              "Screen capture: the toolkit's screen context (cannot connect to the X display).");
    const wxSize small(16, 8);
    EXPECT_EQ(Copy(ScreenGrabber(":4242", GrabMethod::SharedMemory).Grab(small), small).size(),
              FrameBytes(small));

    // The main window says once, at start-up, which way it reads the screen.
    WriteCompleteIni(0);
    Controle* frame = new Controle();
    const wxString pane = PaneText(*frame);
    const wxString line = ScreenGrabber().Description() + "\n";
    EXPECT_NE(pane.Find(line), wxNOT_FOUND) << pane;
    EXPECT_EQ(pane.Find(line), pane.rfind(line)) << pane;
    EXPECT_LT(pane.Find(line), pane.Find("Creating server at")) << pane;
    CloseAndDestroy(frame);
}

TEST_F(Grabber, GivesTheToolkitsBytesForAnyRegion)
{
    const wxSize screen = wxGetDisplaySize();
    auto* window = new NoiseWindow(wxSize(333, 222), 1);
    ASSERT_TRUE(WaitFor([&] { return window->IsShownOnScreen(); }));
    PumpEvents(std::chrono::milliseconds(200));

    ScreenGrabber fast;
    ScreenGrabber toolkit(Display(), GrabMethod::Toolkit);
    ASSERT_EQ(fast.Method(), ExpectedMethod());

    // Sizes in the order grabbed, so that the fast grabber's buffers shrink
    // and grow again between grabs.
    const struct
    {
        const char* name;
        wxSize size;
    } cases[] = {
        {"inside the picture", {64, 48}},
        {"the picture exactly, odd width", {333, 222}},
        {"one pixel", {1, 1}},
        {"odd size beyond the picture", {641, 479}},
        {"the whole screen", screen},
        {"wider and taller than the screen", {screen.x + 40, screen.y + 10}},
        {"wider than the screen, one row", {screen.x + 3, 1}},
        {"the picture again", {333, 222}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto expected = Copy(toolkit.Grab(c.size), c.size);
        const auto actual = Copy(fast.Grab(c.size), c.size);
        ASSERT_EQ(actual.size(), FrameBytes(c.size));
        EXPECT_EQ(FirstDifference(actual, expected), -1);

        // The picture itself, byte for byte, where the region covers it.
        const wxImage& picture = window->Picture();
        const int rows = std::min(c.size.y, picture.GetHeight());
        const int columns = std::min(c.size.x, picture.GetWidth());
        for (int y = 0; y < rows; ++y)
        {
            ASSERT_EQ(std::memcmp(&actual[static_cast<size_t>(y) * c.size.x * 3],
                                  picture.GetData() + static_cast<size_t>(y) * picture.GetWidth() * 3,
                                  static_cast<size_t>(columns) * 3),
                      0)
                << "row " << y;
        }

        // Off the screen, black.
        for (int y = 0; y < c.size.y; ++y)
        {
            for (int x = y < screen.y ? screen.x : 0; x < c.size.x; ++x)
            {
                const size_t at = (static_cast<size_t>(y) * c.size.x + x) * 3;
                ASSERT_EQ(actual[at] | actual[at + 1] | actual[at + 2], 0) << x << "," << y;
            }
        }
    }

    // A new picture reaches the next grab.
    window->SetPicture(2);
    PumpEvents(std::chrono::milliseconds(100));
    const wxSize size(333, 222);
    const auto after = Copy(fast.Grab(size), size);
    EXPECT_EQ(std::memcmp(after.data(), window->Picture().GetData(), FrameBytes(size)), 0);
    EXPECT_EQ(FirstDifference(after, Copy(toolkit.Grab(size), size)), -1);

    CloseAndDestroy(nullptr);
}
