// The frame server with a plain TCP client standing in for the encoder:
// what it streams, one connection at a time, and who may connect.
#include "frame_pixels.h"
#include "gui_support.h"
#include "loopback.h"
#include "pattern_window.h"
#include "test_client.h"

#include "app/ids.h"
#include "capture/screen_grabber.h"
#include "settings/settings_dialog.h"

#include <wx/choice.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <sys/wait.h>
#include <unistd.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace
{
class FrameServerTest : public GuiTest
{
protected:
    Controle* Start(const wxSize& size) { return StartWindow(size); }

    static wxString Status(Controle* frame) { return frame->GetStatusBar()->GetStatusText(1); }

    static bool Streaming(Controle* frame)
    {
        return IsStreaming(*frame);
    }

    static bool WaitForBytes(TestClient& client, size_t bytes)
    {
        return WaitFor([&] {
            client.Drain();
            return client.received.size() >= bytes || client.Closed();
        }) && client.received.size() >= bytes;
    }

    static bool WaitForEnd(TestClient& client)
    {
        return WaitFor([&] { return !client.Drain(); });
    }
};

// A pixel of the frame that starts at frameStart in the stream.
Yuv PixelAt(const std::vector<unsigned char>& stream, size_t frameStart, const wxSize& size, int x,
            int y)
{
    return YuvAt(stream.data() + frameStart, size, x, y);
}
}

TEST_F(FrameServerTest, StreamsWholeFramesOfTheTopLeftRegionUntilStop)
{
    const wxSize size(64, 48);
    auto* pattern = new PatternWindow(size, 1);
    ASSERT_TRUE(WaitFor([&] { return pattern->IsShownOnScreen(); }));
    PumpEvents(std::chrono::milliseconds(200));

    Controle* frame = Start(size);
    EXPECT_EQ(Status(frame), "0 Video created");

    TestClient client(m_port);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }));
    EXPECT_EQ(Status(frame), "1 Video created");

    // The event line comes first, without time stamp, then the log record.
    const wxString pane = PaneText(*frame);
    const int eventLine = pane.Find("\nOnServerEvent: wxSOCKET_CONNECTION\n");
    const int accepted = pane.Find(": New client connection from 127.0.0.1:");
    EXPECT_NE(eventLine, wxNOT_FOUND) << pane;
    EXPECT_GT(accepted, eventLine) << pane;

    const size_t frameBytes = FrameBytes(size);
    EXPECT_EQ(frameBytes, 64u * 48u * 3u / 2u);
    ASSERT_TRUE(WaitForBytes(client, 4 * frameBytes));

    // Every frame holds the region: red top-left pixel, green top-right
    // pixel, blue first pixel of the second row (each checked by its own
    // luma), grey elsewhere.
    const wxColour grey(128, 128, 128);
    for (size_t start = 0; start + frameBytes <= client.received.size(); start += frameBytes)
    {
        EXPECT_EQ(PixelAt(client.received, start, size, 0, 0).y, YuvOf(PatternWindow::TopLeft).y);
        EXPECT_EQ(PixelAt(client.received, start, size, 63, 0).y, YuvOf(PatternWindow::TopRight).y);
        EXPECT_EQ(PixelAt(client.received, start, size, 0, 1).y, YuvOf(PatternWindow::SecondRow).y);
        EXPECT_EQ(PixelAt(client.received, start, size, 1, 0).y, YuvOf(grey).y);
        EXPECT_EQ(PixelAt(client.received, start, size, 63, 47), YuvOf(grey));
    }

    // The picture changes, the frames follow.
    pattern->SetBackground(wxColour(10, 200, 30));
    EXPECT_TRUE(WaitFor([&] {
        client.Drain();
        const size_t frames = client.received.size() / frameBytes;
        return frames > 0 &&
               PixelAt(client.received, (frames - 1) * frameBytes, size, 30, 30) ==
                   YuvOf(wxColour(10, 200, 30));
    }));

    // Stop ends the stream; the client sees the end and nothing but whole
    // frames. A second Stop changes nothing.
    RunCommand(frame, ID_STOP);
    EXPECT_TRUE(NoStream(*frame));
    ASSERT_TRUE(WaitForEnd(client));
    EXPECT_EQ(client.received.size() % frameBytes, 0u);
    RunCommand(frame, ID_STOP);
    EXPECT_EQ(Status(frame), "1 Video created");

    CloseAndDestroy(frame);
}

