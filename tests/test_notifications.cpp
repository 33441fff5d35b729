// The desktop notification when a recording ends, with the real window and
// encoder, against the tests' own notification service on a private session
// bus (tests/dbus/notification_service.py, its log in
// $TARVION_TEST_NOTIFY_LOG): one notification per video with its file and
// length, a button that shows the video in its folder, failures, and a
// desktop without a service, where the pane alone tells.
#include "gui_support.h"
#include "media_probe.h"

#include "app/ids.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/regex.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

namespace
{
class Notifications : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // Each test reads only what it made the service do.
        if (wxGetEnv("TARVION_TEST_NOTIFY_LOG", &m_log))
            wxFFile(m_log, "w").Close();
        m_folder = m_tempDir + "/videos";
        wxMkdir(m_folder);
        wxGetEnv("PATH", &m_path);
    }

    void TearDown() override
    {
        wxSetEnv("PATH", m_path);
        GuiTest::TearDown();
    }

    Controle* Start(const wxString& encoder = "/usr/bin/ffmpeg")
    {
        return StartWindow(wxSize(160, 120), m_folder + "/", encoder);
    }

    // Start, about 1.5 s of recording, Stop, and the encoder gone.
    static void Record(Controle* frame)
    {
        RunCommand(frame, ID_START);
        ASSERT_TRUE(WaitFor([&] { return IsStreaming(*frame); }, std::chrono::seconds(20)));
        PumpEvents(std::chrono::milliseconds(1500));
        RunCommand(frame, ID_STOP);
        ASSERT_TRUE(
            WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));
    }

    wxString Video() const
    {
        wxArrayString files;
        wxDir::GetAllFiles(m_folder, &files, "*.mp4", wxDIR_FILES);
        return files.size() == 1 ? files[0] : wxString();
    }

    // The service's log lines of one call, as JSON text.
    wxArrayString Calls(const wxString& call) const
    {
        const wxString text = ReadGrowingFile(m_log);
        wxArrayString found;
        for (const wxString& line : wxStringTokenize(text, "\n"))
        {
            if (line.Contains("\"call\": \"" + call + "\""))
                found.push_back(line);
        }
        return found;
    }

    bool WaitForCalls(const wxString& call, size_t count) const
    {
        return WaitFor([&] { return Calls(call).size() >= count; }, std::chrono::seconds(30));
    }

    // Asks the service to do something as the desktop would.
    static void Control(const wxString& method, const wxString& arguments)
    {
        const wxString command = "gdbus call --session --dest org.freedesktop.Notifications "
                                 "--object-path /org/freedesktop/Notifications --method "
                                 "tarvion.test.Control." +
                                 method + " " + arguments;
        wxArrayString output, errors;
        EXPECT_EQ(wxExecute(command, output, errors, wxEXEC_SYNC | wxEXEC_NOEVENTS), 0)
            << command << ": " << wxJoin(errors, '\n');
    }

    // A stand-in for the desktop's xdg-open, first on PATH: it writes down
    // what it was asked to open.
    wxString FakeXdgOpen()
    {
        const wxString opened = m_tempDir + "/opened";
        WriteScript(m_tempDir + "/bin/xdg-open",
                    "printf '%s\\n' \"$*\" >>" + ShellQuote(opened) + "\n");
        wxSetEnv("PATH", m_tempDir + "/bin:" + m_path);
        return opened;
    }

    static wxString Json(const wxString& text)
    {
        wxString quoted = text;
        quoted.Replace("\\", "\\\\");
        quoted.Replace("\"", "\\\"");
        quoted.Replace("\n", "\\n");
        return "\"" + quoted + "\"";
    }

    wxString m_log;
    wxString m_folder;
    wxString m_path;
};
}

