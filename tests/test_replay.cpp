// The replay buffer from end to end, on a virtual screen with a private
// sound server: armed through the menu, a picture whose colour tells the
// second of the recording, saves through the menu command read back with
// ffprobe and ffmpeg (their length, their first and last frames, the sound
// beside the picture and in step with it), the pieces kept on disk, and the
// buffer's folder gone once it stops, whatever stopped it.
#include "gui_support.h"
#include "media_probe.h"
#include "pattern_window.h"
#include "scoped_env.h"
#include "sound_support.h"

#include "app/ids.h"
#include "recording/replay_folder.h"

#include <wx/dir.h>
#include <wx/menu.h>
#include <wx/statusbr.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <signal.h>
#include <sys/stat.h>

namespace
{
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const wxSize kRegion(160, 120);

// Dark enough that a white flash stands out; each second's colour differs
// from the next.
const wxColour kPalette[] = {{150, 0, 0},   {0, 150, 0},   {0, 0, 150},
                             {150, 150, 0}, {150, 0, 150}, {0, 150, 150}};
constexpr int kColours = static_cast<int>(std::size(kPalette));

const wxColour& SecondColour(long second)
{
    return kPalette[second % kColours];
}

// The palette's entry nearest to a pixel.
int NearestColour(const unsigned char* rgb)
{
    int best = 0;
    long bestDistance = -1;
    for (int n = 0; n < kColours; ++n)
    {
        const long d = std::lround(std::pow(rgb[0] - kPalette[n].Red(), 2) +
                                   std::pow(rgb[1] - kPalette[n].Green(), 2) +
                                   std::pow(rgb[2] - kPalette[n].Blue(), 2));
        if (bestDistance < 0 || d < bestDistance)
        {
            best = n;
            bestDistance = d;
        }
    }
    return best;
}

// How long a stream of the file lasts, from its packets ("v" or "a"): a
// Matroska file gives its streams no length of their own.
double StreamSeconds(const wxString& path, const char* stream)
{
    const std::string text = RunCapture(std::string("ffprobe -v error -select_streams ") +
                                        stream +
                                        " -show_entries packet=pts_time,duration_time"
                                        " -of csv=p=0 " +
                                        ShellQuote(path));
    std::istringstream lines(text);
    double first = -1, last = -1;
    for (std::string line; std::getline(lines, line);)
    {
        const size_t comma = line.find(',');
        if (comma == std::string::npos || line.compare(0, 3, "N/A") == 0)
            continue;
        const double at = std::atof(line.c_str());
        const double end = at + std::atof(line.c_str() + comma + 1);
        first = first < 0 ? at : std::min(first, at);
        last = std::max(last, end);
    }
    return first < 0 ? 0 : last - first;
}

// Whether the file's first picture is a key frame: it plays from its start.
bool StartsOnAKeyFrame(const wxString& path)
{
    return RunCapture("ffprobe -v error -select_streams v -show_entries packet=flags "
                      "-read_intervals %+#1 -of csv=p=0 " +
                      ShellQuote(path))
               .rfind("K", 0) == 0;
}

// What a player's decoder says of the whole file: nothing when it plays.
std::string DecodeErrors(const wxString& path)
{
    return RunCapture("ffmpeg -v error -nostdin -i " + ShellQuote(path) + " -f null - 2>&1");
}

class ReplayBufferTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (!HaveTestSoundServer())
            GTEST_SKIP() << "run under scripts/with-pulse.sh";
        m_runtime = m_tempDir + "/runtime";
        ASSERT_EQ(mkdir(m_runtime.fn_str(), 0700), 0);
        m_runtimeEnv = std::make_unique<ScopedEnv>("XDG_RUNTIME_DIR", m_runtime.utf8_string());
        m_folder = m_tempDir + "/videos";
        ASSERT_TRUE(wxMkdir(m_folder));
    }
    void TearDown() override
    {
        m_runtimeEnv.reset();
        GuiTest::TearDown();
    }

    Controle* Start(int seconds, const std::string& source, const std::string& extraKeys = "")
    {
        m_picture = new PatternWindow(kRegion, 2);
        m_picture->SetBackground(SecondColour(0));
        EXPECT_TRUE(WaitFor([&] { return m_picture->IsShownOnScreen(); }));
        Controle* frame = StartWindow(kRegion, m_folder + "/", "/usr/bin/ffmpeg",
                                      "dureeRelecture=" + std::to_string(seconds) +
                                          "\nenregistrerSon=1\nsourceSon=" + source + "\n" +
                                          extraKeys);
        RunCommand(frame, ID_REPLAY);
        EXPECT_TRUE(WaitFor([&] { return IsStreaming(*frame); }, 20s));
        // Frame 0's moment, from how long until the stream has recorded a
        // minute.
        m_start = Clock::now() + frame->GetRecorder().TimeUntilRecorded(60s) - 60s;
        return frame;
    }

    // Seconds recorded so far (no pause yet).
    double Recorded() const { return std::chrono::duration<double>(Clock::now() - m_start).count(); }

    // Shows each second's colour from half a second before it to half a
    // second after, so that the frame of a whole second has its colour
    // whatever the screen's delay, until `until` seconds are recorded.
    void ShowSecondsUntil(double until, const std::function<void(double)>& also = {})
    {
        while (Recorded() < until)
        {
            const double now = Recorded();
            m_picture->SetBackground(SecondColour(std::lround(now)));
            if (also)
                also(now);
            PumpEvents(20ms);
        }
    }

    wxArrayString Videos(const wxString& pattern = "*.mp4") const
    {
        wxArrayString files;
        wxDir::GetAllFiles(m_folder, &files, pattern, wxDIR_FILES);
        files.Sort();
        return files;
    }

    wxString Buffer(Controle* frame) const
    {
        const ReplayBuffer* buffer = frame->GetRecorder().ArmedReplay();
        return buffer ? buffer->Folder() : wxString();
    }

    // The colour index of a decoded frame's middle.
    static int FrameColour(const std::vector<unsigned char>& frames, size_t frame)
    {
        const size_t size = static_cast<size_t>(kRegion.x) * kRegion.y * 3;
        const size_t middle = (static_cast<size_t>(kRegion.y / 2) * kRegion.x + kRegion.x / 2) * 3;
        return NearestColour(&frames[frame * size + middle]);
    }

    wxString m_runtime;
    std::unique_ptr<ScopedEnv> m_runtimeEnv;
    wxString m_folder;
    PatternWindow* m_picture = nullptr;
    Clock::time_point m_start;
};
}

