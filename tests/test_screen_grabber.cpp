// The screen grabber on a virtual X screen: the X11 ways give exactly the
// picture and frame of the toolkit's way, whatever the region, the grabber
// picks the fastest way the display allows, and it skips a grab only where
// nothing in the region changed. CTest runs this program on a screen with
// shared memory, on one without, and on one without DAMAGE;
// TARVION_EXPECT_GRAB names the way the screen should get ("shared-memory"
// or "image-read"), and TARVION_EXPECT_DAMAGE=none says that no grab may be
// skipped.
#include "gui_support.h"

#include "capture/i420_frame.h"
#include "capture/input_overlay.h"
#include "capture/screen_grabber.h"
#include "x11/x11_connection.h"

#include <wx/bitmap.h>
#include <wx/cursor.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/imagbmp.h>
#include <wx/image.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <atomic>
#include <random>
#include <sstream>
#include <thread>

// A frame too large for any memory must come back as a failure of Grab, in
// the sanitizer build too, whose allocator would otherwise end the program.
extern "C" const char* __asan_default_options()
{
    return "allocator_may_return_null=1";
}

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
        for (size_t i = 0; i < static_cast<size_t>(size.x) * size.y * 3; ++i)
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

// A window of one colour whose mouse cursor is a 16 x 16 picture: an opaque
// red block of 6 x 4 at (2, 3), one half-transparent white pixel at (10, 10),
// the rest transparent; its hot spot at (5, 7).
class CursorWindow : public wxFrame
{
public:
    static const wxColour Background;
    static constexpr int HotX = 5;
    static constexpr int HotY = 7;

    explicit CursorWindow(const wxRect& place)
        : wxFrame(nullptr, wxID_ANY, "cursor", place.GetPosition(), place.GetSize(),
                  wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetBackground(wxBrush(Background));
            dc.Clear();
        });
        wxImage picture(16, 16);
        picture.InitAlpha();
        std::memset(picture.GetAlpha(), 0, 16 * 16);
        picture.SetRGB(wxRect(2, 3, 6, 4), 255, 0, 0);
        for (int y = 3; y < 7; ++y)
        {
            for (int x = 2; x < 8; ++x)
                picture.SetAlpha(x, y, 255);
        }
        picture.SetRGB(10, 10, 255, 255, 255);
        picture.SetAlpha(10, 10, 128);
        picture.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_X, HotX);
        picture.SetOption(wxIMAGE_OPTION_CUR_HOTSPOT_Y, HotY);
        SetCursor(wxCursor(picture));
        Show();
        Move(place.GetPosition());
    }
};

const wxColour CursorWindow::Background(0, 160, 0);

struct Rgb
{
    int r, g, b;
};

// A pixel of the picture the grabber's last grab converted.
Rgb PixelOf(const ScreenGrabber& grabber, int x, int y)
{
    const ScreenGrabber::Picture picture = grabber.LastPicture();
    const unsigned char* p = picture.data + static_cast<size_t>(y) * picture.stride + x * 4;
    return Rgb{p[2], p[1], p[0]};
}

bool IsRed(const Rgb& c)
{
    return c.r == 255 && c.g == 0 && c.b == 0;
}

bool IsBackground(const Rgb& c)
{
    return c.r == CursorWindow::Background.Red() && c.g == CursorWindow::Background.Green() &&
           c.b == CursorWindow::Background.Blue();
}

