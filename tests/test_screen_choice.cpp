// The whole screen and the monitors chosen in one step, on a 1920 x 1080
// virtual screen split into two monitors with `xrandr --setmonitor`: in the
// area chooser (keys and clicks), in the Settings dialog, a recording of the
// whole screen read back from the file, and a size changed after an area was
// chosen, which must keep the region on the screen and the window out of it.
#include "gui_support.h"
#include "media_probe.h"

#include "app/ids.h"
#include "capture/screen_grabber.h"
#include "app/area_picker.h"
#include "settings/screen_layout.h"
#include "settings/settings_dialog.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/dcclient.h>
#include <wx/dir.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <cstdlib>

namespace
{
// Both monitors lie inside this rectangle, and SetUp makes them to match kLeft and kRight. They
// differ in height, so a mix-up between them shows in the size as well as in the origin. The part
// of the screen from (960, 540) down to the bottom-right corner belongs to no monitor.
const wxRect kScreen(0, 0, 1920, 1080);
const wxRect kLeft(0, 0, 960, 1080);
const wxRect kRight(960, 0, 960, 540);

// A borderless window of one colour at a known place.
class Block : public wxFrame
{
public:
    Block(const wxRect& place, const wxColour& colour)
        : wxFrame(nullptr, wxID_ANY, "block", place.GetPosition(), place.GetSize(),
                  wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP)
    {
        // With this style the toolkit leaves the background alone, so the paint handler has to
        // fill the whole client area itself.
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        // The colour is captured by value because the handler runs long after the constructor's
        // arguments are gone.
        Bind(wxEVT_PAINT, [this, colour](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetBackground(wxBrush(colour));
            dc.Clear();
        });
        Show();
        // The position is asked for again once the window is shown, since a window manager may
        // have placed it elsewhere.
        Move(place.GetPosition());
        Raise();
    }
};

bool IsWhite(const ScreenRgb& c)
{
    return c.r == 255 && c.g == 255 && c.b == 255;
}

// Allows each channel to be off by up to 40, because the colours read back from a recording have
// been through lossy encoding. Against (255, 0, 0), a pixel of (215, 40, 40) still passes and
// (214, 0, 0) does not.
bool Near(const ScreenRgb& a, const wxColour& b)
{
    return std::abs(a.r - b.Red()) <= 40 && std::abs(a.g - b.Green()) <= 40 &&
           std::abs(a.b - b.Blue()) <= 40;
}

// Null until the chooser is really on the screen: a window that exists but is still hidden does
// not count, so this can be polled with WaitFor.
wxWindow* Chooser()
{
    wxWindow* picker = wxWindow::FindWindowByName(kAreaPickerName);
    return picker && picker->IsShownOnScreen() ? picker : nullptr;
}

// Entry 0 is the whole screen, and the monitors follow from 1. Null when no button has that
// number, which is how a caller counting upwards finds the end.
wxButton* Entry(size_t n)
{
    return dynamic_cast<wxButton*>(
        wxWindow::FindWindowByName(wxString::Format("%s%zu", kAreaEntryName, n)));
}

// In screen coordinates, as the simulated mouse takes them.
wxPoint Middle(const wxWindow* window)
{
    const wxRect r = window->GetScreenRect();
    return r.GetPosition() + wxPoint(r.width / 2, r.height / 2);
}

// The monitors are a setting of the X server and outlive the test, so each test sets them up
// afresh and removes them at its end.
class ScreenChoice : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_EQ(wxGetDisplaySize(), kScreen.GetSize());
        // Each size is given as pixels/millimetres, and "none" ties the monitor to no output. The
        // commands are joined with && so that a failure of either gives a nonzero status. A failed
        // assertion here skips the test's body, but TearDown still runs.
        ASSERT_EQ(std::system("xrandr --setmonitor Left 960/240x1080/270+0+0 none && "
                              "xrandr --setmonitor Right 960/240x540/135+960+0 none"),
                  0);
    }
    void TearDown() override
    {
        CloseAndDestroy(nullptr);
        // Joined with a semicolon, unlike in SetUp, so that the second monitor is removed even
        // when removing the first one fails.
        std::system("xrandr --delmonitor Left; xrandr --delmonitor Right");
        GuiTest::TearDown();
    }

    // Acts on the chooser from inside its modal loop once it is up, whoever
    // opened it.
    static void WhenChooserUp(std::function<void()> drive)
    {
        // The call is only queued here and runs when events are next handled, which is inside the
        // chooser's modal loop. WhenChooserUp therefore has to be called before whatever opens the
        // chooser. If the wait fails, the assertion leaves just this lambda and drive is never
        // run.
        wxTheApp->CallAfter([drive] {
            ASSERT_TRUE(WaitFor([] { return Chooser() != nullptr; }));
            // Lets the events that came with showing the window be handled before any input is
            // sent.
            PumpEvents(std::chrono::milliseconds(50));
            drive();
        });
    }

    // The chooser as the window opens it, with its areas; a chooser still up
    // after 30 s is closed, so that a fault fails instead of hanging.
    static std::optional<wxRect> Choose(std::function<void()> drive)
    {
        // Queued first, because ChooseArea below returns only when the chooser has closed.
        WhenChooserUp(std::move(drive));
        wxEvtHandler watchdog;
        wxTimer timer(&watchdog);
        // The timer's event arrives within the modal loop, so the handler can close the chooser
        // from there. ChooseArea then returns and the test goes on with a failure recorded.
        watchdog.Bind(wxEVT_TIMER, [](wxTimerEvent&) {
            ADD_FAILURE() << "the chooser was still up";
            if (wxWindow* picker = wxWindow::FindWindowByName(kAreaPickerName))
                picker->Close();
        });
        timer.StartOnce(30000);
        const auto result = ChooseArea(ScreenGrabber::WholeScreen(), "Choose",
                                       ScreenAreas(CurrentScreenLayout()));
        timer.Stop();
        PumpEvents(std::chrono::milliseconds(50));
        // No result means that the chooser was left without a choice, as with Escape.
        if (!result)
            return std::nullopt;
        return result->rect;
    }

    static void PressInChooser(int key)
    {
        WhenChooserUp([key] { wxUIActionSimulator().Char(key); });
    }

    // The function gets the dialog, works its controls and returns the code that stands for the
    // user's answer.
    static ExpectDialog<SettingsDialog> SettingsAnswer(std::function<int(SettingsDialog*)> act)
    {
        return ExpectDialog<SettingsDialog>(std::move(act));
    }

    // Takes the two steps of a dialog's OK button in their order: nothing is transferred from
    // controls that do not validate. When either step refuses, the answer is not wxID_OK.
    static int PressOk(wxDialog* dlg)
    {
        return dlg->Validate() && dlg->TransferDataFromWindow() ? wxID_OK : wxID_NONE;
    }

    static wxArrayString SizeEntries(SettingsDialog* dlg)
    {
        return dlg->GetSizeChoice()->GetStrings();
    }

    // Read from the program's settings, not from the screen: the origin and the video size
    // together make the region that is recorded.
    static wxRect Region(Controle* frame)
    {
        return wxRect(frame->GetSettings().origin, frame->GetSettings().videoSize);
    }
};
}

