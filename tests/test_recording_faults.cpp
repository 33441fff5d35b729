// What happens when a recording goes wrong, with the real encoder: the file
// survives what can be survived, and the pane always says what happened.
#include "gui_support.h"
#include "media_probe.h"

#include "app/ids.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/menu.h>
#include <wx/filename.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <signal.h>
#include <sys/stat.h>

namespace
{
using Clock = std::chrono::steady_clock;

class Faults : public GuiTest
{
protected:
    Controle* Start(const wxString& folder, const wxString& encoder = "/usr/bin/ffmpeg")
    {
        return StartWindow(wxSize(320, 240), folder, encoder);
    }

    wxString Folder(const wxString& name)
    {
        const wxString folder = m_tempDir + "/" + name;
        wxMkdir(folder);
        return folder + "/";
    }

    wxString Script(const wxString& name, const std::string& body, int mode = 0755)
    {
        return WriteScript(m_tempDir + "/" + name, body, "/bin/sh", mode);
    }

    static bool Streaming(Controle* frame)
    {
        return IsStreaming(*frame);
    }

    static bool EncodersDone(Controle* frame)
    {
        return WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30));
    }

    static wxArrayString Videos(const wxString& folder)
    {
        wxArrayString files;
        if (wxDirExists(folder))
            wxDir::GetAllFiles(folder, &files, "*.mp4", wxDIR_FILES);
        return files;
    }

    // Lines of the pane that hold the given text.
    static int LinesWith(Controle* frame, const wxString& text)
    {
        int count = 0;
        for (const wxString& line : wxSplit(PaneText(*frame), '\n', '\0'))
            count += line.Find(text) != wxNOT_FOUND;
        return count;
    }
};
}

TEST_F(Faults, AKilledEncoderLeavesAPlayableFileAndOneLine)
{
    const wxString folder = Folder("videos");
    Controle* frame = Start(folder);
    RunCommand(frame, ID_START);
    ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }, std::chrono::seconds(20)));
    const auto since = Clock::now();
    PumpEvents(std::chrono::seconds(6));

    std::vector<int> encoders;
    for (const ChildProcess& child : Children())
        encoders.push_back(child.pid);
    ASSERT_EQ(encoders.size(), 1u);
    kill(encoders[0], SIGKILL);
    const double killedAt = std::chrono::duration<double>(Clock::now() - since).count();

    ASSERT_TRUE(EncodersDone(frame));
    EXPECT_TRUE(WaitFor([&] { return NoStream(*frame); }));
    EXPECT_EQ(LinesWith(frame, "Error: The encoder was ended by signal 9"), 1) << PaneText(*frame);
    EXPECT_EQ(LinesWith(frame, "encoder"), 1) << PaneText(*frame);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "");

    // The file plays from the start up to within three seconds of the kill.
    const wxArrayString videos = Videos(folder);
    ASSERT_EQ(videos.size(), 1u);
    const size_t frameBytes = 320 * 240 * 3;
    const std::vector<unsigned char> frames = DecodeFrames(videos[0]);
    ASSERT_EQ(frames.size() % frameBytes, 0u);
    const double playable = static_cast<double>(frames.size() / frameBytes) / 20.0;
    EXPECT_GE(playable, killedAt - 3.0) << "killed after " << killedAt << " s";
    EXPECT_LE(playable, killedAt + 0.2);

    // The next recording works.
    RunCommand(frame, ID_START);
    ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }, std::chrono::seconds(20)));
    CloseAndDestroy(frame);
}

TEST_F(Faults, AnEncoderStoppedMidRecordingIsEndedAfterItsBound)
{
    const wxString folder = Folder("videos");
    Controle* frame = Start(folder);
    RunCommand(frame, ID_START);
    ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }, std::chrono::seconds(20)));
    PumpEvents(std::chrono::seconds(2));

    std::vector<int> encoders;
    for (const ChildProcess& child : Children())
        encoders.push_back(child.pid);
    ASSERT_EQ(encoders.size(), 1u);
    // A stopped process reads nothing and never ends by itself: only
    // SIGKILL reaches it.
    ASSERT_EQ(kill(encoders[0], SIGSTOP), 0);
    RunCommand(frame, ID_STOP);

    // The window stays usable while the encoder is given its time.
    ASSERT_TRUE(WaitFor([&] { return NoStream(*frame); }, std::chrono::seconds(30)));
    EXPECT_TRUE(VideoMenu(frame)->IsEnabled(ID_START));

    // Ten seconds and a tenth of the recording, then it is ended.
    const bool ended = EncodersDone(frame);
    if (!ended)
        kill(encoders[0], SIGKILL);
    ASSERT_TRUE(ended) << PaneText(*frame);
    // What it wrote before it was stopped stays.
    ASSERT_EQ(Videos(folder).size(), 1u);
    EXPECT_EQ(LinesWith(frame, "Error: The encoder did not complete " + Videos(folder)[0] +
                                   " within 11 seconds of Stop: it was ended"),
              1)
        << PaneText(*frame);
    EXPECT_EQ(LinesWith(frame, "encoder"), 1) << PaneText(*frame);
    EXPECT_TRUE(WaitFor([&] {
        for (const ChildProcess& child : Children())
            if (child.pid == encoders[0])
                return false;
        return true;
    }));

    // The next recording works.
    RunCommand(frame, ID_START);
    ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }, std::chrono::seconds(20)));
    CloseAndDestroy(frame);
}