// Whether the process maps the grabber's shared memory.
bool MapsSharedSegment()
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find("tarvion-screen") != std::string::npos;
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

    // Regions in the order grabbed, so that the fast grabber's buffers shrink
    // and grow again, and its origin moves, between grabs.
    const struct
    {
        const char* name;
        wxPoint origin;
        wxSize size;
    } cases[] = {
        {"inside the picture", {0, 0}, {64, 48}},
        {"the picture exactly, odd width", {0, 0}, {333, 222}},
        {"one pixel", {0, 0}, {1, 1}},
        {"odd size beyond the picture", {0, 0}, {641, 479}},
        {"the whole screen", {0, 0}, screen},
        {"wider and taller than the screen", {0, 0}, {screen.x + 40, screen.y + 10}},
        {"wider than the screen, one row", {0, 0}, {screen.x + 3, 1}},
        {"inside the picture, away from the corner", {57, 33}, {101, 77}},
        {"one pixel inside the picture", {200, 100}, {1, 1}},
        {"across the picture's bottom-right edge", {300, 200}, {97, 61}},
        {"partly left of and above the screen", {-20, -11}, {133, 95}},
        {"partly left of the screen, within its height", {-5, 40}, {64, 32}},
        {"partly beyond the right and bottom edges", {screen.x - 100, screen.y - 50}, {160, 90}},
        {"wholly off the screen", {screen.x + 5, 10}, {32, 16}},
        {"the picture again", {0, 0}, {333, 222}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto expected = Copy(toolkit.Grab(c.origin, c.size), c.size);
        const auto actual = Copy(fast.Grab(c.origin, c.size), c.size);
        ASSERT_EQ(actual.size(), FrameBytes(c.size));
        EXPECT_EQ(FirstDifference(actual, expected), -1);

        // The frame is what the picture converts to, whether the picture is
        // the grabber's own or the server's pixels as they came.
        const wxSize even(EvenUp(c.size.x), EvenUp(c.size.y));
        std::vector<unsigned char> converted(FrameBytes(c.size));
        ASSERT_TRUE(ConvertToI420(fast.LastPicture().data, fast.LastPicture().stride, even.x,
                                  even.y, converted.data()));
        EXPECT_EQ(FirstDifference(actual, converted), -1);

        const wxImage& picture = window->Picture();
        for (int y = 0; y < even.y; ++y)
        {
            for (int x = 0; x < even.x; ++x)
            {
                // The painted picture, byte for byte, where the region covers
                // it; off the screen and in the padding to even, black.
                const wxPoint at = c.origin + wxPoint(x, y);
                const Rgb pixel = PixelOf(fast, x, y);
                const bool padding = x >= c.size.x || y >= c.size.y;
                if (!padding && wxRect(picture.GetSize()).Contains(at))
                {
                    const unsigned char* painted = picture.GetData() + (static_cast<size_t>(at.y) * picture.GetWidth() + at.x) * 3;
                    ASSERT_TRUE(pixel.r == painted[0] && pixel.g == painted[1] && pixel.b == painted[2])
                        << "at " << at.x << "," << at.y;
                }
                else if (padding || !wxRect(screen).Contains(at))
                {
                    ASSERT_EQ(pixel.r | pixel.g | pixel.b, 0) << "at " << at.x << "," << at.y;
                }
            }
        }
        EXPECT_TRUE(fast.FailureText().empty());
    }

    // A new picture reaches the next grab.
    window->SetPicture(2);
    PumpEvents(std::chrono::milliseconds(100));
    const wxSize size(333, 222);
    const auto after = Copy(fast.Grab(size), size);
    std::vector<unsigned char> rgb(static_cast<size_t>(size.x) * size.y * 3);
    PictureToRgb(fast.LastPicture().data, fast.LastPicture().stride, size.x, size.y, rgb.data(),
                 size.x * 3);
    EXPECT_EQ(std::memcmp(rgb.data(), window->Picture().GetData(), rgb.size()), 0);
    EXPECT_EQ(FirstDifference(after, Copy(toolkit.Grab(size), size)), -1);

    CloseAndDestroy(nullptr);
}