TEST_F(FrameServerTest, OneConnectionAtATimeAndTheNextAfterItEnds)
{
    const wxSize size(32, 24);
    Controle* frame = Start(size);
    const size_t frameBytes = FrameBytes(size);

    auto first = std::make_unique<TestClient>(m_port);
    ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }));

    // A second client is closed at once; the first one goes on.
    TestClient second(m_port);
    EXPECT_TRUE(WaitForEnd(second));
    EXPECT_TRUE(second.received.empty());
    EXPECT_NE(PaneText(*frame).Find(": Error: couldn't accept a new connection\n"), wxNOT_FOUND)
        << PaneText(*frame);
    EXPECT_EQ(Status(frame), "1 Video created");
    const size_t sofar = first->received.size();
    EXPECT_TRUE(WaitForBytes(*first, sofar + 3 * frameBytes));

    // The client is done with its end: the connection-lost event ends the
    // recording and the client gets whole frames up to the end.
    first->ShutdownWrite();
    EXPECT_TRUE(WaitFor([&] { return NoStream(*frame); }));
    const wxString pane = PaneText(*frame);
    const int lost = pane.Find("\nOnSocketEvent: wxSOCKET_LOST\n");
    EXPECT_NE(lost, wxNOT_FOUND) << pane;
    EXPECT_GT(pane.Find(": Deleting socket.\n"), lost) << pane;
    EXPECT_EQ(Status(frame), "1 Video created");
    EXPECT_TRUE(WaitForEnd(*first));
    EXPECT_EQ(first->received.size() % frameBytes, 0u);

    // A client that vanishes abruptly ends its recording too, through the
    // failed write or the lost connection, whichever comes first.
    auto third = std::make_unique<TestClient>(m_port);
    ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }));
    EXPECT_EQ(Status(frame), "2 Video created");
    third.reset();
    EXPECT_TRUE(WaitFor([&] { return NoStream(*frame); }));

    TestClient fourth(m_port);
    ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }));
    EXPECT_EQ(Status(frame), "3 Video created");
    EXPECT_TRUE(WaitForBytes(fourth, frameBytes));

    // Bytes from the client are left unread; streaming goes on.
    fourth.Send("hello");
    EXPECT_TRUE(WaitFor([&] {
        fourth.Drain();
        return PaneText(*frame).Find("\nOnSocketEvent: wxSOCKET_INPUT\n") != wxNOT_FOUND;
    }));
    const size_t sofarFourth = fourth.received.size();
    EXPECT_TRUE(WaitForBytes(fourth, sofarFourth + 3 * frameBytes));
    EXPECT_TRUE(Streaming(frame));

    CloseAndDestroy(frame);
}

TEST_F(FrameServerTest, ASizeChangedDuringARecordingWaitsForTheNextOne)
{
    Controle* frame = Start(wxSize(32, 24));
    TestClient client(m_port);
    ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }));

    wxTEST_DIALOG(RunCommand(frame, ID_SETTINGS), ExpectDialog<SettingsDialog>([](SettingsDialog* dlg) {
                      // 32x24 is no preset: it comes first, as the current size.
                      EXPECT_EQ(dlg->GetSizeChoice()->GetString(0), "32x24 (current)");
                      dlg->GetSizeChoice()->SetStringSelection("160x120");
                      return dlg->Validate() ? wxID_OK : wxID_CANCEL;
                  }));
    EXPECT_EQ(frame->GetSettings().videoSize, wxSize(160, 120));
    EXPECT_EQ(frame->GetRecorder().StreamedCapture()->size, wxSize(32, 24));

    const size_t sofar = client.received.size();
    ASSERT_TRUE(WaitForBytes(client, sofar + 10 * FrameBytes(wxSize(32, 24))));
    RunCommand(frame, ID_STOP);
    ASSERT_TRUE(WaitForEnd(client));
    EXPECT_EQ(client.received.size() % FrameBytes(wxSize(32, 24)), 0u);

    TestClient next(m_port);
    ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }));
    EXPECT_EQ(frame->GetRecorder().StreamedCapture()->size, wxSize(160, 120));
    CloseAndDestroy(frame);
}