// Two saves 15 s apart from a buffer of 10 s: each 10 s long within a
// second, from the key frame of the second expected to the second of its
// moment, the sound as long as the picture and the beep with its flash;
// the pieces on disk bounded after a minute, the folder private, and gone
// once the buffer stops.
TEST_F(ReplayBufferTest, EachSaveHoldsTheLastSecondsAndTheBufferGoesOn)
{
    PipeSource source("replaybeep");
    ASSERT_TRUE(source.Ok());
    Controle* frame = Start(10, source.Name());
    const wxString folder = Buffer(frame);
    ASSERT_FALSE(folder.empty());
    EXPECT_TRUE(folder.StartsWith(m_runtime + "/" + kReplayFolderPrefix)) << folder;
    struct stat info{};
    ASSERT_EQ(stat(folder.fn_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // One capture at a time; the entry says what it does now.
    wxMenu* menu = VideoMenu(frame);
    EXPECT_FALSE(menu->IsEnabled(ID_START));
    EXPECT_FALSE(menu->IsEnabled(ID_STOP));
    EXPECT_TRUE(menu->IsEnabled(ID_SAVE_REPLAY));
    EXPECT_EQ(menu->GetLabelText(ID_REPLAY), "Stop replay buffer");

    // A white flash with a beep at 20.1 s, inside the first save.
    bool flashed = false;
    ShowSecondsUntil(25.3, [&](double now) {
        if (now >= 20.1 && now < 20.4)
        {
            m_picture->SetBackground(*wxWHITE);
            if (!flashed)
                source.Beep(300ms);
            flashed = true;
        }
    });
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).StartsWith("Replay 0:10"))
        << frame->GetStatusBar()->GetStatusText(0);
    RunCommand(frame, ID_SAVE_REPLAY);
    ShowSecondsUntil(40.3);
    RunCommand(frame, ID_SAVE_REPLAY);
    ShowSecondsUntil(61);
    const size_t pieces = frame->GetRecorder().ArmedReplay()->PiecesOnDisk();
    EXPECT_GE(pieces, 10u);
    EXPECT_LE(pieces, 15u);
    ASSERT_TRUE(WaitFor([&] { return !frame->GetRecorder().SavingReplay(); }, 20s));
    EXPECT_EQ(PaneLinesWith(*frame, "Video written"), 2) << PaneText(*frame);

    RunCommand(frame, ID_REPLAY);
    EXPECT_TRUE(WaitFor([&] { return !wxDirExists(folder); }, 20s)) << "left: " << folder;
    EXPECT_EQ(VideoMenu(frame)->GetLabelText(ID_REPLAY), "Start replay buffer");
    EXPECT_TRUE(VideoMenu(frame)->IsEnabled(ID_START));
    CloseAndDestroy(frame);

    const wxArrayString videos = Videos();
    ASSERT_EQ(videos.size(), 2u);
    const long firstSeconds[] = {16, 31};
    for (size_t n = 0; n < videos.size(); ++n)
    {
        SCOPED_TRACE(videos[n].utf8_string());
        const auto streams = ProbeStreams(videos[n]);
        ASSERT_EQ(streams.count("video"), 1u);
        ASSERT_EQ(streams.count("audio"), 1u);
        EXPECT_NEAR(streams.at("video").duration, 10.0, 1.0);
        EXPECT_NEAR(streams.at("audio").duration, streams.at("video").duration, 0.3);
        const std::vector<unsigned char> frames = DecodeFrames(videos[n]);
        const size_t count = frames.size() / (static_cast<size_t>(kRegion.x) * kRegion.y * 3);
        ASSERT_GT(count, 0u);
        EXPECT_EQ(FrameColour(frames, 0), firstSeconds[n] % kColours);
        EXPECT_EQ(FrameColour(frames, count - 1), (firstSeconds[n] + 10) % kColours);
        std::printf("save %zu: %.2f s of picture, %.2f s of sound, %zu frames\n", n + 1,
                    streams.at("video").duration, streams.at("audio").duration, count);
    }
    const FlashesAndBeeps events = FindFlashesAndBeeps(videos[0]);
    // The flash is 4.1 s into the save (20.1 s recorded, the save from 16 s);
    // the palette's next colour may count as another.
    ASSERT_FALSE(events.flashes.empty());
    EXPECT_NEAR(events.flashes[0], 4.1, 0.2);
    const std::vector<double> offsets = BeepOffsets(events);
    ASSERT_FALSE(offsets.empty());
    EXPECT_LE(std::abs(offsets[0]), 0.100) << "beep " << offsets[0] * 1000 << " ms after the flash";
    std::printf("beep - flash: %+.1f ms\n", offsets[0] * 1000);
}