// The pointer over a window with a cursor of known shape: drawn with its
// shape, hot spot and transparency when asked for, absent otherwise, and
// nothing when it lies outside the region.
TEST_F(Grabber, DrawsTheMousePointerWhenAsked)
{
    const wxRect place(400, 300, 200, 150);
    new CursorWindow(place);
    const wxPoint pointer(460, 350);
    wxUIActionSimulator().MouseMove(pointer);
    ASSERT_TRUE(WaitFor([&] { return wxGetMousePosition() == pointer; }));

    ScreenGrabber grabber;
    ASSERT_TRUE(grabber.CanShowPointer()) << grabber.Description();
    EXPECT_FALSE(grabber.ShowsPointer());
    grabber.SetShowPointer(true);
    EXPECT_TRUE(grabber.ShowsPointer());

    // The red block's top-left lies at the pointer less the hot spot plus
    // (2, 3): (457, 346), that is (37, 26) in a region from (420, 320).
    const wxPoint origin(420, 320);
    const wxSize size(120, 90);
    const wxRect red(wxPoint(37, 26), wxSize(6, 4));
    const wxPoint halfWhite(45, 33);
    ASSERT_TRUE(WaitFor([&] {
        grabber.Grab(origin, size);
        return IsRed(PixelOf(grabber, 37, 26));
    })) << "the pointer's picture never showed";

    // The pointer is drawn into the picture, before its conversion.
    const unsigned char* frame = grabber.Grab(origin, size);
    const auto withPointer = Copy(frame, size);
    for (int y = 0; y < size.y; ++y)
    {
        for (int x = 0; x < size.x; ++x)
        {
            const Rgb c = PixelOf(grabber, x, y);
            if (red.Contains(x, y))
            {
                ASSERT_TRUE(IsRed(c)) << x << "," << y;
            }
            else if (wxPoint(x, y) != halfWhite)
            {
                ASSERT_TRUE(IsBackground(c)) << x << "," << y << ": " << c.r << "," << c.g << "," << c.b;
            }
        }
    }
    // Half-transparent white over (0, 160, 0).
    const Rgb blended = PixelOf(grabber, halfWhite.x, halfWhite.y);
    EXPECT_NEAR(blended.r, 128, 2);
    EXPECT_NEAR(blended.g, 208, 2);
    EXPECT_NEAR(blended.b, 128, 2);

    // Off: the window alone.
    grabber.SetShowPointer(false);
    const auto without = Copy(grabber.Grab(origin, size), size);
    EXPECT_NE(FirstDifference(withPointer, without), -1);
    for (int y = 0; y < size.y; ++y)
    {
        for (int x = 0; x < size.x; ++x)
            ASSERT_TRUE(IsBackground(PixelOf(grabber, x, y))) << x << "," << y;
    }

    // On again, with the region just above the cursor's picture, and far from
    // it: nothing drawn.
    grabber.SetShowPointer(true);
    for (const wxRect& region : {wxRect(420, 320, 120, 23), wxRect(0, 0, 64, 64)})
    {
        frame = grabber.Grab(region.GetPosition(), region.GetSize());
        ScreenGrabber plain;
        const auto expected = Copy(plain.Grab(region.GetPosition(), region.GetSize()), region.GetSize());
        EXPECT_EQ(FirstDifference(Copy(frame, region.GetSize()), expected), -1)
            << region.x << "," << region.y;
    }

    // The toolkit's way cannot read the pointer: its frames stay as they are.
    ScreenGrabber toolkit(Display(), GrabMethod::Toolkit);
    EXPECT_FALSE(toolkit.CanShowPointer());
    toolkit.SetShowPointer(true);
    toolkit.Grab(origin, size);
    EXPECT_TRUE(IsBackground(PixelOf(toolkit, 37, 26)));

    CloseAndDestroy(nullptr);
}

TEST_F(Grabber, ReleasesItsMemoryAndReportsAFrameTooLarge)
{
    auto* window = new NoiseWindow(wxSize(333, 222), 3);
    ASSERT_TRUE(WaitFor([&] { return window->IsShownOnScreen(); }));
    PumpEvents(std::chrono::milliseconds(200));
    const bool shared = ExpectedMethod() == GrabMethod::SharedMemory;

    ScreenGrabber grabber;
    const wxPoint origin(10, 20);
    const wxSize size(300, 200);
    const auto before = Copy(grabber.Grab(origin, size), size);
    EXPECT_EQ(MapsSharedSegment(), shared);

    grabber.Release();
    EXPECT_FALSE(MapsSharedSegment());
    EXPECT_EQ(FirstDifference(Copy(grabber.Grab(origin, size), size), before), -1);
    EXPECT_EQ(MapsSharedSegment(), shared);

    // A frame that no memory holds: a failure that says why, not an
    // exception; the next grab works again.
    const wxSize huge(2000000000, 2000000000);
    EXPECT_EQ(grabber.Grab(origin, huge), nullptr);
    EXPECT_EQ(grabber.FailureText().utf8_string(),
              "not enough memory for a frame of 2000000000 x 2000000000 (22000000000000 MB)");
    EXPECT_EQ(FirstDifference(Copy(grabber.Grab(origin, size), size), before), -1);
    EXPECT_TRUE(grabber.FailureText().empty());

    CloseAndDestroy(nullptr);
}

