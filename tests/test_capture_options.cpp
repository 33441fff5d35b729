// What the user points the recording at, through the window: a region away
// from the screen's corner, the area chooser, the mouse pointer, and the
// shortcut that works from any window.
#include "frame_pixels.h"
#include "gui_support.h"

#include "capture/frame_bytes.h"
#include "pattern_window.h"
#include "test_client.h"
#include "x11_test_window.h"

#include "x11/window_id.h"

#include "app/ids.h"
#include "app/area_picker.h"

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <cstdlib>

namespace
{
// Drives the program's window through its menu commands and through simulated mouse and key input,
// then checks what came of it in the settings, the settings file, the text pane, the recorder's
// state and the pixels a client receives. The chooser runs its own event loop inside the menu
// command, so tests that use it queue their input with CallAfter before they give the command.
// Recording and encoding go on while events are pumped, so results are waited for with a time
// limit. Pixel tests need the pattern on the screen before a client connects, since they compare
// the frames with its known colours.
Yuv PixelAt(const std::vector<unsigned char>& frame, const wxSize& size, int x, int y)
{
    return YuvAt(frame.data(), size, x, y);
}

class CaptureOptions : public GuiTest
{
protected:
    // `extraKeys` holds whole lines for the settings file, each with its own newline, such as
    // "origineX=700\norigineY=500\n"; an empty string adds none.
    Controle* Start(const std::string& extraKeys, const wxSize& size)
    {
        return StartWindow(size, m_tempDir + "/", "/usr/bin/ffmpeg", extraKeys);
    }

    // The latest whole frame a client received.
    static std::vector<unsigned char> LatestFrame(TestClient& client, const wxSize& size,
                                                  size_t atLeast = 2)
    {
        // Frames follow one another with nothing between them, so a frame's place is its number
        // times `bytes`. This holds only while `received` keeps everything since the connection
        // began.
        const size_t bytes = FrameBytes(size);
        WaitFor([&] {
            client.Drain();
            return client.received.size() >= atLeast * bytes;
        });
        // The division drops a frame still arriving: with two and a half frames received, `frames`
        // is 2 and the copy starts at 1 * bytes. If the wait above times out, whatever whole
        // frames did come are still used, and with none the result is empty.
        const size_t frames = client.received.size() / bytes;
        if (frames == 0)
            return {};
        const auto begin = client.received.begin() + static_cast<long>((frames - 1) * bytes);
        return std::vector<unsigned char>(begin, begin + static_cast<long>(bytes));
    }
};
}

TEST_F(CaptureOptions, ARegionAwayFromTheCornerStreamsWhatIsPaintedThere)
{
    const wxSize size(64, 48);
    const wxPoint at(700, 500);
    auto* pattern = new PatternWindow(size, 1, at);
    // Being shown does not mean being painted yet, so events are pumped a little longer before
    // anything is recorded.
    ASSERT_TRUE(WaitFor([&] { return pattern->IsShownOnScreen(); }));
    PumpEvents(std::chrono::milliseconds(200));

    Controle* frame = Start("origineX=700\norigineY=500\n", size);
    EXPECT_EQ(frame->GetSettings().origin, at);
    // The window opens where it does not cover the region.
    EXPECT_FALSE(frame->GetRect().Intersects(wxRect(at, size)));

    TestClient client(m_port);
    const auto picture = LatestFrame(client, size);
    // Stops here on an empty picture, as the lines below index into its bytes.
    ASSERT_FALSE(picture.empty());
    EXPECT_EQ(PixelAt(picture, size, 0, 0).y, YuvOf(PatternWindow::TopLeft).y);
    // Column 63 is the last of 64, so together with column 0 it shows a region shifted sideways by
    // even one pixel; row 1 does the same for a shift downwards.
    EXPECT_EQ(PixelAt(picture, size, 63, 0).y, YuvOf(PatternWindow::TopRight).y);
    EXPECT_EQ(PixelAt(picture, size, 0, 1).y, YuvOf(PatternWindow::SecondRow).y);
    EXPECT_EQ(PixelAt(picture, size, 30, 30), YuvOf(wxColour(128, 128, 128)));
    CloseAndDestroy(frame);
}

