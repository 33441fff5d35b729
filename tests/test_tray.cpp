// The tray item of the real window, with the real encoder, against the tests'
// own tray host on a private session bus (tests/dbus/tray_host.py, its log in
// $TARVION_TEST_TRAY_LOG): registered, its status and icon telling idle,
// recording, paused and the replay buffer apart, its menu starting, pausing
// and stopping a recording, starting, saving and stopping the replay
// buffer, and bringing back the hidden window; and a desktop without a
// tray, or without a bus, where nothing fails.
#include "gui_support.h"
#include "media_probe.h"
#include "scoped_env.h"

#include "app/ids.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <gtk/gtk.h>

#include <sys/stat.h>

namespace
{
class Tray : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (wxGetEnv("TARVION_TEST_TRAY_LOG", &m_log))
            wxFFile(m_log, "w").Close();
        m_folder = m_tempDir + "/videos";
        wxMkdir(m_folder);
    }

    Controle* Start(const std::string& extraKeys = std::string())
    {
        return StartWindow(wxSize(160, 120), m_folder + "/", "/usr/bin/ffmpeg", extraKeys);
    }

    // The item as the host read it last.
    wxString LastItem() const
    {
        const wxString text = ReadGrowingFile(m_log);
        wxString last;
        for (const wxString& line : wxStringTokenize(text, "\n"))
        {
            if (line.Contains("\"call\": \"item\""))
                last = line;
        }
        return last;
    }

    // Waits until the host has read the item with all those parts, and
    // none of the `absent` ones.
    bool WaitForItem(const std::vector<wxString>& parts,
                     const std::vector<wxString>& absent = {}) const
    {
        return WaitFor(
            [&] {
                const wxString item = LastItem();
                for (const wxString& part : parts)
                {
                    if (!item.Contains(part))
                        return false;
                }
                for (const wxString& part : absent)
                {
                    if (item.Contains(part))
                        return false;
                }
                return !item.empty();
            },
            std::chrono::seconds(20));
    }

    // A click on the tray menu's entry, as the desktop sends it.
    static void Click(const wxString& label)
    {
        const wxString command = "gdbus call --session --dest org.kde.StatusNotifierWatcher "
                                 "--object-path /StatusNotifierWatcher --method "
                                 "tarvion.test.TrayHost.Click '" + label + "'";
        wxArrayString output, errors;
        EXPECT_EQ(wxExecute(command, output, errors, wxEXEC_SYNC | wxEXEC_NOEVENTS), 0)
            << command << ": " << wxJoin(errors, '\n');
    }

    size_t Videos() const
    {
        wxArrayString files;
        wxDir::GetAllFiles(m_folder, &files, "*.mp4", wxDIR_FILES);
        return files.size();
    }

    static wxString Entry(const char* label, bool enabled)
    {
        return wxString::Format("\"label\": \"%s\", \"enabled\": %s", label,
                                enabled ? "true" : "false");
    }

    // As the toolkit put it on the screen: a window hidden right after it
    // was first shown may say it is shown.
    static bool OnTheScreen(Controle& frame) { return gtk_widget_get_visible(frame.GetHandle()); }

    wxString m_log;
    wxString m_folder;
};
}

