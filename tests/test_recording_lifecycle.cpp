// A recording's life as the window shows it, with the real encoder: what the
// menu offers, what the status bar says once a menu closes, encoders that
// stall, flood their error output or start the real encoder as a child, and
// a port changed in the Settings dialog.
#include "gui_support.h"
#include "media_probe.h"
#include "test_client.h"

#include "app/ids.h"
#include "app/toggle_channel.h"
#include "app/toggle_folder.h"
#include "settings/settings_dialog.h"

#include <wx/choice.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <future>

#include <signal.h>
#include <sys/stat.h>

namespace
{
using Clock = std::chrono::steady_clock;

class Lifecycle : public GuiTest
{
protected:
    Controle* Start(const wxSize& size = wxSize(320, 240),
                    const wxString& encoder = "/usr/bin/ffmpeg")
    {
        m_folder = m_tempDir + "/videos/";
        wxMkdir(m_folder);
        return StartWindow(size, m_folder, encoder);
    }

    wxString Script(const wxString& name, const std::string& body)
    {
        return WriteScript(m_tempDir + "/" + name, body);
    }

    wxArrayString Videos() const
    {
        wxArrayString files;
        wxDir::GetAllFiles(m_folder, &files, "*.mp4", wxDIR_FILES);
        return files;
    }

    static bool Recording(Controle* frame)
    {
        return WaitFor([&] { return IsStreaming(*frame); }, std::chrono::seconds(20));
    }

    static bool EncodersDone(Controle* frame)
    {
        return WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30));
    }

    // Start, a second of recording, Stop: one video written.
    static void RecordASecond(Controle* frame)
    {
        RunCommand(frame, ID_START);
        ASSERT_TRUE(Recording(frame));
        PumpEvents(std::chrono::seconds(1));
        RunCommand(frame, ID_STOP);
        ASSERT_TRUE(EncodersDone(frame));
        EXPECT_EQ(PaneLinesWith(*frame, ": Video written: "), 1) << PaneText(*frame);
    }

    static wxString Field(Controle* frame, int n) { return frame->GetStatusBar()->GetStatusText(n); }

    // The encoder process: the only child of this test program.
    static int EncoderPid()
    {
        const auto children = Children();
        return children.size() == 1 ? children[0].pid : -1;
    }

    wxString m_folder;
};

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}
}

TEST_F(Lifecycle, TheMenuOffersWhatCanBeDoneAndItsKeysFollow)
{
    Controle* frame = Start();
    frame->Show();
    wxMenu* menu = VideoMenu(frame);
    EXPECT_TRUE(menu->IsEnabled(ID_START));
    EXPECT_FALSE(menu->IsEnabled(ID_STOP));

    TestClient client(m_port);
    ASSERT_TRUE(Recording(frame));
    EXPECT_FALSE(menu->IsEnabled(ID_START));
    EXPECT_TRUE(menu->IsEnabled(ID_STOP));

    // Ctrl+G while a stream is served does nothing at all.
    frame->Raise();
    frame->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    PumpEvents(std::chrono::milliseconds(200));
    wxUIActionSimulator sim;
    sim.Char('g', wxMOD_CONTROL);
    PumpEvents(std::chrono::milliseconds(300));
    EXPECT_EQ(PaneLinesWith(*frame, "already running"), 0) << PaneText(*frame);
    EXPECT_TRUE(Children().empty());

    // Ctrl+S stops it.
    sim.Char('s', wxMOD_CONTROL);
    EXPECT_TRUE(WaitFor([&] {
        client.Drain();
        return NoStream(*frame);
    }));
    EXPECT_TRUE(menu->IsEnabled(ID_START));
    EXPECT_FALSE(menu->IsEnabled(ID_STOP));
    CloseAndDestroy(frame);
}

TEST_F(Lifecycle, TheStatusShowsTheCurrentStateOnceAMenuCloses)
{
    Controle* frame = Start();
    frame->Show();
    auto client = std::make_unique<TestClient>(m_port);
    ASSERT_TRUE(Recording(frame));
    EXPECT_TRUE(Field(frame, 0).StartsWith("Recording 0:0"));

    // The menu opens while recording, the recording ends while it is open,
    // then the menu closes.
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, VideoMenu(frame));
    frame->ProcessWindowEvent(open);
    wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, ID_ABOUT);
    highlight.SetEventObject(frame);
    frame->ProcessWindowEvent(highlight);
    client.reset();
    ASSERT_TRUE(WaitFor([&] { return NoStream(*frame); }));
    EXPECT_EQ(Field(frame, 0), "Show about dialog");
    wxMenuEvent close(wxEVT_MENU_CLOSE, 0, VideoMenu(frame));
    frame->ProcessWindowEvent(close);
    PumpEvents(std::chrono::milliseconds(100));
    EXPECT_EQ(Field(frame, 0), "");
    EXPECT_EQ(Field(frame, 1), "1 Video created");
    CloseAndDestroy(frame);
}