TEST_F(CaptureOptions, ChooseAreaStoresTheDraggedRectangle)
{
    Controle* frame = Start("", wxSize(640, 480));
    // Queued before the command because RunCommand comes back only once the chooser has closed;
    // the chooser's own loop runs this. An ASSERT in here leaves only the lambda, not the test.
    wxTheApp->CallAfter([] {
        ASSERT_TRUE(WaitFor([] {
            wxWindow* picker = wxWindow::FindWindowByName(kAreaPickerName);
            return picker && picker->IsShownOnScreen();
        }));
        PumpEvents(std::chrono::milliseconds(50));
        wxUIActionSimulator mouse;
        mouse.MouseMove(100, 80);
        mouse.MouseDown();
        // A stop on the way, so that the rectangle has to follow the pointer to its last place:
        // 421 - 100 = 321 wide and 321 - 80 = 241 high.
        mouse.MouseMove(300, 200);
        mouse.MouseMove(421, 321);
        // Lets the chooser handle the moves before the button is released.
        PumpEvents(std::chrono::milliseconds(50));
        mouse.MouseUp();
    });
    RunCommand(frame, ID_CHOOSE_AREA);

    EXPECT_EQ(frame->GetSettings().origin, wxPoint(100, 80));
    EXPECT_EQ(frame->GetSettings().videoSize, wxSize(321, 241));
    auto ini = ParseIni(ReadIni());
    EXPECT_EQ(ini["origineX"], "100");
    EXPECT_EQ(ini["origineY"], "80");
    EXPECT_EQ(ini["largeurVideo"], "321");
    EXPECT_EQ(ini["hauteurVideo"], "241");
    EXPECT_EQ(PaneLinesWith(*frame, "Area chosen: 321x241 from (100, 80)."), 1) << PaneText(*frame);
    EXPECT_FALSE(frame->GetRect().Intersects(wxRect(100, 80, 321, 241)));

    // Escape changes nothing.
    wxTheApp->CallAfter([] {
        WaitFor([] {
            wxWindow* picker = wxWindow::FindWindowByName(kAreaPickerName);
            return picker && picker->IsShownOnScreen();
        });
        PumpEvents(std::chrono::milliseconds(50));
        wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    RunCommand(frame, ID_CHOOSE_AREA);
    EXPECT_EQ(frame->GetSettings().origin, wxPoint(100, 80));
    // The one line is that of the first choice; a cancelled chooser adds none.
    EXPECT_EQ(PaneLinesWith(*frame, "Area chosen"), 1);
    CloseAndDestroy(frame);
}

// A click on a window in the chooser records that window, wherever it goes,
// without touching the area in the settings file; once it has gone, its
// recording ends as Stop does, the next Start says so and records nothing,
// and the one after records the area again.
TEST_F(CaptureOptions, AClickedWindowIsRecordedUntilItGoesAndTheAreaIsKept)
{
    Controle* frame = Start("", wxSize(640, 480));
    // Held by a unique_ptr so that the test can make the window go in mid-recording with reset().
    auto window = std::make_unique<TestWindow>(900, 700, 200, 150, 0xff0000);
    const std::string before = ReadIni();
    wxTheApp->CallAfter([] {
        ASSERT_TRUE(WaitFor([] {
            wxWindow* picker = wxWindow::FindWindowByName(kAreaPickerName);
            return picker && picker->IsShownOnScreen();
        }));
        PumpEvents(std::chrono::milliseconds(50));
        wxUIActionSimulator mouse;
        // The middle of the window: 900 + 200 / 2 and 700 + 150 / 2. Press and release at one
        // point choose the window under it, where a drag would choose an area.
        mouse.MouseMove(1000, 775);
        mouse.MouseClick();
    });
    RunCommand(frame, ID_CHOOSE_AREA);
    const wxString id = WindowIdText(window->Id());
    EXPECT_EQ(PaneLinesWith(*frame, "Window chosen: " + id + ", 200x150."), 1) << PaneText(*frame);
    EXPECT_EQ(ReadIni(), before);
    EXPECT_EQ(frame->GetSettings().videoSize, wxSize(640, 480));

    RunCommand(frame, ID_START);
    ASSERT_TRUE(WaitFor([&] { return IsStreaming(frame); }, std::chrono::seconds(20)));
    const CaptureRequest* streamed = frame->GetRecorder().StreamedCapture();
    ASSERT_NE(streamed, nullptr);
    EXPECT_EQ(streamed->window, window->Id());
    EXPECT_EQ(streamed->size, wxSize(200, 150));
    // A move must not end the recording: it still has to reach 20 frames sent before the window is
    // taken away.
    window->Move(100, 100);
    ASSERT_TRUE(WaitFor([&] { return frame->GetRecorder().Stats().framesSent >= 20; }));
    window.reset();
    // No Stop is given here; the loss of the window alone has to end both the stream and the
    // encoder.
    ASSERT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0 && NoStream(*frame); },
                        std::chrono::seconds(30)));
    EXPECT_EQ(PaneLinesWith(*frame, "The window recorded is gone"), 1) << PaneText(*frame);
    EXPECT_EQ(PaneLinesWith(*frame, "Video written"), 1) << PaneText(*frame);

    // This Start uses up the choice of the lost window, which is why the same command below
    // records the area.
    RunCommand(frame, ID_START);
    EXPECT_EQ(PaneLinesWith(*frame, "The window chosen to record (" + id + ") is gone"), 1);
    EXPECT_EQ(EncodersRunning(*frame), 0u);

    RunCommand(frame, ID_START);
    ASSERT_TRUE(WaitFor([&] { return IsStreaming(frame); }, std::chrono::seconds(20)));
    ASSERT_NE(frame->GetRecorder().StreamedCapture(), nullptr);
    // A window of 0 means that the area is recorded, here at the 640x480 of the settings.
    EXPECT_EQ(frame->GetRecorder().StreamedCapture()->window, 0u);
    EXPECT_EQ(frame->GetRecorder().StreamedCapture()->size, wxSize(640, 480));
    RunCommand(frame, ID_STOP);
    ASSERT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));
    CloseAndDestroy(frame);
}