TEST_F(Tray, TheTrayTellsWhereTheRecordingStandsAndItsMenuDrivesIt)
{
    ASSERT_FALSE(m_log.empty()) << "run inside tests/dbus/with-tray-host.sh";
    Controle* frame = Start();
    ASSERT_TRUE(WaitForItem({"\"Status\": \"Active\"", "\"IconName\": \"tarvion\"",
                             Entry("Start recording", true), Entry("Stop recording", false),
                             Entry("Pause recording", false), Entry("Show window", true),
                             Entry("Exit", true)}))
        << LastItem();
    // The program's icon is found beside it before it is installed.
    EXPECT_TRUE(LastItem().Contains("\"IconThemePath\": \"/")) << LastItem();

    Click("Start recording");
    ASSERT_TRUE(WaitFor([&] { return IsStreaming(*frame); }, std::chrono::seconds(20)));
    ASSERT_TRUE(WaitForItem({"\"Status\": \"NeedsAttention\"", "\"IconName\": \"media-record\"",
                             Entry("Start recording", false), Entry("Stop recording", true),
                             Entry("Pause recording", true), "\"Recording "}))
        << LastItem();

    Click("Pause recording");
    ASSERT_TRUE(WaitFor([&] { return frame->GetRecorder().IsPaused(); }));
    ASSERT_TRUE(WaitForItem({"\"Status\": \"Active\"", "\"IconName\": \"media-playback-pause\"",
                             Entry("Resume recording", true), "\"Paused "}))
        << LastItem();
    Click("Resume recording");
    ASSERT_TRUE(WaitFor([&] { return !frame->GetRecorder().IsPaused(); }));
    ASSERT_TRUE(WaitForItem({"\"Status\": \"NeedsAttention\"", Entry("Pause recording", true)}))
        << LastItem();

    Click("Stop recording");
    ASSERT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));
    EXPECT_TRUE(WaitForItem({"\"Status\": \"Active\"", "\"IconName\": \"tarvion\"",
                             Entry("Start recording", true), Entry("Start replay buffer", true)}))
        << LastItem();
    EXPECT_EQ(Videos(), 1u);
    EXPECT_EQ(PaneLinesWith(*frame, "Error"), 0) << PaneText(*frame);
    CloseAndDestroy(frame);
}

// The replay buffer from the tray: started, told apart from a recording
// while armed (no recording's status or icon, what a save would hold in the
// tooltip), saved, and stopped; the recording's entries offer nothing
// meanwhile, one capture at a time. The window asked to leave while
// recording leaves for the buffer too, since the tray can bring it back,
// and is back once the buffer stops.
TEST_F(Tray, TheTrayStartsSavesAndStopsTheReplayBuffer)
{
    ASSERT_FALSE(m_log.empty()) << "run inside tests/dbus/with-tray-host.sh";
    const wxString runtime = m_tempDir + "/runtime";
    ASSERT_EQ(mkdir(runtime.fn_str(), 0700), 0);
    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.utf8_string());
    Controle* frame = Start("dureeRelecture=5\ncacherFenetre=1\n");
    frame->Show();
    ASSERT_TRUE(WaitForItem({Entry("Start replay buffer", true), Entry("Save replay", false)}))
        << LastItem();

    Click("Start replay buffer");
    ASSERT_TRUE(WaitFor([&] { return IsStreaming(*frame) && frame->GetRecorder().ReplayArmed(); },
                        std::chrono::seconds(20)));
    EXPECT_TRUE(WaitFor([&] { return !OnTheScreen(*frame); }));
    ASSERT_TRUE(WaitForItem({"\"Status\": \"Active\"", "\"IconName\": \"media-playlist-repeat\"",
                             Entry("Start recording", false), Entry("Stop recording", false),
                             Entry("Pause recording", true), Entry("Stop replay buffer", true),
                             Entry("Save replay", true), "\"Replay 0:0"},
                            {"NeedsAttention", "\"Recording "}))
        << LastItem();
    // Clicks on what is not offered now change nothing.
    Click("Start recording");
    Click("Stop recording");

    ASSERT_TRUE(WaitFor([&] { return frame->GetRecorder().ReplaySecondsHeld() >= 2; },
                        std::chrono::seconds(20)));
    Click("Save replay");
    ASSERT_TRUE(WaitFor(
        [&] { return Videos() == 1u && !frame->GetRecorder().SavingReplay(); },
        std::chrono::seconds(30)));
    EXPECT_TRUE(frame->GetRecorder().ReplayArmed());

    Click("Stop replay buffer");
    ASSERT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));
    EXPECT_FALSE(frame->GetRecorder().ReplayArmed());
    EXPECT_TRUE(WaitFor([&] { return OnTheScreen(*frame); }));
    EXPECT_TRUE(WaitForItem({"\"Status\": \"Active\"", "\"IconName\": \"tarvion\"",
                             Entry("Start recording", true), Entry("Start replay buffer", true),
                             Entry("Save replay", false)}))
        << LastItem();
    EXPECT_EQ(Videos(), 1u);
    EXPECT_EQ(PaneLinesWith(*frame, "Video written"), 1) << PaneText(*frame);
    EXPECT_EQ(PaneLinesWith(*frame, "Error"), 0) << PaneText(*frame);
    CloseAndDestroy(frame);
}