// A save in each format, from a buffer armed in it: the format's file and
// codecs, copied from the pieces (a GIF made from them as a GIF recording
// is, its palette and its end told the same way), 5 s long within a
// second from the key frame of the second expected to the second of the
// save's moment, playing from its first frame without an error, the sound
// as long as the picture and its beep with its flash; nothing else left in
// the folder.
TEST_F(ReplayBufferTest, ASaveInEachFormatIsThatFormatsFile)
{
    const struct
    {
        const char* format;
        const char* video;
        const char* audio;  // none: no sound in the file
    } cases[] = {
        {"mp4", "h264", "aac"},
        {"mkv", "h264", "aac"},
        {"webm", "vp9", "opus"},
        {"gif", "gif", nullptr},
    };
    PipeSource source("replayformats");
    ASSERT_TRUE(source.Ok());
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.format);
        Controle* frame = Start(5, source.Name(), std::string("formatVideo=") + c.format + "\n");
        const wxString buffer = Buffer(frame);
        ASSERT_FALSE(buffer.empty());
        // A white flash with a beep at 6.1 s, 2.1 s into the save.
        bool flashed = false;
        ShowSecondsUntil(8.4, [&](double now) {
            if (now >= 6.1 && now < 6.4)
            {
                m_picture->SetBackground(*wxWHITE);
                if (!flashed)
                    source.Beep(300ms);
                flashed = true;
            }
        });
        RunCommand(frame, ID_SAVE_REPLAY);
        // The screen goes on while the save waits for its last piece.
        ShowSecondsUntil(10.5);
        ASSERT_TRUE(WaitFor(
            [&] {
                return !frame->GetRecorder().SavingReplay() &&
                       frame->GetRecorder().ConversionsRunning() == 0;
            },
            60s));
        EXPECT_EQ(PaneLinesWith(*frame, "Video written"), 1) << PaneText(*frame);
        const bool gif = c.audio == nullptr;
        EXPECT_EQ(PaneLinesWith(*frame, "Making the GIF"), gif ? 1 : 0) << PaneText(*frame);
        EXPECT_EQ(PaneLinesWith(*frame, "The sound is left out: a GIF has no sound."), gif ? 1 : 0);
        RunCommand(frame, ID_REPLAY);
        EXPECT_TRUE(WaitFor([&] { return !wxDirExists(buffer); }, 20s)) << "left: " << buffer;
        // The picture goes with the window.
        CloseAndDestroy(frame);
        m_picture = nullptr;

        wxArrayString everything;
        wxDir::GetAllFiles(m_folder, &everything, "", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        const wxArrayString videos = Videos(wxString("*.") + c.format);
        ASSERT_EQ(videos.size(), 1u);
        EXPECT_EQ(everything.size(), 1u);
        const wxString video = videos[0];
        const auto streams = ProbeStreams(video);
        ASSERT_EQ(streams.count("video"), 1u);
        EXPECT_EQ(streams.at("video").codec, c.video);
        EXPECT_EQ(streams.count("audio"), c.audio ? 1u : 0u);
        const double picture = StreamSeconds(video, "v");
        EXPECT_NEAR(picture, 5.0, 1.0);
        if (c.audio && streams.count("audio"))
        {
            EXPECT_EQ(streams.at("audio").codec, c.audio);
            EXPECT_NEAR(StreamSeconds(video, "a"), picture, 0.3);
        }
        EXPECT_TRUE(StartsOnAKeyFrame(video));
        EXPECT_EQ(DecodeErrors(video), "");

        // Saved at 8.4 s: the pieces of seconds 4 to 8, the last ending a
        // few frames into second 9.
        const std::vector<unsigned char> frames = DecodeFrames(video);
        const size_t count = frames.size() / (static_cast<size_t>(kRegion.x) * kRegion.y * 3);
        ASSERT_GT(count, 0u);
        EXPECT_EQ(FrameColour(frames, 0), 4 % kColours);
        EXPECT_EQ(FrameColour(frames, count - 1), 9 % kColours);
        const FlashesAndBeeps events = FindFlashesAndBeeps(video);
        ASSERT_FALSE(events.flashes.empty());
        EXPECT_NEAR(events.flashes[0], 2.1, 0.25);
        double offset = 0;
        if (c.audio)
        {
            const std::vector<double> offsets = BeepOffsets(events);
            ASSERT_FALSE(offsets.empty());
            offset = offsets[0];
            EXPECT_LE(std::abs(offset), 0.100) << "beep " << offset * 1000 << " ms after the flash";
        }
        std::printf("%s: %.2f s of picture, %zu frames, beep - flash %+.1f ms\n", c.format,
                    picture, count, offset * 1000);
        wxRemoveFile(video);
    }
}

