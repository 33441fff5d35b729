// "Choose area..." on a virtual X screen, driven by simulated mouse and keys
// as a user would: a drag gives the dragged rectangle (shown bright over the
// dimmed screen meanwhile), Escape gives none, a click takes the rectangle of
// the window under the pointer, or of the monitor on the bare desktop. Chosen
// from the open Video menu, its backdrop holds no trace of the menu.
#include "gui_support.h"

#include "app/ids.h"
#include "capture/screen_grabber.h"
#include "app/area_picker.h"
#include "x11_test_window.h"

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

namespace
{
// A plain white window at a known place.
class WhiteWindow : public wxFrame
{
public:
    explicit WhiteWindow(const wxRect& place)
        : wxFrame(nullptr, wxID_ANY, "white", place.GetPosition(), place.GetSize(),
                  wxBORDER_NONE | wxFRAME_NO_TASKBAR)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetBackground(*wxWHITE_BRUSH);
            dc.Clear();
        });
        Show();
        Move(place.GetPosition());
    }
};

bool IsWhite(const ScreenRgb& c)
{
    return c.r == 255 && c.g == 255 && c.b == 255;
}

// White seen through the chooser's dimming: a grey well below white.
bool IsDimmedWhite(const ScreenRgb& c)
{
    return c.r == c.g && c.g == c.b && c.r > 60 && c.r < 160;
}

class AreaPicking : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        m_window = new WhiteWindow(kWindow);
        ASSERT_TRUE(WaitFor([&] { return IsWhite(ScreenPixel(kWindow.GetPosition())); }));
    }
    void TearDown() override
    {
        CloseAndDestroy(nullptr);
        GuiTest::TearDown();
    }

    // Runs the chooser while `drive` acts on it from inside its modal loop.
    // A chooser still up after 30 s is closed, so that a fault fails the
    // test instead of hanging it.
    std::optional<ChosenArea> Choose(std::function<void()> drive, bool followWindows = false)
    {
        wxTheApp->CallAfter([drive] {
            ASSERT_TRUE(WaitFor([] {
                wxWindow* picker = wxWindow::FindWindowByName(kAreaPickerName);
                return picker && picker->IsShownOnScreen();
            }));
            PumpEvents(std::chrono::milliseconds(50));
            drive();
        });
        wxEvtHandler watchdog;
        wxTimer timer(&watchdog);
        watchdog.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
            ADD_FAILURE() << "the chooser was still up";
            if (wxWindow* picker = wxWindow::FindWindowByName(kAreaPickerName))
                picker->Close();
        });
        timer.StartOnce(30000);
        const auto result =
            ChooseArea(ScreenGrabber::WholeScreen(), "Drag over the area to record", {}, followWindows);
        timer.Stop();
        PumpEvents(std::chrono::milliseconds(50));
        EXPECT_EQ(wxWindow::FindWindowByName(kAreaPickerName), nullptr);
        return result;
    }

    const wxRect kWindow{300, 200, 250, 150};
    WhiteWindow* m_window = nullptr;
};
}

TEST_F(AreaPicking, ADragGivesTheDraggedRectangle)
{
    const struct
    {
        const char* name;
        wxPoint from, to;
    } drags[] = {
        {"down and right", {100, 80}, {420, 320}},
        {"up and left", {420, 320}, {100, 80}},
    };
    for (const auto& drag : drags)
    {
        SCOPED_TRACE(drag.name);
        bool brightInside = false, dimOutside = false;
        const auto area = Choose([&] {
            wxUIActionSimulator mouse;
            mouse.MouseMove(drag.from);
            mouse.MouseDown();
            mouse.MouseMove((drag.from + drag.to) / 2);
            mouse.MouseMove(drag.to);
            // The white window shows bright inside the rectangle and dimmed
            // outside it.
            WaitFor([&] {
                brightInside = IsWhite(ScreenPixel(wxPoint(350, 250)));
                dimOutside = IsDimmedWhite(ScreenPixel(wxPoint(500, 300)));
                return brightInside && dimOutside;
            });
            mouse.MouseUp();
        });
        EXPECT_TRUE(brightInside);
        EXPECT_TRUE(dimOutside);
        ASSERT_TRUE(area.has_value());
        EXPECT_EQ(area->rect, wxRect(100, 80, 320, 240));
        EXPECT_EQ(area->window, 0u);
    }
    // Once the chooser is gone, the screen is as it was.
    EXPECT_TRUE(IsWhite(ScreenPixel(wxPoint(500, 300))));
}