namespace
{
bool DamageExpected()
{
    const char* expected = std::getenv("TARVION_EXPECT_DAMAGE");
    return !expected || std::string(expected) != "none";
}

// Another program on the screen, with an X connection of its own: a window
// it fills with colours, the pointer it moves, the cursor it gives the
// window. Each call returns once the server has done it.
class Painter
{
public:
    explicit Painter(const PixelRect& place) : m_connection(Display()), m_place(place)
    {
        const xcb_screen_t* screen = m_connection.Screen();
        m_window = xcb_generate_id(m_connection);
        const uint32_t values[] = {screen->black_pixel, 1};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root,
                          static_cast<int16_t>(place.x), static_cast<int16_t>(place.y),
                          static_cast<uint16_t>(place.width), static_cast<uint16_t>(place.height),
                          0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        m_gc = xcb_generate_id(m_connection);
        xcb_create_gc(m_connection, m_gc, m_window, 0, nullptr);
        xcb_map_window(m_connection, m_window);
        Sync();
    }
    ~Painter()
    {
        xcb_destroy_window(m_connection, m_window);
        Sync();
    }

    // Fills a rectangle of root-window coordinates within the window.
    void Fill(const PixelRect& area, uint32_t rgb, bool sync = true)
    {
        xcb_change_gc(m_connection, m_gc, XCB_GC_FOREGROUND, &rgb);
        const xcb_rectangle_t r{static_cast<int16_t>(area.x - m_place.x),
                                static_cast<int16_t>(area.y - m_place.y),
                                static_cast<uint16_t>(area.width), static_cast<uint16_t>(area.height)};
        xcb_poly_fill_rectangle(m_connection, m_window, m_gc, 1, &r);
        if (sync)
            Sync();
    }
    void MovePointer(int x, int y)
    {
        xcb_warp_pointer(m_connection, XCB_NONE, m_connection.Root(), 0, 0, 0, 0,
                         static_cast<int16_t>(x), static_cast<int16_t>(y));
        Sync();
    }
    // The window's cursor: a glyph of the server's own cursor font.
    void SetCursor(uint16_t glyph)
    {
        const xcb_font_t font = xcb_generate_id(m_connection);
        xcb_open_font(m_connection, font, 6, "cursor");
        const xcb_cursor_t cursor = xcb_generate_id(m_connection);
        xcb_create_glyph_cursor(m_connection, cursor, font, font, glyph, glyph + 1, 0, 0, 0,
                                0xffff, 0xffff, 0xffff);
        xcb_change_window_attributes(m_connection, m_window, XCB_CW_CURSOR, &cursor);
        xcb_free_cursor(m_connection, cursor);
        xcb_close_font(m_connection, font);
        Sync();
    }
    // Once this returns, the server has done everything asked before.
    void Sync()
    {
        free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }

private:
    X11Connection m_connection;
    PixelRect m_place;
    xcb_window_t m_window = 0;
    xcb_gcontext_t m_gc = 0;
};

using GrabResult = FrameSource::GrabResult;

// Marks over the picture that show while told to, drawing one pixel.
class Marks : public InputOverlay
{
public:
    bool showing = false;
    bool drawn = false;

    bool Active(Clock::time_point) const override { return showing || drawn; }
    void Draw(unsigned char* picture, size_t, const PixelRect&, const PixelRect& drawable,
              Clock::time_point) override
    {
        drawn = showing && !drawable.IsEmpty();
        if (drawn)
            picture[0] = 255;
    }
};

const char* Name(GrabResult result)
{
    switch (result)
    {
        case GrabResult::Written:
            return "written";
        case GrabResult::Unchanged:
            return "unchanged";
        case GrabResult::Ended:
            return "ended";
        case GrabResult::Failed:
            break;
    }
    return "failed";
}
}  // namespace