TEST_F(ScreenChoice, TheChooserOffersTheWholeScreenAndEachMonitorByKeyAndClick)
{
    // Its entries, numbered left to right, with their keys.
    std::vector<wxString> labels;
    Choose([&] {
        // Stops at the first number without a button, so a missing or an extra entry changes the
        // length of the list compared below.
        for (size_t n = 0; Entry(n); ++n)
            labels.push_back(Entry(n)->GetLabel());
        // Nothing else ends the modal loop in this call.
        wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    EXPECT_EQ(labels, (std::vector<wxString>{"Whole screen: 1920x1080 (S)",
                                             "Monitor 1 (Left): 960x1080 (1)",
                                             "Monitor 2 (Right): 960x540 (2)"}));

    const struct
    {
        const char* name;
        // Runs while the chooser is up. Entries have to be looked up inside it, because each case
        // opens a new chooser with buttons of its own.
        std::function<void()> act;
        wxRect expected;
    } cases[] = {
        {"S", [] { wxUIActionSimulator().Char('s'); }, kScreen},
        {"1", [] { wxUIActionSimulator().Char('1'); }, kLeft},
        {"2", [] { wxUIActionSimulator().Char('2'); }, kRight},
        {"a click on the whole screen", [] {
             wxUIActionSimulator mouse;
             mouse.MouseMove(Middle(Entry(0)));
             mouse.MouseClick();
         }, kScreen},
        {"a click on the second monitor", [] {
             wxUIActionSimulator mouse;
             mouse.MouseMove(Middle(Entry(2)));
             mouse.MouseClick();
         }, kRight},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto area = Choose(c.act);
        ASSERT_TRUE(area.has_value());
        EXPECT_EQ(*area, c.expected);
    }
}

TEST_F(ScreenChoice, AnEntryUnderThePointerShowsItsMonitorBright)
{
    // A white window on each monitor.
    new Block(wxRect(1200, 300, 200, 150), *wxWHITE);
    new Block(wxRect(200, 600, 200, 150), *wxWHITE);
    // The points sampled are the middles of the two blocks: 1200 + 100 and 300 + 75 here, 200 +
    // 100 and 600 + 75 below. Both must be white before the chooser opens, or the brightness seen
    // later would prove nothing.
    ASSERT_TRUE(WaitFor([] { return IsWhite(ScreenPixel(wxPoint(1300, 375))); }));
    ASSERT_TRUE(WaitFor([] { return IsWhite(ScreenPixel(wxPoint(300, 675))); }));

    bool rightBright = false, leftDimmed = false;
    const auto area = Choose([&] {
        wxUIActionSimulator mouse;
        mouse.MouseMove(Middle(Entry(2)));
        // The result of the wait is not needed: the two flags keep the last sample, so the checks
        // after the chooser has closed tell which half failed, and Escape is sent either way.
        WaitFor([&] {
            rightBright = IsWhite(ScreenPixel(wxPoint(1300, 375)));
            const ScreenRgb left = ScreenPixel(wxPoint(300, 675));
            // White dimmed evenly gives an equal grey in all channels. The bounds leave out both
            // an undimmed 255 and a black screen.
            leftDimmed = left.r == left.g && left.g == left.b && left.r > 60 && left.r < 160;
            return rightBright && leftDimmed;
        });
        wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    // Pointing at an entry only previews it; Escape still leaves without an area.
    EXPECT_FALSE(area.has_value());
    EXPECT_TRUE(rightBright);
    EXPECT_TRUE(leftDimmed);
}

TEST_F(ScreenChoice, AMonitorChosenThroughTheWindowSetsTheOriginAndTheSize)
{
    Controle* frame = StartWindow(wxSize(320, 240));
    // Has to come before the command, which opens the chooser.
    PressInChooser('2');
    RunCommand(frame, ID_CHOOSE_AREA);
    EXPECT_EQ(Region(frame), kRight);
    auto ini = ParseIni(ReadIni());
    EXPECT_EQ(ini["origineX"], "960");
    EXPECT_EQ(ini["origineY"], "0");
    EXPECT_EQ(ini["largeurVideo"], "960");
    EXPECT_EQ(ini["hauteurVideo"], "540");
    EXPECT_EQ(PaneLinesWith(*frame, "Area chosen: 960x540 from (960, 0)."), 1) << PaneText(*frame);
    // A window overlapping the region would appear in its own recording.
    EXPECT_FALSE(frame->GetRect().Intersects(kRight));
    CloseAndDestroy(frame);
}

TEST_F(ScreenChoice, TheSettingsDialogOffersTheScreenAndEachMonitorAfterThePresets)
{
    Controle* frame = StartWindow(wxSize(640, 480));
    // 800x600 stands here twice on purpose of the comparison: the dialog lists the presets as they
    // are, without merging equal ones.
    const wxString presets[] = {"160x120", "320x240", "640x480", "800x600", "800x600",
                                "960x720", "1024x768", "1280x720", "1280x960"};
    wxArrayString expected(9, presets);
    expected.Add("1920x1080 (whole screen)");
    expected.Add("960x1080 (monitor 1)");
    expected.Add("960x540 (monitor 2)");

    wxTEST_DIALOG(RunCommand(frame, ID_SETTINGS), SettingsAnswer([&](SettingsDialog* dlg) {
                      EXPECT_EQ(SizeEntries(dlg), expected);
                      EXPECT_EQ(dlg->GetSizeChoice()->GetStringSelection(), "640x480");
                      dlg->GetSizeChoice()->SetStringSelection("960x540 (monitor 2)");
                      return PressOk(dlg);
                  }));
    EXPECT_EQ(Region(frame), kRight);
    EXPECT_EQ(PaneLinesWith(*frame, "Area chosen: 960x540 from (960, 0)."), 1) << PaneText(*frame);
    EXPECT_FALSE(frame->GetRect().Intersects(kRight));
    auto ini = ParseIni(ReadIni());
    EXPECT_EQ(ini["origineX"], "960");
    EXPECT_EQ(ini["largeurVideo"], "960");
    EXPECT_EQ(ini["hauteurVideo"], "540");
    // The presets in the file are the nine it had; the screen's entries are
    // offered, never stored among them.
    EXPECT_EQ(ini["taille8x"], "1280");
    // Counted from 0, the ninth preset is number 8, so an extra one would be stored as number 9.
    // Using count looks the key up without adding it.
    EXPECT_EQ(ini.count("taille9x"), 0u);

    // Shown selected the next time, with no "(current)" entry; the whole
    // screen then takes the origin back to the corner.
    wxTEST_DIALOG(RunCommand(frame, ID_SETTINGS), SettingsAnswer([&](SettingsDialog* dlg) {
                      EXPECT_EQ(SizeEntries(dlg), expected);
                      EXPECT_EQ(dlg->GetSizeChoice()->GetStringSelection(), "960x540 (monitor 2)");
                      dlg->GetSizeChoice()->SetStringSelection("1920x1080 (whole screen)");
                      return PressOk(dlg);
                  }));
    EXPECT_EQ(Region(frame), kScreen);
    // Read again, since the map still holds the file as it was after the first dialog.
    ini = ParseIni(ReadIni());
    EXPECT_EQ(ini["origineX"], "0");
    EXPECT_EQ(ini["origineY"], "0");
    EXPECT_EQ(ini["largeurVideo"], "1920");
    CloseAndDestroy(frame);
}

// A window's rectangle picked as the area at (1100, 600) (Shift+click), then
// 1280 x 720 chosen in the Settings dialog: the region used to reach past
// the screen's edge (two thirds of the video black) and to cover the
// program's own window.
TEST_F(ScreenChoice, ASizeChosenAfterAnAreaKeepsTheRegionOnTheScreenAndTheWindowOutOfIt)
{
    const wxRect terminal(1100, 600, 484, 316);
    new Block(terminal, *wxWHITE);
    ASSERT_TRUE(WaitFor([&] { return IsWhite(ScreenPixel(terminal.GetPosition())); }));
    Controle* frame = StartWindow(wxSize(320, 240));

    WhenChooserUp([&] {
        wxUIActionSimulator mouse;
        // This is (1300, 750), well inside the block, which reaches from (1100, 600) to (1584,
        // 916).
        mouse.MouseMove(terminal.GetPosition() + wxPoint(200, 150));
        mouse.KeyDown(WXK_SHIFT);
        mouse.MouseClick();
        // Released again so that Shift does not stay down for later input.
        mouse.KeyUp(WXK_SHIFT);
    });
    RunCommand(frame, ID_CHOOSE_AREA);
    ASSERT_EQ(Region(frame), terminal);

    wxTEST_DIALOG(RunCommand(frame, ID_SETTINGS), SettingsAnswer([](SettingsDialog* dlg) {
                      dlg->GetSizeChoice()->SetStringSelection("1280x720");
                      return PressOk(dlg);
                  }));
    const wxRect region = Region(frame);
    // Kept at (1100, 600), the region would end at x 2380 and y 1320. Each coordinate moves back
    // just far enough to fit: 1920 - 1280 = 640 and 1080 - 720 = 360.
    EXPECT_EQ(region, wxRect(640, 360, 1280, 720));
    EXPECT_TRUE(kScreen.Contains(region));
    EXPECT_FALSE(frame->GetRect().Intersects(region))
        << frame->GetRect().x << "," << frame->GetRect().y;
    auto ini = ParseIni(ReadIni());
    EXPECT_EQ(ini["origineX"], "640");
    EXPECT_EQ(ini["origineY"], "360");
    EXPECT_EQ(ini["largeurVideo"], "1280");
    EXPECT_EQ(ini["hauteurVideo"], "720");

    // A size that fits where the region is leaves its origin alone.
    wxTEST_DIALOG(RunCommand(frame, ID_SETTINGS), SettingsAnswer([](SettingsDialog* dlg) {
                      dlg->GetSizeChoice()->SetStringSelection("320x240");
                      return PressOk(dlg);
                  }));
    // From (640, 360) this size ends at (960, 600), within the screen, so nothing moves. The
    // origin does not go back to the (1100, 600) picked earlier either.
    EXPECT_EQ(Region(frame), wxRect(640, 360, 320, 240));
    EXPECT_FALSE(frame->GetRect().Intersects(Region(frame)));
    CloseAndDestroy(frame);
}

TEST_F(ScreenChoice, TheWholeScreenChoiceRecordsTheFullScreen)
{
    // A folder of its own, so that the search below finds nothing but this recording.
    const wxString folder = m_tempDir + "/videos";
    ASSERT_TRUE(wxMkdir(folder));
    Controle* frame = StartWindow(wxSize(320, 240), folder + "/");
    // A capital letter here, where the chooser's own test sends a small one: both choose the whole
    // screen.
    PressInChooser('S');
    RunCommand(frame, ID_CHOOSE_AREA);
    ASSERT_EQ(Region(frame), kScreen);

    // A colour in each corner of the screen, over everything else.
    const int side = 64;
    const struct
    {
        wxPoint at;      // the block's corner
        // 16 pixels from the screen's edges and 47 from the block's inner ones, so that colours
        // blurred at a border by the encoding do not reach it.
        wxPoint sample;  // a pixel well inside it
        wxColour colour;
    } corners[] = {
        {{0, 0}, {16, 16}, {255, 0, 0}},
        {{1920 - side, 0}, {1903, 16}, {0, 255, 0}},
        {{0, 1080 - side}, {16, 1063}, {0, 0, 255}},
        {{1920 - side, 1080 - side}, {1903, 1063}, {255, 255, 0}},
    };
    for (const auto& corner : corners)
        new Block(wxRect(corner.at, wxSize(side, side)), corner.colour);
    // Recording starts only once all four blocks are really visible.
    for (const auto& corner : corners)
        ASSERT_TRUE(WaitFor([&] { return Near(ScreenPixel(corner.sample), corner.colour); }));

    RunCommand(frame, ID_START);
    ASSERT_TRUE(WaitFor([&] { return IsStreaming(*frame); }, std::chrono::seconds(20)));
    PumpEvents(std::chrono::milliseconds(1500));
    RunCommand(frame, ID_STOP);
    // The file is read only after its encoder has ended, as an MP4 may be incomplete until then.
    ASSERT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));

    wxArrayString videos;
    wxDir::GetAllFiles(folder, &videos, "*.mp4", wxDIR_FILES);
    ASSERT_EQ(videos.size(), 1u);
    auto probe = ProbeVideo(videos[0]);
    EXPECT_EQ(probe["width"], "1920");
    EXPECT_EQ(probe["height"], "1080");

    // The last frame alone, decoded: the four corners hold their colours.
    const std::string frameBytes = RunCapture(
        "ffmpeg -v error -nostdin -sseof -0.5 -i " + ShellQuote(videos[0]) +
        " -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    // Reading starts half a second before the end and stops after one frame of three bytes per
    // pixel. The exact size also guarantees that the offsets below stay inside the string.
    ASSERT_EQ(frameBytes.size(), 1920u * 1080u * 3u);
    for (const auto& corner : corners)
    {
        // Rows follow each other without padding. The sample at (1903, 16) starts at byte (16 *
        // 1920 + 1903) * 3 = 97869.
        const size_t at = (static_cast<size_t>(corner.sample.y) * 1920 + corner.sample.x) * 3;
        // A plain char may be signed, and a full channel would then read as -1 instead of 255.
        const ScreenRgb got{static_cast<unsigned char>(frameBytes[at]),
                      static_cast<unsigned char>(frameBytes[at + 1]),
                      static_cast<unsigned char>(frameBytes[at + 2])};
        EXPECT_TRUE(Near(got, corner.colour))
            << corner.sample.x << "," << corner.sample.y << ": " << got.r << "," << got.g << ","
            << got.b;
    }
    CloseAndDestroy(frame);
}
