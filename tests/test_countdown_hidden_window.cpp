// A whole-screen recording with the countdown and the window out of the
// picture, on a real virtual screen with the real encoder: the countdown
// shows on the screen, the first frame comes when it ends, neither the
// countdown nor the main window is in any frame, and the window is back
// after Stop. Stop during the countdown leaves no file and no encoder.
#include "gui_support.h"
#include "media_probe.h"
#include "pattern_window.h"

#include "app/countdown_window.h"
#include "app/ids.h"

#include <wx/dir.h>
#include <wx/display.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <iostream>

namespace
{
// What the screen shows under the program's windows, before and after a
// known moment.
const wxColour kEarly(0, 0, 200);
const wxColour kLate(0, 200, 0);

bool Near(const ScreenRgb& pixel, const wxColour& colour, int tolerance = 30)
{
    return std::abs(pixel.r - colour.Red()) <= tolerance &&
           std::abs(pixel.g - colour.Green()) <= tolerance &&
           std::abs(pixel.b - colour.Blue()) <= tolerance;
}

class CountdownHiddenWindow : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        m_screen = wxDisplay(0u).GetGeometry().GetSize();
        m_folder = m_tempDir + "/videos";
        wxMkdir(m_folder);
        // The desktop under the program's windows: one colour all over.
        m_backdrop = new PatternWindow(m_screen, 0);
        m_backdrop->SetBackground(kEarly);
        WaitFor([&] { return Near(ScreenPixel(wxPoint(5, 5)), kEarly); });
    }

    Controle* Start(int countdown)
    {
        Controle* frame = StartWindow(m_screen, m_folder + "/", "/usr/bin/ffmpeg",
                                      "imagesParSeconde=15\ncacherFenetre=1\ndecompte=" +
                                          std::to_string(countdown) + "\n");
        frame->Show();
        EXPECT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
        // Its pane painted: what is inside its rectangle is the window's.
        EXPECT_TRUE(WaitFor([&] { return !Near(ScreenPixel(Inside(*frame)), kEarly); }));
        return frame;
    }

    // A point well inside a window on the screen.
    static wxPoint Inside(wxWindow& window)
    {
        const wxRect rect = window.GetScreenRect();
        return wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2);
    }

    static wxWindow* CountdownWindow()
    {
        return wxWindow::FindWindowByName(kCountdownWindowName);
    }

    wxArrayString Videos() const
    {
        wxArrayString files;
        wxDir::GetAllFiles(m_folder, &files, wxEmptyString, wxDIR_FILES);
        return files;
    }

    wxSize m_screen;
    wxString m_folder;
    PatternWindow* m_backdrop = nullptr;
};
}