TEST_F(FrameServerTest, ARegionLargerThanTheScreenIsPaddedWithBlack)
{
    const wxSize screen = wxGetDisplaySize();
    const wxSize size(screen.x + 40, 20);
    auto* pattern = new PatternWindow(wxSize(64, 48), 1);
    ASSERT_TRUE(WaitFor([&] { return pattern->IsShownOnScreen(); }));
    PumpEvents(std::chrono::milliseconds(200));

    Controle* frame = Start(size);
    TestClient client(m_port);
    ASSERT_TRUE(WaitForBytes(client, 2 * FrameBytes(size)));
    EXPECT_EQ(PixelAt(client.received, 0, size, 0, 0).y, YuvOf(PatternWindow::TopLeft).y);
    for (int x = screen.x; x < size.x; ++x)
        EXPECT_EQ(PixelAt(client.received, 0, size, x, 5), YuvOf(*wxBLACK)) << x;
    RunCommand(frame, ID_STOP);
    ASSERT_TRUE(WaitForEnd(client));
    EXPECT_EQ(client.received.size() % FrameBytes(size), 0u);
    CloseAndDestroy(frame);
}

TEST_F(FrameServerTest, AnotherUsersProcessIsRefused)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";

    Controle* frame = Start(wxSize(32, 24));
    const int port = m_port;

    // It reports by its exit status whether it received any frame.
    OtherUserClient other(port);
    int status = -1;
    EXPECT_TRUE(WaitFor([&] { return other.Ended(&status); }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: frames reached the other user; 3/4: setup failed";
    EXPECT_NE(PaneText(*frame).Find("it belongs to another user."), wxNOT_FOUND) << PaneText(*frame);
    EXPECT_TRUE(NoStream(*frame));
    EXPECT_EQ(Status(frame), "0 Video created");

    // The user's own client is still served.
    TestClient mine(port);
    EXPECT_TRUE(WaitForBytes(mine, FrameBytes(wxSize(32, 24))));
    EXPECT_EQ(Status(frame), "1 Video created");
    CloseAndDestroy(frame);
}

TEST_F(FrameServerTest, StatusFieldZeroShowsTheRecordingTimeButLeavesMenuHelpAlone)
{
    Controle* frame = Start(wxSize(32, 24));
    wxStatusBar* status = frame->GetStatusBar();
    EXPECT_EQ(status->GetStatusText(0), "");

    TestClient client(m_port);
    ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }));
    EXPECT_EQ(status->GetStatusText(0), "Recording 0:00");
    EXPECT_TRUE(WaitFor([&] {
        client.Drain();
        return status->GetStatusText(0) == "Recording 0:01";
    }, std::chrono::seconds(3)));

    // A highlighted menu item's help stays while the menu is open.
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, VideoMenu(frame));
    frame->ProcessWindowEvent(open);
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, ID_ABOUT);
    highlight.SetEventObject(frame);
    frame->ProcessWindowEvent(highlight);
    const auto menuOpenUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    WaitFor([&] {
        client.Drain();
        return std::chrono::steady_clock::now() > menuOpenUntil;
    });
    EXPECT_EQ(status->GetStatusText(0), "Show about dialog");

    // Closed again, the time comes back.
    wxMenuEvent close(wxEVT_MENU_CLOSE, 0, VideoMenu(frame));
    frame->ProcessWindowEvent(close);
    EXPECT_TRUE(WaitFor([&] {
        client.Drain();
        return status->GetStatusText(0).StartsWith("Recording 0:0");
    }));

    RunCommand(frame, ID_STOP);
    EXPECT_EQ(status->GetStatusText(0), "");
    EXPECT_EQ(status->GetStatusText(1), "1 Video created");
    CloseAndDestroy(frame);
}