TEST_F(CaptureOptions, ThePointerIsDrawnOnlyWhenAsked)
{
    const wxSize size(96, 96);
    auto* pattern = new PatternWindow(size, 1);
    ASSERT_TRUE(WaitFor([&] { return pattern->IsShownOnScreen(); }));
    wxUIActionSimulator().MouseMove(40, 40);
    PumpEvents(std::chrono::milliseconds(200));

    Controle* frame = Start("", size);
    EXPECT_FALSE(VideoMenu(frame)->IsChecked(ID_SHOW_POINTER));
    // Connecting a client is enough to get frames, without a Start command. Each call stops its
    // stream and waits for it to end, so the next call gets a new one, made with the pointer
    // setting of that moment.
    const auto pointerPixels = [&] {
        TestClient client(m_port);
        const auto picture = LatestFrame(client, size);
        int changed = 0;
        // A square of 50 by 50 pixels around the pointer at (40, 40), all plain grey in the
        // pattern, so any other brightness is the pointer's.
        for (int y = 20; y < 70; ++y)
            for (int x = 20; x < 70; ++x)
                changed += !(PixelAt(picture, size, x, y).y == YuvOf(wxColour(128, 128, 128)).y);
        RunCommand(frame, ID_STOP);
        WaitFor([&] { return NoStream(*frame); });
        return changed;
    };
    EXPECT_EQ(pointerPixels(), 0);

    RunCommand(frame, ID_SHOW_POINTER);
    EXPECT_TRUE(VideoMenu(frame)->IsChecked(ID_SHOW_POINTER));
    EXPECT_EQ(ParseIni(ReadIni())["afficherCurseur"], "1");
    // Only a lower bound, as the pointer's shape and size depend on the desktop's theme.
    EXPECT_GT(pointerPixels(), 10);

    RunCommand(frame, ID_SHOW_POINTER);
    EXPECT_EQ(ParseIni(ReadIni())["afficherCurseur"], "0");
    EXPECT_EQ(pointerPixels(), 0);
    CloseAndDestroy(frame);
}

TEST_F(CaptureOptions, CtrlAltRStartsAndStopsFromAnotherWindow)
{
    Controle* frame = Start("", wxSize(160, 120));
    // Shows that the shortcut was obtained; without it the key presses below would do nothing.
    EXPECT_EQ(PaneLinesWith(*frame, "Ctrl+Alt+R cannot"), 0) << PaneText(*frame);

    // The focus is on another program's window.
    auto* other = new wxFrame(nullptr, wxID_ANY, "another program", wxPoint(800, 600), wxSize(200, 100));
    auto* field = new wxTextCtrl(other, wxID_ANY);
    other->Show();
    field->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return other->IsShownOnScreen(); }));

    // The key goes through the X server as a keyboard's would, not to the menu. The call blocks
    // until xdotool ends, so the program handles the key in the wait that follows.
    ASSERT_EQ(std::system("xdotool key ctrl+alt+r"), 0);
    ASSERT_TRUE(WaitFor([&] { return IsStreaming(*frame); }, std::chrono::seconds(20)));
    PumpEvents(std::chrono::seconds(1));
    ASSERT_EQ(std::system("xdotool key ctrl+alt+r"), 0);
    EXPECT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(PaneLinesWith(*frame, ": Video written: "), 1) << PaneText(*frame);
    // The shortcut must not also type into the window that has the focus.
    EXPECT_TRUE(field->GetValue().empty());
    CloseAndDestroy(frame);
}