TEST_F(CountdownHiddenWindow, TheFirstFrameComesAfterTheCountdownWithNeitherWindowInIt)
{
    Controle* frame = Start(3);
    const wxRect windowRect = frame->GetScreenRect();
    const auto start = std::chrono::steady_clock::now();
    RunCommand(frame, ID_START);

    // The window has left the screen at once; the countdown is there, with
    // the menu and the status bar saying so.
    EXPECT_FALSE(frame->IsShown());
    EXPECT_TRUE(WaitFor([&] { return Near(ScreenPixel(Inside(*frame)), kEarly); }));
    ASSERT_EQ(frame->GetRecorder().State(), RecorderState::CountingDown);
    EXPECT_FALSE(VideoMenu(frame)->IsEnabled(ID_START));
    EXPECT_TRUE(VideoMenu(frame)->IsEnabled(ID_STOP));
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).StartsWith("Recording in "))
        << frame->GetStatusBar()->GetStatusText(0);
    wxWindow* countdown = CountdownWindow();
    ASSERT_NE(countdown, nullptr);
    const wxRect countdownRect = countdown->GetScreenRect();
    // Over the middle of the region, dark with light digits.
    EXPECT_TRUE(countdownRect.Contains(wxPoint(m_screen.x / 2, m_screen.y / 2)));
    EXPECT_TRUE(WaitFor([&] {
        const ScreenRgb corner = ScreenPixel(countdownRect.GetTopLeft() + wxPoint(3, 3));
        return corner.r < 60 && corner.g < 60 && corner.b < 60;
    }));
    EXPECT_EQ(EncodersRunning(*frame), 0u);

    // The desktop changes well before the countdown ends: a frame taken
    // before that moment would show the first colour.
    EXPECT_TRUE(WaitFor([&] { return std::chrono::steady_clock::now() - start >= std::chrono::seconds(2); }));
    m_backdrop->SetBackground(kLate);
    ASSERT_TRUE(WaitFor([&] { return IsStreaming(*frame); }, std::chrono::seconds(20)));
    EXPECT_EQ(CountdownWindow(), nullptr);
    EXPECT_FALSE(frame->IsShown());

    EXPECT_TRUE(WaitFor([&] { return frame->GetRecorder().ElapsedSeconds() >= 2; }));
    const auto stop = std::chrono::steady_clock::now();
    RunCommand(frame, ID_STOP);
    ASSERT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));

    // Back on the screen once the last frames are sent.
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(WaitFor([&] { return !Near(ScreenPixel(Inside(*frame)), kLate); }));

    const wxArrayString videos = Videos();
    ASSERT_EQ(videos.size(), 1u);
    const auto probe = ProbeVideo(videos[0]);
    EXPECT_EQ(probe.at("width"), std::to_string(m_screen.x));
    double length = 0;
    ASSERT_TRUE(wxString(probe.at("duration")).ToCDouble(&length));
    // The video holds what came after the countdown: its first frame was
    // taken about three seconds after Start (the encoder's own start-up on
    // top, which a loaded machine stretches).
    const double stoppedAt = std::chrono::duration<double>(stop - start).count();
    const double firstFrameAt = stoppedAt - length;
    std::cout << "first frame " << firstFrameAt << " s after Start (stopped at " << stoppedAt
              << " s, video " << length << " s)\n";
    EXPECT_GT(firstFrameAt, 2.8) << "stopped at " << stoppedAt << " s, video " << length << " s";
    EXPECT_LT(firstFrameAt, 6.0) << "stopped at " << stoppedAt << " s, video " << length << " s";

    // Every frame shows the desktop after its change, where the main window
    // and the countdown stood too.
    const std::vector<unsigned char> rgb = DecodeFrames(videos[0]);
    const size_t frameBytes = size_t(m_screen.x) * m_screen.y * 3;
    ASSERT_GE(rgb.size(), frameBytes);
    const auto pixelsOf = [&](const wxRect& rect) {
        std::vector<wxPoint> points;
        for (int y = rect.y + 2; y < rect.GetBottom(); y += 17)
            for (int x = rect.x + 2; x < rect.GetRight(); x += 17)
                points.emplace_back(x, y);
        return points;
    };
    std::vector<wxPoint> points = pixelsOf(windowRect.Intersect(wxRect(m_screen)));
    const std::vector<wxPoint> countdownPoints = pixelsOf(countdownRect);
    points.insert(points.end(), countdownPoints.begin(), countdownPoints.end());
    int wrong = 0;
    for (size_t at = 0; at + frameBytes <= rgb.size(); at += frameBytes)
    {
        for (const wxPoint& p : points)
        {
            const unsigned char* px = &rgb[at + (size_t(p.y) * m_screen.x + p.x) * 3];
            if (!Near(ScreenRgb{px[0], px[1], px[2]}, kLate, 40) && wrong++ < 5)
                ADD_FAILURE() << "frame " << at / frameBytes << " at " << p.x << "," << p.y
                              << ": " << int(px[0]) << " " << int(px[1]) << " " << int(px[2]);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(PaneLinesWith(*frame, "Error"), 0) << PaneText(*frame);
    CloseAndDestroy(frame);
}

TEST_F(CountdownHiddenWindow, StopDuringTheCountdownLeavesNoFileAndNoEncoder)
{
    Controle* frame = Start(2);
    RunCommand(frame, ID_START);
    ASSERT_EQ(frame->GetRecorder().State(), RecorderState::CountingDown);
    ASSERT_NE(CountdownWindow(), nullptr);
    EXPECT_FALSE(frame->IsShown());
    RunCommand(frame, ID_STOP);

    EXPECT_EQ(frame->GetRecorder().State(), RecorderState::Idle);
    EXPECT_TRUE(frame->IsShown());
    EXPECT_TRUE(WaitFor([&] { return CountdownWindow() == nullptr; }));
    EXPECT_TRUE(VideoMenu(frame)->IsEnabled(ID_START));
    EXPECT_FALSE(VideoMenu(frame)->IsEnabled(ID_STOP));
    EXPECT_EQ(PaneLinesWith(*frame, "The countdown was stopped: nothing is recorded."), 1)
        << PaneText(*frame);

    // Past the moment the countdown would have ended: nothing was launched.
    PumpEvents(std::chrono::milliseconds(2500));
    EXPECT_EQ(EncodersRunning(*frame), 0u);
    EXPECT_TRUE(Children().empty());
    EXPECT_TRUE(Videos().empty());
    EXPECT_EQ(PaneLinesWith(*frame, "Error"), 0) << PaneText(*frame);
    CloseAndDestroy(frame);
}