// What makes the grabber grab again after a grab: only a change that can
// show in the region. Each case starts from a grab of the region with the
// pointer resting at the middle of the painted window, does one thing, and
// grabs again with the previous frame at hand.
TEST_F(Grabber, SkipsAGrabOnlyWhereNothingInTheRegionChanged)
{
    const PixelRect place{100, 100, 600, 400};
    Painter painter(place);
    painter.Fill(place, 0x204060);
    const wxPoint origin(200, 150);
    const wxSize size(300, 200);
    const PixelRect region{origin.x, origin.y, size.x, size.y};
    const wxPoint rest(350, 250);

    enum class Action
    {
        Nothing,
        PaintInside,
        PaintOnTheEdge,
        PaintOutside,
        PointerWithin,
        PointerOutsideToOutside,
        PointerIntoTheRegion,
        NewCursor,
        AnotherOrigin,
        AnotherSize,
        PointerSettingChanged,
        Released,
        NoPreviousFrame,
        MarksShowing,
        MarksGone,
    };
    const struct
    {
        const char* name;
        bool pointer;
        Action action;
        GrabResult expected;
    } cases[] = {
        {"nothing happened", false, Action::Nothing, GrabResult::Unchanged},
        {"nothing happened, pointer drawn", true, Action::Nothing, GrabResult::Unchanged},
        {"painted inside the region", false, Action::PaintInside, GrabResult::Written},
        {"painted over one pixel of its edge", false, Action::PaintOnTheEdge, GrabResult::Written},
        {"painted outside the region", false, Action::PaintOutside, GrabResult::Unchanged},
        {"painted outside, pointer drawn", true, Action::PaintOutside, GrabResult::Unchanged},
        {"pointer moved within, left out", false, Action::PointerWithin, GrabResult::Unchanged},
        {"pointer moved within, drawn", true, Action::PointerWithin, GrabResult::Written},
        {"pointer moved outside, drawn", true, Action::PointerOutsideToOutside,
         GrabResult::Unchanged},
        {"pointer moved into the region, drawn", true, Action::PointerIntoTheRegion,
         GrabResult::Written},
        {"new pointer shape, left out", false, Action::NewCursor, GrabResult::Unchanged},
        {"new pointer shape, drawn", true, Action::NewCursor, GrabResult::Written},
        {"another origin", false, Action::AnotherOrigin, GrabResult::Written},
        {"another size", false, Action::AnotherSize, GrabResult::Written},
        {"the pointer drawn from now on", false, Action::PointerSettingChanged,
         GrabResult::Written},
        {"released between", false, Action::Released, GrabResult::Written},
        {"no previous frame at hand", false, Action::NoPreviousFrame, GrabResult::Written},
        {"the overlay's marks showing", false, Action::MarksShowing, GrabResult::Written},
        {"the overlay's marks gone, and the frame after them clean", false, Action::MarksGone,
         GrabResult::Unchanged},
    };
    std::vector<unsigned char> frame(FrameBytes(wxSize(size.x + 20, size.y + 20)));
    uint16_t glyph = 68;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScreenGrabber grabber;
        ASSERT_NE(grabber.Method(), GrabMethod::Toolkit);
        grabber.SetShowPointer(c.pointer);
        Marks marks;
        grabber.SetOverlay(&marks);
        painter.MovePointer(rest.x, rest.y);
        PumpEvents(std::chrono::milliseconds(20));
        ASSERT_EQ(grabber.GrabInto(origin, size, frame.data(), false), GrabResult::Written);
        // Whatever came from the pointer's last moves and the toolkit's own
        // drawing settles first.
        ASSERT_TRUE(WaitFor([&] {
            PumpEvents(std::chrono::milliseconds(20));
            return grabber.GrabInto(origin, size, frame.data(), true) ==
                       GrabResult::Unchanged ||
                   !DamageExpected();
        }));

        wxPoint nextOrigin = origin;
        wxSize nextSize = size;
        bool havePrevious = true;
        switch (c.action)
        {
            case Action::Nothing:
                break;
            case Action::PaintInside:
                painter.Fill(PixelRect{260, 190, 40, 30}, 0xff0000);
                break;
            case Action::PaintOnTheEdge:
                painter.Fill(PixelRect{region.x - 30, region.y + 50, 31, 10}, 0x00ff00);
                break;
            case Action::PaintOutside:
                painter.Fill(PixelRect{region.x - 60, region.y + 50, 59, 100}, 0x0000ff);
                painter.Fill(PixelRect{place.x, place.y, place.width, region.y - place.y},
                             0xffff00);
                break;
            case Action::PointerWithin:
                painter.MovePointer(rest.x + 30, rest.y + 20);
                break;
            case Action::PointerOutsideToOutside:
                painter.MovePointer(region.x + region.width + 80, region.y + 10);
                ASSERT_TRUE(WaitFor([&] {
                    return grabber.GrabInto(origin, size, frame.data(), true) ==
                               GrabResult::Written ||
                           !DamageExpected();
                })) << "leaving the region shows";
                ASSERT_EQ(grabber.GrabInto(origin, size, frame.data(), true),
                          DamageExpected() ? GrabResult::Unchanged : GrabResult::Written);
                painter.MovePointer(region.x + region.width + 90, region.y + 60);
                break;
            case Action::PointerIntoTheRegion:
                painter.MovePointer(region.x + region.width + 80, region.y + 10);
                grabber.GrabInto(origin, size, frame.data(), true);
                grabber.GrabInto(origin, size, frame.data(), true);
                painter.MovePointer(rest.x, rest.y);
                break;
            case Action::NewCursor:
                painter.SetCursor(glyph);
                glyph = static_cast<uint16_t>(glyph + 2);
                break;
            case Action::AnotherOrigin:
                nextOrigin = origin + wxPoint(4, 2);
                break;
            case Action::AnotherSize:
                nextSize = size + wxSize(20, 20);
                break;
            case Action::PointerSettingChanged:
                grabber.SetShowPointer(true);
                break;
            case Action::Released:
                grabber.Release();
                break;
            case Action::NoPreviousFrame:
                havePrevious = false;
                break;
            case Action::MarksShowing:
                marks.showing = true;
                break;
            case Action::MarksGone:
                marks.showing = true;
                ASSERT_EQ(grabber.GrabInto(origin, size, frame.data(), true), GrabResult::Written);
                ASSERT_EQ(grabber.GrabInto(origin, size, frame.data(), true), GrabResult::Written);
                marks.showing = false;
                // The frame after the last mark is grabbed afresh, clean.
                ASSERT_EQ(grabber.GrabInto(origin, size, frame.data(), true), GrabResult::Written);
                break;
        }
        const GrabResult expected = DamageExpected() ? c.expected : GrabResult::Written;
        EXPECT_STREQ(Name(grabber.GrabInto(nextOrigin, nextSize, frame.data(), havePrevious)),
                     Name(expected));
    }
}

