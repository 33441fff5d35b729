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

// An encoder killed mid-recording leaves a file that plays up to about where
// it was killed, in every format that records as it goes: what is lost is
// what the encoder held and the part of the file it had not written out
// yet, a fragment of a second in an MP4, a quarter of a second's cluster in
// Matroska. A GIF's recording, which will never be a GIF, is kept as an
// MP4 in the folder, and a line says where.
TEST_F(Faults, AKilledEncoderLeavesAPlayableFileAndOneLine)
{
    const struct
    {
        const char* format;
        const char* kept;  // the file's extension
        double lost;       // seconds of the end it may lack
    } cases[] = {{"mp4", "mp4", 3.0}, {"mkv", "mkv", 2.5}, {"gif", "mp4", 3.0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        const wxString folder = Folder(c.format);
        Controle* frame = StartWindow(wxSize(320, 240), folder, "/usr/bin/ffmpeg",
                                      std::string("formatVideo=") + c.format + "\n");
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
        EXPECT_EQ(LinesWith(frame, "Error: The encoder was ended by signal 9"), 1)
            << PaneText(*frame);
        EXPECT_EQ(LinesWith(frame, "encoder"), 1) << PaneText(*frame);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "");

        // The file plays from the start up to within its loss of the kill;
        // nothing else is left in the folder, no GIF and no private folder.
        wxArrayString left;
        wxDir::GetAllFiles(folder, &left, "", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        ASSERT_EQ(left.size(), 1u) << left.size() << " files";
        const wxString video = left[0];
        EXPECT_EQ(wxFileName(video).GetExt(), c.kept);
        EXPECT_EQ(wxFileName(video).GetPath(wxPATH_GET_SEPARATOR), folder);
        if (std::string(c.format) == "gif")
        {
            EXPECT_EQ(LinesWith(frame, "Error: The recording is kept as " + video + "."), 1)
                << PaneText(*frame);
        }
        const size_t frameBytes = 320 * 240 * 3;
        const std::vector<unsigned char> frames = DecodeFrames(video);
        ASSERT_EQ(frames.size() % frameBytes, 0u);
        const double playable = static_cast<double>(frames.size() / frameBytes) / 20.0;
        EXPECT_GE(playable, killedAt - c.lost) << "killed after " << killedAt << " s";
        EXPECT_LE(playable, killedAt + 0.2);
        RecordProperty(std::string(c.format) + "_seconds_lost",
                       std::to_string(killedAt - playable));

        // The next recording works.
        RunCommand(frame, ID_START);
        ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }, std::chrono::seconds(20)));
        CloseAndDestroy(frame);
    }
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

// A GIF that cannot be made, in either of its two runs, leaves the
// recording as an MP4 in the folder, which plays as long as the recording
// ran; the pane says why and where it is, and nothing else is left behind.
TEST_F(Faults, AGifThatCannotBeMadeKeepsTheRecordingAsAnMp4)
{
    const struct
    {
        const char* name;
        const char* refused;  // the run that fails, by an argument only it has
    } cases[] = {{"the palette", "palettegen"}, {"the GIF", "paletteuse"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString folder = Folder(c.name);
        // The real encoder, but for the run that makes the GIF's part.
        const wxString encoder = Script(
            wxString("ffmpeg-without-") + c.refused,
            std::string("case \"$*\" in *") + c.refused +
                "*) echo 'no GIF from here' >&2; exit 3 ;; esac\nexec /usr/bin/ffmpeg \"$@\"");
        Controle* frame =
            StartWindow(wxSize(320, 240), folder, encoder, "formatVideo=gif\n");
        RunCommand(frame, ID_START);
        ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }, std::chrono::seconds(20)));
        const auto since = Clock::now();
        PumpEvents(std::chrono::seconds(2));
        RunCommand(frame, ID_STOP);
        const double recorded = std::chrono::duration<double>(Clock::now() - since).count();
        ASSERT_TRUE(EncodersDone(frame));
        ASSERT_TRUE(WaitFor([&] { return frame->GetRecorder().ConversionsRunning() == 0; },
                            std::chrono::seconds(60)));

        wxArrayString left;
        wxDir::GetAllFiles(folder, &left, "", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        ASSERT_EQ(left.size(), 1u) << PaneText(*frame);
        const wxString kept = left[0];
        EXPECT_TRUE(kept.EndsWith(".mp4")) << kept;
        EXPECT_EQ(LinesWith(frame, "Error: The GIF could not be made: The encoder failed with exit "
                                   "status 3: no GIF from here. The recording is kept as " +
                                       kept + "."),
                  1)
            << PaneText(*frame);
        EXPECT_EQ(LinesWith(frame, "Video written"), 0) << PaneText(*frame);
        auto probe = ProbeVideo(kept);
        EXPECT_EQ(probe["codec_name"], "h264");
        EXPECT_NEAR(std::atof(probe["duration"].c_str()), recorded, 0.3);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "");
        CloseAndDestroy(frame);
    }
}