TEST_F(Faults, UnusableDestinationFolders)
{
    // A missing folder is caught before the encoder starts.
    const wxString missing = m_tempDir + "/not yet/";
    Controle* frame = Start(missing);
    RunCommand(frame, ID_START);
    EXPECT_EQ(LinesWith(frame, "Error: The destination folder \"" + missing + "\" does not exist."), 1)
        << PaneText(*frame);
    EXPECT_EQ(EncodersRunning(*frame), 0u);

    // Once the folder exists, the next Start records.
    ASSERT_TRUE(wxMkdir(missing));
    RunCommand(frame, ID_START);
    ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }, std::chrono::seconds(20)));
    PumpEvents(std::chrono::seconds(1));
    RunCommand(frame, ID_STOP);
    ASSERT_TRUE(EncodersDone(frame));
    ASSERT_EQ(Videos(missing).size(), 1u);
    EXPECT_EQ(ProbeVideo(Videos(missing)[0])["codec_name"], "h264");
    EXPECT_EQ(LinesWith(frame, ": Video written: " + Videos(missing)[0] + " ("), 1) << PaneText(*frame);
    CloseAndDestroy(frame);

    // A folder where no file can be made, even for root: the encoder's own
    // complaint reaches the pane.
    frame = Start("/proc/");
    RunCommand(frame, ID_START);
    ASSERT_TRUE(EncodersDone(frame));
    EXPECT_EQ(LinesWith(frame, "Error: The encoder failed with exit status"), 1) << PaneText(*frame);
    EXPECT_EQ(LinesWith(frame, "/proc/Video"), 1) << PaneText(*frame);
    EXPECT_TRUE(WaitFor([&] { return NoStream(*frame); }));
    CloseAndDestroy(frame);
}

TEST_F(Faults, EncodersThatCannotRun)
{
    const struct
    {
        const char* name;
        wxString encoder;
        const char* expected;
    } cases[] = {
        {"missing", m_tempDir + "/no/ffmpeg", "No such file or directory"},
        {"not executable", Script("ffmpeg.txt", "exit 0", 0644), "Permission denied"},
        {"empty path", "", "No such file or directory"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString folder = Folder(c.name);
        Controle* frame = Start(folder, c.encoder);
        RunCommand(frame, ID_START);
        const wxString pane = PaneText(*frame);
        // One sentence naming the encoder and why, not the toolkit's line
        // with the whole command.
        EXPECT_EQ(LinesWith(frame, "Error: The encoder " + c.encoder + " cannot be started: " +
                                       c.expected),
                  1)
            << pane;
        EXPECT_EQ(LinesWith(frame, "Execution of command"), 0) << pane;
        EXPECT_EQ(LinesWith(frame, "-pixel_format"), 0) << pane;
        EXPECT_EQ(EncodersRunning(*frame), 0u);
        PumpEvents(std::chrono::milliseconds(300));
        EXPECT_TRUE(NoStream(*frame));
        EXPECT_TRUE(Videos(folder).empty());
        CloseAndDestroy(frame);
    }
}

TEST_F(Faults, AnEncoderRefusingItsArgumentsIsReported)
{
    const wxString folder = Folder("videos");
    const wxString encoder = Script("picky ffmpeg", "exec /usr/bin/ffmpeg -no_such_option 1 \"$@\"");
    Controle* frame = Start(folder, encoder);
    RunCommand(frame, ID_START);
    ASSERT_TRUE(EncodersDone(frame));
    EXPECT_EQ(LinesWith(frame, "Error: Nothing was recorded. The encoder failed with exit status 1: "), 1) << PaneText(*frame);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "0 Video created");
    EXPECT_TRUE(Videos(folder).empty());
    CloseAndDestroy(frame);
}