TEST_F(Notifications, AWrittenVideoIsToldOnceWithItsLengthAndAButtonToItsFolder)
{
    ASSERT_FALSE(m_log.empty()) << "run inside tests/dbus/with-notifications.sh";
    const wxString opened = FakeXdgOpen();
    Controle* frame = Start();
    Record(frame);
    const wxString video = Video();
    ASSERT_FALSE(video.empty());
    EXPECT_EQ(PaneLinesWith(*frame, ": Video written: " + video), 1) << PaneText(*frame);

    ASSERT_TRUE(WaitForCalls("Notify", 1));
    PumpEvents(std::chrono::milliseconds(300));
    const wxArrayString notified = Calls("Notify");
    ASSERT_EQ(notified.size(), 1u) << wxJoin(notified, '\n');
    const wxString& notice = notified[0];
    EXPECT_TRUE(notice.Contains("\"app\": \"Tarvion\", \"icon\": \"tarvion\"")) << notice;
    EXPECT_TRUE(notice.Contains("\"summary\": \"Video written\"")) << notice;
    EXPECT_TRUE(notice.Contains("\"actions\": [\"open\", \"Open folder\"]")) << notice;
    EXPECT_TRUE(notice.Contains("\"urgency\": 1")) << notice;
    EXPECT_TRUE(notice.Contains("\"desktop-entry\": \"tarvion\"")) << notice;

    // The file and its folder, and the length the recording's own figures
    // give, which the file agrees with.
    wxRegEx body("\"body\": \"(Video[0-9]+\\.mp4), ([0-9.]+) s long\\\\nin ([^\"]*)\"");
    ASSERT_TRUE(body.Matches(notice)) << notice;
    EXPECT_EQ(body.GetMatch(notice, 1), wxFileName(video).GetFullName());
    EXPECT_EQ(body.GetMatch(notice, 3), m_folder);
    double told = 0, probed = 0;
    ASSERT_TRUE(body.GetMatch(notice, 2).ToCDouble(&told));
    ASSERT_TRUE(wxString(ProbeVideo(video)["duration"]).ToCDouble(&probed)) << video;
    EXPECT_NEAR(told, probed, 0.2);
    EXPECT_GT(told, 1.0);

    wxRegEx idPattern("\"id\": ([0-9]+)");
    ASSERT_TRUE(idPattern.Matches(notice));
    const wxString id = idPattern.GetMatch(notice, 1);

    // No file manager on the bus: the folder opens with the desktop's
    // default application for it.
    Control("InvokeAction", id + " open");
    EXPECT_TRUE(WaitFor([&] { return !ReadGrowingFile(opened).empty(); }));
    EXPECT_EQ(ReadGrowingFile(opened), m_folder + "\n");

    // With one, it shows the video selected in its folder, and nothing else
    // opens.
    Control("OwnFileManager", "true");
    ASSERT_TRUE(WaitForCalls("FileManagerReady", 1));
    Control("InvokeAction", id + " open");
    ASSERT_TRUE(WaitForCalls("ShowItems", 1));
    EXPECT_EQ(Calls("ShowItems")[0],
              "{\"call\": \"ShowItems\", \"uris\": [" + Json("file://" + video) + "]}");
    // Another notification's button, or another key, is not this one's.
    Control("InvokeAction", id + "0 open");
    Control("InvokeAction", id + " other");
    PumpEvents(std::chrono::milliseconds(500));
    EXPECT_EQ(Calls("ShowItems").size(), 1u);
    EXPECT_EQ(ReadGrowingFile(opened), m_folder + "\n");
    Control("OwnFileManager", "false");

    EXPECT_EQ(Calls("Notify").size(), 1u);
    EXPECT_EQ(PaneLinesWith(*frame, "Error"), 0) << PaneText(*frame);
    CloseAndDestroy(frame);
}

TEST_F(Notifications, FailuresThatEndARecordingAreTold)
{
    ASSERT_FALSE(m_log.empty()) << "run inside tests/dbus/with-notifications.sh";
    const struct
    {
        const char* name;
        wxString encoder;
        const char* told;
        wxString pane;
    } cases[] = {
        {"an encoder that exits at once", WriteScript(m_tempDir + "/quits", "exit 3\n"),
         "Nothing was recorded. The encoder failed with exit status 3.",
         "Nothing was recorded. The encoder failed with exit status 3."},
        {"an encoder path that is not there", m_tempDir + "/nowhere/ffmpeg",
         "/nowhere/ffmpeg cannot be started: No such file or directory",
         "Error: The encoder " + m_tempDir +
             "/nowhere/ffmpeg cannot be started: No such file or directory"},
        {"an encoder that never connects", WriteScript(m_tempDir + "/sleeps", "exec sleep 60\n"),
         "The encoder did not connect to Tarvion within 10 seconds",
         "The encoder did not connect to Tarvion within 10 seconds"},
    };
    size_t count = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Controle* frame = Start(c.encoder);
        RunCommand(frame, ID_START);
        ++count;
        ASSERT_TRUE(WaitForCalls("Notify", count));
        EXPECT_TRUE(
            WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));
        const wxString notice = Calls("Notify").back();
        EXPECT_TRUE(notice.Contains("\"summary\": \"Recording failed\"")) << notice;
        EXPECT_TRUE(notice.Contains(c.told)) << notice;
        EXPECT_TRUE(notice.Contains("\"actions\": []")) << notice;
        EXPECT_TRUE(notice.Contains("\"urgency\": 2")) << notice;
        // The pane says it in its own line.
        EXPECT_EQ(PaneLinesWith(*frame, c.pane), 1) << PaneText(*frame);
        CloseAndDestroy(frame);
        EXPECT_EQ(Calls("Notify").size(), count);
    }
    // A recording stopped before its encoder connected was the user's wish.
    Controle* frame = Start(WriteScript(m_tempDir + "/waits", "exec sleep 60\n"));
    RunCommand(frame, ID_START);
    PumpEvents(std::chrono::milliseconds(300));
    RunCommand(frame, ID_STOP);
    EXPECT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }));
    PumpEvents(std::chrono::milliseconds(500));
    EXPECT_EQ(Calls("Notify").size(), count);
    CloseAndDestroy(frame);
}

// Run with no notification service on the bus, and with no bus at all.
TEST_F(Notifications, WithoutAServiceThePaneAloneTellsAndNothingWaits)
{
    Controle* frame = Start();
    for (int n = 1; n <= 2; ++n)
    {
        Record(frame);
        EXPECT_EQ(PaneLinesWith(*frame, ": Video written: "), n) << PaneText(*frame);
        EXPECT_TRUE(frame->GetRecorder().CanStart());
    }
    EXPECT_EQ(PaneLinesWith(*frame, "Error"), 0) << PaneText(*frame);
    CloseAndDestroy(frame);

    frame = Start(m_tempDir + "/nowhere/ffmpeg");
    RunCommand(frame, ID_START);
    EXPECT_EQ(PaneLinesWith(*frame, "No such file or directory"), 1) << PaneText(*frame);
    CloseAndDestroy(frame);
    if (!m_log.empty())
    {
        EXPECT_EQ(ReadGrowingFile(m_log), "");
    }
}