// While the window is hidden for a recording the tray brings it back, stops
// the recording and ends the program.
TEST_F(Tray, TheTrayShowsTheHiddenWindowAndEndsTheProgram)
{
    ASSERT_FALSE(m_log.empty()) << "run inside tests/dbus/with-tray-host.sh";
    Controle* frame = Start("cacherFenetre=1\n");
    frame->Show();
    ASSERT_TRUE(WaitForItem({Entry("Start recording", true)})) << LastItem();
    Click("Start recording");
    ASSERT_TRUE(WaitFor([&] { return IsStreaming(*frame); }, std::chrono::seconds(20)));
    EXPECT_FALSE(frame->IsShown());
    Click("Show window");
    EXPECT_TRUE(WaitFor([&] { return frame->IsShown(); }));
    EXPECT_TRUE(IsStreaming(*frame));

    // Exit stops the recording as closing the window does: the video is
    // written and the window goes.
    Click("Exit");
    EXPECT_TRUE(WaitFor([] { return wxTopLevelWindows.empty(); }, std::chrono::seconds(30)));
    EXPECT_TRUE(WaitFor([&] { return Videos() == 1u && Children().empty(); }, std::chrono::seconds(30)));
    CloseAndDestroy(nullptr);
}

// No tray on the desktop (no watcher, or no bus at all): the window and its
// recordings go on as before, and nothing is said of it.
TEST_F(Tray, WithoutATrayNothingFails)
{
    Controle* frame = Start();
    for (int round = 0; round < 2; ++round)
    {
        RunCommand(frame, ID_START);
        ASSERT_TRUE(WaitFor([&] { return IsStreaming(*frame); }, std::chrono::seconds(20)));
        PumpEvents(std::chrono::milliseconds(500));
        RunCommand(frame, ID_STOP);
        ASSERT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));
    }
    EXPECT_EQ(Videos(), 2u);
    EXPECT_TRUE(LastItem().empty()) << LastItem();
    EXPECT_EQ(PaneLinesWith(*frame, "Error"), 0) << PaneText(*frame);
    CloseAndDestroy(frame);
}

// Without a tray nothing outside the window stops the replay buffer or
// shows the window (Ctrl+Alt+R and the toggle channel start nothing while
// it runs): the window asked to leave while recording stays on the screen,
// and its menu stops the buffer.
TEST_F(Tray, WithoutATrayTheReplayBufferLeavesTheWindowOnTheScreen)
{
    const wxString runtime = m_tempDir + "/runtime";
    ASSERT_EQ(mkdir(runtime.fn_str(), 0700), 0);
    const ScopedEnv runtimeEnv("XDG_RUNTIME_DIR", runtime.utf8_string());
    Controle* frame = Start("dureeRelecture=5\ncacherFenetre=1\n");
    // Mapped first: the toolkit takes a map that comes after a hide for a
    // window shown again.
    frame->Show();
    ASSERT_TRUE(WaitFor([&] { return gtk_widget_get_mapped(frame->GetHandle()); }));
    RunCommand(frame, ID_REPLAY);
    ASSERT_TRUE(WaitFor([&] { return IsStreaming(*frame) && frame->GetRecorder().ReplayArmed(); },
                        std::chrono::seconds(20)));
    // A few of the recorder's changes, each of which looks again.
    PumpEvents(std::chrono::milliseconds(1500));
    EXPECT_TRUE(OnTheScreen(*frame));
    RunCommand(frame, ID_REPLAY);
    ASSERT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));
    EXPECT_TRUE(OnTheScreen(*frame));
    EXPECT_EQ(PaneLinesWith(*frame, "Error"), 0) << PaneText(*frame);
    CloseAndDestroy(frame);
}