TEST_F(Lifecycle, AnEncoderThatFloodsItsErrorOutputStillRecords)
{
    // 256 kB on its error output before it starts: more than a pipe holds,
    // so it records only if its output is read while nothing streams yet.
    const wxString encoder =
        Script("chatty ffmpeg", "head -c 262144 /dev/zero | tr '\\\\0' 'x' >&2\n"
                                "echo 'still starting' >&2\n"
                                "exec /usr/bin/ffmpeg \"$@\"");
    Controle* frame = Start(wxSize(160, 120), encoder);
    RecordASecond(frame);
    CloseAndDestroy(frame);
}

TEST_F(Lifecycle, AWrapperThatStartsTheEncoderAsAChildIsTheEncoder)
{
    // No exec: the wrapper stays, the real encoder is its child.
    const wxString encoder = Script("forking ffmpeg", "/usr/bin/ffmpeg \"$@\"\nexit $?");
    Controle* frame = Start(wxSize(320, 240), encoder);
    RunCommand(frame, ID_START);
    ASSERT_TRUE(Recording(frame));
    EXPECT_EQ(frame->GetRecorder().StreamedCapture()->size, wxSize(320, 240));

    // Its size is frozen: a new size waits for the next recording.
    wxTEST_DIALOG(RunCommand(frame, ID_SETTINGS), ExpectDialog<SettingsDialog>([](SettingsDialog* d) {
                      d->GetSizeChoice()->SetStringSelection("160x120");
                      return wxID_OK;
                  }));
    EXPECT_EQ(frame->GetRecorder().StreamedCapture()->size, wxSize(320, 240));
    PumpEvents(std::chrono::seconds(2));
    RunCommand(frame, ID_STOP);
    ASSERT_TRUE(EncodersDone(frame));

    EXPECT_EQ(PaneLinesWith(*frame, "Stopping the encoder"), 0) << PaneText(*frame);
    EXPECT_EQ(PaneLinesWith(*frame, ": Video written: "), 1) << PaneText(*frame);
    ASSERT_EQ(Videos().size(), 1u);
    auto probe = ProbeVideo(Videos()[0]);
    EXPECT_EQ(probe["width"], "320");
    EXPECT_EQ(probe["height"], "240");
    CloseAndDestroy(frame);
}

// An encoder that stops reading (here: stopped with SIGSTOP) must hold up
// nothing: the time goes on, the file is synced, Stop and Exit return at
// once, and the frames it could not take are counted in the result line.
TEST_F(Lifecycle, AStalledEncoderHoldsUpNothing)
{
    // A toggle channel of this test's own, for the toggle during the stop.
    const wxString runtime = m_tempDir + "/runtime";
    ASSERT_EQ(mkdir(runtime.utf8_str(), 0700), 0);
    wxString runtimeBefore;
    const bool hadRuntime = wxGetEnv("XDG_RUNTIME_DIR", &runtimeBefore);
    wxSetEnv("XDG_RUNTIME_DIR", runtime);
    struct RuntimeBack
    {
        bool had;
        wxString value;
        ~RuntimeBack() { had ? wxSetEnv("XDG_RUNTIME_DIR", value) : wxUnsetEnv("XDG_RUNTIME_DIR"); }
    } runtimeBack{hadRuntime, runtimeBefore};

    // Frames large enough that the connection's buffers fill within the
    // stalls (4 MB in I420; the part beyond the screen is black).
    Controle* frame = Start(wxSize(2048, 1280));
    RunCommand(frame, ID_START);
    ASSERT_TRUE(Recording(frame));
    const int encoder = EncoderPid();
    ASSERT_GT(encoder, 0);
    PumpEvents(std::chrono::seconds(1));

    kill(encoder, SIGSTOP);
    const long syncs = frame->GetRecorder().FileSyncs();
    const wxString before = Field(frame, 0);
    // Three seconds of a stalled encoder: one more than the frames the
    // stream may owe.
    PumpEvents(std::chrono::seconds(3));
    EXPECT_NE(Field(frame, 0), before);
    EXPECT_TRUE(Field(frame, 0).StartsWith("Recording 0:0")) << Field(frame, 0);
    EXPECT_GT(frame->GetRecorder().FileSyncs(), syncs);

    kill(encoder, SIGCONT);
    PumpEvents(std::chrono::seconds(2));

    // Stopped again, long enough to fill the connection's buffers, then
    // Stop: the window goes on while the last frames wait, and the stream is
    // closed once their time is up.
    kill(encoder, SIGSTOP);
    PumpEvents(std::chrono::milliseconds(1500));
    RunCommand(frame, ID_STOP);
    EXPECT_EQ(frame->GetRecorder().State(), RecorderState::Stopping);
    // A toggle meanwhile (a script's start right after its stop) is told
    // as too early, neither lost as a second stop nor a second encoder.
    auto toggle = std::async(std::launch::async, [] {
        return SendToggle(CurrentTogglePlace().SocketPath());
    });
    EXPECT_TRUE(WaitFor([&] {
        return PaneLinesWith(*frame, "The last recording is still being written") == 1;
    }));
    EXPECT_EQ(toggle.get(), ToggleOutcome::Toggled);
    EXPECT_EQ(EncodersRunning(*frame), 1);
    EXPECT_TRUE(WaitFor([&] { return NoStream(*frame); }));
    kill(encoder, SIGCONT);
    ASSERT_TRUE(EncodersDone(frame));
    EXPECT_EQ(Videos().size(), 1u);

    EXPECT_EQ(PaneLinesWith(*frame, "frames could not be sent in time: the video is"), 1)
        << PaneText(*frame);
    CloseAndDestroy(frame);
}