// A pause while armed leaves its stretch out of the saves; a save of less
// than asked holds what there is and says how long; a destination folder
// that is not there is said, and nothing is written.
TEST_F(ReplayBufferTest, APauseIsNoPartOfASaveAndAShortSaveSaysSo)
{
    Controle* frame = Start(30, "");
    const wxColour kPaused(250, 250, 250);
    ShowSecondsUntil(3.0);
    RunCommand(frame, ID_PAUSE);
    EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).StartsWith("Replay paused"));
    m_picture->SetBackground(kPaused);
    PumpEvents(2000ms);
    RunCommand(frame, ID_PAUSE);
    m_start += 2000ms;
    const auto before = Clock::now();
    ShowSecondsUntil(6.4);
    (void)before;
    RunCommand(frame, ID_SAVE_REPLAY);
    ASSERT_TRUE(WaitFor([&] { return !frame->GetRecorder().SavingReplay(); }, 20s));
    EXPECT_EQ(PaneLinesWith(*frame, "held only"), 1) << PaneText(*frame);

    // The destination folder goes: the next save says so and writes nothing.
    const wxArrayString saved = Videos();
    ASSERT_EQ(saved.size(), 1u);
    const wxString moved = m_tempDir + "/kept.mp4";
    ASSERT_TRUE(wxRenameFile(saved[0], moved));
    ASSERT_TRUE(wxRmdir(m_folder));
    RunCommand(frame, ID_SAVE_REPLAY);
    EXPECT_TRUE(WaitFor([&] { return PaneLinesWith(*frame, "does not exist") == 1; }));
    ASSERT_TRUE(WaitFor([&] { return !frame->GetRecorder().SavingReplay(); }, 20s));
    EXPECT_FALSE(wxDirExists(m_folder));
    CloseAndDestroy(frame);

    const auto streams = ProbeStreams(moved);
    // About 6.4 s recorded, saved to the end of its piece: 6 or 7 s.
    EXPECT_GE(streams.at("video").duration, 5.0);
    EXPECT_LE(streams.at("video").duration, 8.0);
    const std::vector<unsigned char> frames = DecodeFrames(moved);
    const size_t size = static_cast<size_t>(kRegion.x) * kRegion.y * 3;
    const size_t middle = (static_cast<size_t>(kRegion.y / 2) * kRegion.x + kRegion.x / 2) * 3;
    for (size_t n = 0; n < frames.size() / size; ++n)
        EXPECT_LT(frames[n * size + middle], 200) << "frame " << n << " is of the pause";
}