// Another connection paints the region as fast as it can while the grabs
// go on: whenever it stops, the next grab either copies the screen or
// answers Unchanged with the last frame written showing exactly what the
// screen shows. A change drawn during a copy is never lost.
TEST_F(Grabber, NeverMissesAChange)
{
    const PixelRect place{0, 0, 320, 240};
    const wxSize size(place.width, place.height);
    Painter painter(place);
    ScreenGrabber grabber;
    ScreenGrabber plain;
    std::vector<std::vector<unsigned char>> ring(3, std::vector<unsigned char>(FrameBytes(size)));
    int latest = -1;
    long unchanged = 0;
    std::mt19937 random(7);
    const auto grab = [&] {
        const int slot = (latest + 1) % 3;
        const GrabResult result =
            grabber.GrabInto(wxPoint(0, 0), size, ring[slot].data(), latest >= 0);
        EXPECT_NE(result, GrabResult::Failed);
        if (result == GrabResult::Written)
            latest = slot;
        else
            ++unchanged;
        return result;
    };

    for (int round = 0; round < 100; ++round)
    {
        SCOPED_TRACE(round);
        std::atomic<bool> done{false};
        const int paints = 5 + static_cast<int>(random() % 40);
        const unsigned seed = random();
        std::thread other([&] {
            Painter busy(PixelRect{10, 10, 200, 150});
            std::mt19937 colours(seed);
            for (int i = 0; i < paints; ++i)
            {
                const int x = 10 + static_cast<int>(colours() % 150);
                const int y = 10 + static_cast<int>(colours() % 100);
                busy.Fill(PixelRect{x, y, 50, 40}, colours() & 0xffffff, i % 7 == 0);
            }
            busy.Sync();
            done = true;
            // The window stays until the round is checked.
            while (done)
                std::this_thread::yield();
        });
        while (!done)
            grab();
        grab();
        const unsigned char* screen = plain.Grab(size);
        ASSERT_NE(screen, nullptr);
        ASSERT_GE(latest, 0);
        EXPECT_EQ(FirstDifference(ring[latest], Copy(screen, size)), -1);
        // Nothing more happens: nothing more to grab.
        if (DamageExpected())
        {
            EXPECT_EQ(grab(), GrabResult::Unchanged);
        }
        done = false;
        other.join();
        // The window's going changed the screen: taken in.
        grab();
        EXPECT_EQ(FirstDifference(ring[latest], Copy(plain.Grab(size), size)), -1);
    }
    if (DamageExpected())
    {
        EXPECT_GT(unchanged, 100);
    }
    else
    {
        EXPECT_EQ(unchanged, 0);
    }
}