TEST_F(AreaPicking, EscapeGivesNone)
{
    const auto area = Choose([] {
        wxUIActionSimulator input;
        input.MouseMove(700, 600);
        input.Char(WXK_ESCAPE);
    });
    EXPECT_FALSE(area.has_value());

    // Also in the middle of a drag.
    const auto dragging = Choose([] {
        wxUIActionSimulator input;
        input.MouseMove(100, 100);
        input.MouseDown();
        input.MouseMove(300, 300);
        PumpEvents(std::chrono::milliseconds(50));
        input.Char(WXK_ESCAPE);
    });
    EXPECT_FALSE(dragging.has_value());
    wxUIActionSimulator().MouseUp();
}

TEST_F(AreaPicking, AClickTakesTheWindowUnderThePointer)
{
    const auto window = Choose([] {
        wxUIActionSimulator mouse;
        mouse.MouseMove(350, 260);
        mouse.MouseClick();
    });
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->rect, kWindow);
    EXPECT_EQ(window->window, 0u);

    // A press and release a pixel or two apart is still a click.
    const auto shaky = Choose([] {
        wxUIActionSimulator mouse;
        mouse.MouseMove(540, 340);
        mouse.MouseDown();
        mouse.MouseMove(542, 341);
        mouse.MouseUp();
    });
    ASSERT_TRUE(shaky.has_value());
    EXPECT_EQ(shaky->rect, kWindow);

    // The bare desktop: the monitor, here the whole screen.
    const auto desktop = Choose([] {
        wxUIActionSimulator mouse;
        mouse.MouseMove(1000, 900);
        mouse.MouseClick();
    });
    ASSERT_TRUE(desktop.has_value());
    EXPECT_EQ(desktop->rect, wxRect(wxGetDisplaySize()));
}

// Where windows can be followed: a click on a program's window picks it, one
// on the frame around it picks the frame, a Shift+click takes the frame's
// rectangle of the screen, and the bare desktop still gives the monitor.
TEST_F(AreaPicking, AClickPicksTheWindowToFollowAndShiftClickItsRectangle)
{
    // A window manager's frame: grey, 10 pixels on each side and a title
    // bar of 30 above the program's window.
    TestWindow frame(700, 500, 220, 180, 0x808080);
    TestWindow program(10, 30, 200, 140, 0xff0000, &frame);
    const auto clickAt = [&](const wxPoint& at, bool shift) {
        return Choose(
            [at, shift] {
                wxUIActionSimulator mouse;
                mouse.MouseMove(at);
                if (shift)
                    mouse.KeyDown(WXK_SHIFT);
                mouse.MouseClick();
                if (shift)
                    mouse.KeyUp(WXK_SHIFT);
            },
            true);
    };
    const struct
    {
        const char* what;
        wxPoint at;
        bool shift;
        uint32_t window;
        wxRect rect;
    } clicks[] = {
        {"inside the program's window", {800, 600}, false, program.Id(), {710, 530, 200, 140}},
        {"on the frame's title bar", {800, 510}, false, frame.Id(), {700, 500, 220, 180}},
        {"Shift+click inside it", {800, 600}, true, 0, {700, 500, 220, 180}},
        {"a window without a frame", {350, 260}, false, 0, kWindow},
        {"the bare desktop", {1200, 1000}, false, 0, wxRect(wxGetDisplaySize())},
    };
    for (const auto& click : clicks)
    {
        SCOPED_TRACE(click.what);
        const auto chosen = clickAt(click.at, click.shift);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->rect, click.rect);
        if (click.window || click.shift || click.rect == wxRect(wxGetDisplaySize()))
        {
            EXPECT_EQ(chosen->window, click.window);
        }
        else
        {
            // The toolkit's own window is followed as itself.
            EXPECT_NE(chosen->window, 0u);
        }
    }
}

namespace
{
// The screen while the chooser is up, taken from the chooser's own event
// loop once its backdrop shows the white window dimmed; Escape then closes
// it. `open` opens the chooser.
wxImage BackdropOfChooser(const wxPoint& white, std::function<void()> open)
{
    wxImage backdrop;
    wxEvtHandler handler;
    wxTimer poll(&handler);
    handler.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        wxWindow* picker = wxWindow::FindWindowByName(kAreaPickerName);
        if (!backdrop.IsOk() && picker && picker->IsShownOnScreen() &&
            IsDimmedWhite(ScreenPixel(white)))
        {
            backdrop = ScreenGrabber::WholeScreen();
            wxUIActionSimulator().Char(WXK_ESCAPE);
        }
    });
    poll.Start(50);
    open();
    EXPECT_TRUE(WaitFor([&] {
        return backdrop.IsOk() && !wxWindow::FindWindowByName(kAreaPickerName);
    }, std::chrono::seconds(30)));
    poll.Stop();
    return backdrop;
}