// What a crash left is removed at the start; the encoder failing ends the
// buffer with a line and its folder goes; closing the window while armed
// leaves nothing behind either.
TEST_F(ReplayBufferTest, NothingIsLeftWhateverEndsTheBuffer)
{
    const wxString crashed = m_runtime + "/" + kReplayFolderPrefix + "crashed";
    ASSERT_EQ(mkdir(crashed.fn_str(), 0700), 0);
    std::ofstream((crashed + "/.lock").utf8_string());
    std::ofstream((crashed + "/piece00000001.ts").utf8_string()) << "piece";

    Controle* frame = Start(10, "");
    EXPECT_FALSE(wxDirExists(crashed));
    const wxString folder = Buffer(frame);
    ShowSecondsUntil(2.5);
    // The encoder dies.
    for (const ChildProcess& child : Children())
    {
        if (child.command.find("ffmpeg") != std::string::npos)
            kill(child.pid, SIGKILL);
    }
    EXPECT_TRUE(WaitFor([&] { return PaneLinesWith(*frame, "The replay buffer has stopped.") == 1; },
                        20s))
        << PaneText(*frame);
    EXPECT_TRUE(WaitFor([&] { return !wxDirExists(folder); }));
    EXPECT_EQ(VideoMenu(frame)->GetLabelText(ID_REPLAY), "Start replay buffer");

    // Armed again, then the window closed.
    RunCommand(frame, ID_REPLAY);
    ASSERT_TRUE(WaitFor([&] { return IsStreaming(*frame); }, 20s));
    const wxString second = Buffer(frame);
    ASSERT_TRUE(wxDirExists(second));
    CloseAndDestroy(frame);
    EXPECT_TRUE(WaitFor([&] { return !wxDirExists(second); }));
    EXPECT_TRUE(Videos().empty());
}