TEST_F(Lifecycle, StopSendsEveryFrameOwedAfterTheEncoderFellBehind)
{
    Controle* frame = Start(wxSize(320, 240));
    RunCommand(frame, ID_START);
    ASSERT_TRUE(Recording(frame));
    const auto since = Clock::now();
    const int encoder = EncoderPid();
    PumpEvents(std::chrono::seconds(1));

    // A second and a half behind, then Stop as soon as it reads again.
    kill(encoder, SIGSTOP);
    PumpEvents(std::chrono::milliseconds(1500));
    kill(encoder, SIGCONT);
    RunCommand(frame, ID_STOP);
    const double clock = Seconds(Clock::now() - since);
    ASSERT_TRUE(EncodersDone(frame));

    ASSERT_EQ(Videos().size(), 1u);
    const double duration = std::atof(ProbeVideo(Videos()[0])["duration"].c_str());
    EXPECT_NEAR(duration, clock, 0.25) << "video " << duration << " s, clock " << clock << " s";
    EXPECT_EQ(PaneLinesWith(*frame, "could not be sent"), 0) << PaneText(*frame);
    CloseAndDestroy(frame);
}

TEST_F(Lifecycle, ClosingDuringAStallHidesTheWindowAndEndsItOnceTheFramesAreSent)
{
    Controle* frame = Start(wxSize(320, 240));
    frame->Show();
    RunCommand(frame, ID_START);
    ASSERT_TRUE(Recording(frame));
    const int encoder = EncoderPid();
    PumpEvents(std::chrono::milliseconds(500));
    kill(encoder, SIGSTOP);
    PumpEvents(std::chrono::milliseconds(500));

    frame->Close(true);
    // Close returned: the window is hidden, not frozen, and goes once the
    // frames owed are sent or their time is up.
    EXPECT_FALSE(frame->IsShown());
    EXPECT_FALSE(wxTopLevelWindows.empty());
    EXPECT_TRUE(WaitFor([] { return wxTopLevelWindows.empty(); }));
    kill(encoder, SIGCONT);
    EXPECT_TRUE(WaitFor([] { return Children().empty(); }, std::chrono::seconds(30)));
    EXPECT_EQ(Videos().size(), 1u);
}

TEST_F(Lifecycle, APortChangedInTheSettingsIsTheOneTheNextRecordingUses)
{
    Controle* frame = Start(wxSize(160, 120));
    const int port = FreePort();
    wxTEST_DIALOG(RunCommand(frame, ID_SETTINGS), ExpectDialog<SettingsDialog>([&](SettingsDialog* d) {
                      d->GetPortField()->SetValue(wxString::Format("%d", port));
                      return wxID_OK;
                  }));
    EXPECT_EQ(frame->GetRecorder().ListeningPort(), port);
    EXPECT_EQ(PaneLinesWith(*frame, wxString::Format("Server listening at 127.0.0.1:%d", port)), 1)
        << PaneText(*frame);

    RecordASecond(frame);
    CloseAndDestroy(frame);
}