// The pixels of `a` and `b` that differ inside `area`, outside `skip`.
int DifferingPixels(const wxImage& a, const wxImage& b, const wxRect& area, const wxRect& skip)
{
    int differing = 0;
    for (int y = area.y; y < area.GetBottom(); ++y)
    {
        for (int x = area.x; x < area.GetRight(); ++x)
        {
            if (skip.Contains(x, y))
                continue;
            if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                a.GetBlue(x, y) != b.GetBlue(x, y))
                ++differing;
        }
    }
    return differing;
}

// Where two screens differ.
wxRect DifferenceBounds(const wxImage& a, const wxImage& b)
{
    wxRect bounds;
    for (int y = 0; y < a.GetHeight(); ++y)
    {
        for (int x = 0; x < a.GetWidth(); ++x)
        {
            if (a.GetRed(x, y) != b.GetRed(x, y) || a.GetGreen(x, y) != b.GetGreen(x, y) ||
                a.GetBlue(x, y) != b.GetBlue(x, y))
                bounds = bounds.IsEmpty() ? wxRect(x, y, 1, 1) : bounds.Union(wxRect(x, y, 1, 1));
        }
    }
    return bounds;
}
}

// "Choose area..." picked from the Video menu with the keyboard, as a user
// does: the chooser's backdrop is the screen as it is without the menu (the
// white window that the menu hung over shows there, dimmed), the same as
// when the chooser is opened with no menu at all.
TEST_F(AreaPicking, TheBackdropHoldsNoTraceOfTheMenuItWasChosenFrom)
{
    Controle* frame = StartWindow(wxSize(160, 120), m_tempDir + "/");
    frame->Show();
    frame->Move(700, 100);
    // The white window lies under the frame's lower part and below it,
    // where the menu hangs over it.
    const wxRect frameRect = frame->GetScreenRect();
    m_window->SetSize(wxRect(frameRect.x, frameRect.y + frameRect.height / 2, 300, 500));
    m_window->Raise();
    frame->Raise();
    const wxPoint white(frameRect.x + 280, frameRect.GetBottom() + 50);
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen() && IsWhite(ScreenPixel(white)); }));
    // Without a window manager the keys go to the window under the pointer.
    wxUIActionSimulator().MouseMove(frameRect.x + 20, frameRect.GetBottom() - 40);
    PumpEvents(std::chrono::milliseconds(300));

    const wxImage withoutMenu =
        BackdropOfChooser(white, [&] { RunCommand(frame, ID_CHOOSE_AREA); });
    ASSERT_TRUE(withoutMenu.IsOk());
    PumpEvents(std::chrono::milliseconds(300));

    // The menu opened with its mnemonic, where it covers part of the white
    // window.
    const wxImage closed = ScreenGrabber::WholeScreen();
    ASSERT_EQ(std::system("xdotool key alt+v"), 0);
    wxRect menu;
    ASSERT_TRUE(WaitFor([&] {
        menu = DifferenceBounds(closed, ScreenGrabber::WholeScreen());
        return menu.GetBottom() > frameRect.GetBottom() + 20;
    }, std::chrono::seconds(20))) << "no menu below the frame: " << menu.x << "," << menu.y << " "
                                   << menu.width << "x" << menu.height;
    PumpEvents(std::chrono::milliseconds(300));
    menu = DifferenceBounds(closed, ScreenGrabber::WholeScreen());

    // Its entry picked with its own mnemonic.
    const wxImage fromMenu = BackdropOfChooser(white, [] {
        ASSERT_EQ(std::system("xdotool key r"), 0);
    });
    ASSERT_TRUE(fromMenu.IsOk());
    // The frame's own status line may say other things; the rest of the
    // menu's place is the same in both.
    EXPECT_EQ(DifferingPixels(withoutMenu, fromMenu, menu, frameRect), 0)
        << "menu at " << menu.x << "," << menu.y << " " << menu.width << "x" << menu.height;
    CloseAndDestroy(frame);
}