TEST_F(CaptureOptions, CtrlAltRStartsNothingWhileTheAreaChooserDimsTheScreen)
{
    Controle* frame = Start("", wxSize(160, 120));
    ASSERT_EQ(PaneLinesWith(*frame, "Ctrl+Alt+R cannot"), 0) << PaneText(*frame);
    // Starts as the wrong answer, so the test fails if the lambda never gets as far as reading the
    // state.
    RecorderState duringChooser = RecorderState::Streaming;
    wxTheApp->CallAfter([&] {
        ASSERT_TRUE(WaitFor([] {
            wxWindow* picker = wxWindow::FindWindowByName(kAreaPickerName);
            return picker && picker->IsShownOnScreen();
        }));
        ASSERT_EQ(std::system("xdotool key ctrl+alt+r"), 0);
        // The key reaches the program through the event loop the chooser runs.
        PumpEvents(std::chrono::milliseconds(700));
        duringChooser = frame->GetRecorder().State();
        wxUIActionSimulator().Char(WXK_ESCAPE);
    });
    RunCommand(frame, ID_CHOOSE_AREA);
    EXPECT_EQ(duringChooser, RecorderState::Idle);
    // A key press put off until the chooser closed would start a recording now, so the state is
    // checked once more.
    PumpEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(frame->GetRecorder().State(), RecorderState::Idle);
    EXPECT_EQ(EncodersRunning(*frame), 0u);

    // Once it is closed, the key starts recordings again.
    ASSERT_EQ(std::system("xdotool key ctrl+alt+r"), 0);
    EXPECT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 1; }));
    RunCommand(frame, ID_STOP);
    EXPECT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));
    CloseAndDestroy(frame);
}

TEST_F(CaptureOptions, AShortcutHeldByAnotherProgramIsSaidOnce)
{
    // The first window holds it, as another program would.
    WriteCompleteIni(FreePort());
    // The order matters: the first window made takes the shortcut, and the second is refused it
    // and warns.
    Controle* holder = new Controle();
    Controle* frame = new Controle();
    EXPECT_EQ(PaneLinesWith(*holder, "Ctrl+Alt+R cannot"), 0) << PaneText(*holder);
    EXPECT_EQ(PaneLinesWith(*frame,
                            "Warning: Ctrl+Alt+R cannot start and stop recordings from other "
                            "windows: another program holds Ctrl+Alt+R. The menu and its keys "
                            "still work."),
              1)
        << PaneText(*frame);
    // The holder goes after the newer window, as CloseAndDestroy does it.
    CloseAndDestroy(frame);
}

TEST_F(CaptureOptions, RecordSoundIsAStoredChoice)
{
    Controle* frame = Start("", wxSize(160, 120));
    EXPECT_FALSE(VideoMenu(frame)->IsChecked(ID_RECORD_SOUND));
    // The key is absent until the user makes a choice, and an absent key leaves the item
    // unchecked. Once switched off again it is stored as "0", not removed.
    EXPECT_EQ(ParseIni(ReadIni()).count("enregistrerSon"), 0u);
    RunCommand(frame, ID_RECORD_SOUND);
    EXPECT_TRUE(VideoMenu(frame)->IsChecked(ID_RECORD_SOUND));
    EXPECT_TRUE(frame->GetSettings().recordSound);
    EXPECT_EQ(ParseIni(ReadIni())["enregistrerSon"], "1");
    CloseAndDestroy(frame);

    // The next start shows it checked.
    frame = new Controle();
    // Made directly and not through Start, so that it reads the settings file the first window
    // left.
    EXPECT_TRUE(VideoMenu(frame)->IsChecked(ID_RECORD_SOUND));
    RunCommand(frame, ID_RECORD_SOUND);
    EXPECT_EQ(ParseIni(ReadIni())["enregistrerSon"], "0");
    CloseAndDestroy(frame);
}
