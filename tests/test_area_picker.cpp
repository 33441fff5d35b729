// "Choose area..." on a virtual X screen, driven by simulated mouse and keys
// as a user would: a drag gives the dragged rectangle (shown bright over the
// dimmed screen meanwhile), Escape gives none, a click takes the rectangle of
// the window under the pointer, or of the monitor on the bare desktop.
#include "gui_support.h"

#include "capture/screen_grabber.h"
#include "settings/area_picker.h"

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
    std::optional<wxRect> Choose(std::function<void()> drive)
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
        const auto result = ChooseArea(ScreenGrabber::WholeScreen(), "Drag over the area to record");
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
        EXPECT_EQ(*area, wxRect(100, 80, 320, 240));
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
    EXPECT_EQ(*window, kWindow);

    // A press and release a pixel or two apart is still a click.
    const auto shaky = Choose([] {
        wxUIActionSimulator mouse;
        mouse.MouseMove(540, 340);
        mouse.MouseDown();
        mouse.MouseMove(542, 341);
        mouse.MouseUp();
    });
    ASSERT_TRUE(shaky.has_value());
    EXPECT_EQ(*shaky, kWindow);

    // The bare desktop: the monitor, here the whole screen.
    const auto desktop = Choose([] {
        wxUIActionSimulator mouse;
        mouse.MouseMove(1000, 900);
        mouse.MouseClick();
    });
    ASSERT_TRUE(desktop.has_value());
    EXPECT_EQ(*desktop, wxRect(wxGetDisplaySize()));
}
