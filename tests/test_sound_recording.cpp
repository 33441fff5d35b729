// Recordings with sound from end to end, on a virtual screen with a private
// sound server (scripts/with-pulse.sh): Start and Stop through the menu
// commands, and what a user gets: the pane's lines, the status bar, and the
// file read back with ffprobe and ffmpeg.
#include "gui_support.h"
#include "media_probe.h"
#include "pattern_window.h"
#include "sound_support.h"

#include "app/ids.h"
#include "settings/sound_source_choice.h"

#include <wx/choice.h>
#include <wx/dir.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include <signal.h>

namespace
{
using Clock = std::chrono::steady_clock;

const wxSize kRegion(160, 120);
const wxColour kDark(20, 20, 20);

class RecordingWithSound : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (!HaveTestSoundServer())
            GTEST_SKIP() << "run under scripts/with-pulse.sh";
        m_folder = m_tempDir + "/videos";
        ASSERT_TRUE(wxMkdir(m_folder));
    }

    // A complete settings file with the sound keys.
    void WriteSettings(bool record, const wxString& source, const wxString& second = "")
    {
        WriteCompleteIni(FreePort(), m_folder + "/", kRegion);
        WriteIni(ReadIni() + "enregistrerSon=" + (record ? "1" : "0") + "\n" +
                 "sourceSon=" + source.utf8_string() + "\n" +
                 "sourceSon2=" + second.utf8_string() + "\n");
    }

    // The log pane as the user reads it.
    static wxString Pane(Controle* frame)
    {
        for (wxWindow* child : frame->GetChildren())
        {
            if (auto* text = dynamic_cast<wxTextCtrl*>(child))
                return text->GetValue();
        }
        return wxString();
    }

    static int LinesWith(Controle* frame, const wxString& text)
    {
        int count = 0;
        for (const wxString& line : wxSplit(Pane(frame), '\n', '\0'))
            count += line.Find(text) != wxNOT_FOUND;
        return count;
    }

    static bool Streaming(Controle* frame)
    {
        return frame->GetStatusBar()->GetStatusText(0).StartsWith("Recording");
    }

    // Start recording and wait until the frames flow: the recorder streams
    // and the status bar says so.
    static void Start(Controle* frame)
    {
        RunCommand(frame, ID_START);
        ASSERT_TRUE(WaitFor([&] { return IsStreaming(frame) && Streaming(frame); },
                            std::chrono::seconds(20)))
            << Pane(frame);
    }

    // Stop recording and wait for this recording's encoder's last word: a
    // line after those of the recordings before it in the same window.
    static void Stop(Controle* frame)
    {
        const int before = LinesWith(frame, "Video written: ") + LinesWith(frame, "The encoder");
        RunCommand(frame, ID_STOP);
        ASSERT_TRUE(WaitFor([&] { return LinesWith(frame, "Video written: ") +
                                         LinesWith(frame, "The encoder") > before; },
                            std::chrono::seconds(30)))
            << Pane(frame);
        EXPECT_EQ(LinesWith(frame, "The encoder"), 0) << Pane(frame);
    }

    wxString Video() const
    {
        wxArrayString files;
        wxDir::GetAllFiles(m_folder, &files, "*.mp4", wxDIR_FILES);
        return files.size() == 1 ? files[0] : wxString();
    }

    static double Since(Clock::time_point start)
    {
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    wxString m_folder;
};

// Sine at half of full scale: its mean level is 20 log10(0.5 / sqrt 2).
const double kToneLevel = 20 * std::log10(0.5 / std::sqrt(2.0));
}

TEST_F(RecordingWithSound, RecordsWhatTheComputerPlaysAsAacAsLongAsTheVideo)
{
    TonePlayer tone(0.5);
    WriteSettings(true, "");  // the default source: the monitor of the null sink
    Controle* frame = new Controle();

    const auto pressed = Clock::now();
    Start(frame);
    PumpEvents(std::chrono::seconds(3));
    // The recording lasts until Stop is pressed; the sound's last part
    // arrives a little after.
    const double clock = Since(pressed);
    Stop(frame);
    EXPECT_EQ(LinesWith(frame, "sound"), 0) << Pane(frame);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "1 Video created");
    CloseAndDestroy(frame);

    const wxString video = Video();
    ASSERT_FALSE(video.empty());
    auto streams = ProbeStreams(video);
    ASSERT_EQ(streams.count("audio"), 1u) << "no sound in " << video;
    EXPECT_EQ(streams["video"].codec, "h264");
    EXPECT_EQ(streams["audio"].codec, "aac");
    // The video holds the whole recording, from the press of Start.
    EXPECT_NEAR(streams["video"].duration, clock, 0.3);
    EXPECT_NEAR(streams["audio"].duration, streams["video"].duration, 0.3);
    // At the tone's level from the very start: the sound of frame 0 was
    // captured before the encoder started.
    EXPECT_NEAR(MeanVolume(video, 1.0), kToneLevel, 1.0);
    EXPECT_NEAR(MeanVolume(video, 0.0), kToneLevel, 1.0);
}

// In every format with sound: each container puts its own delays between
// the picture and the sound, which the sound's time line makes up for.
TEST_F(RecordingWithSound, TheBeepStartsWithTheFlash)
{
    for (const char* format : {"mp4", "mkv", "webm"})
    {
        SCOPED_TRACE(format);
        PipeSource source("flashbeep");
        ASSERT_TRUE(source.Ok());
        WriteSettings(true, source.Name());
        WriteIni(ReadIni() + "formatVideo=" + format + "\n");
        auto* picture = new PatternWindow(kRegion, 2);
        picture->SetBackground(kDark);
        ASSERT_TRUE(WaitFor([&] { return picture->IsShownOnScreen(); }));
        Controle* frame = new Controle();

        Start(frame);
        std::vector<Clock::time_point> shown;
        for (int event = 0; event < 2; ++event)
        {
            PumpEvents(std::chrono::milliseconds(900));
            picture->SetBackground(*wxWHITE);
            shown.push_back(Clock::now());
            source.Beep(std::chrono::milliseconds(300));
            PumpEvents(std::chrono::milliseconds(600));
            picture->SetBackground(kDark);
        }
        PumpEvents(std::chrono::milliseconds(500));
        Stop(frame);
        CloseAndDestroy(frame);

        wxArrayString files;
        wxDir::GetAllFiles(m_folder, &files, wxString("*.") + format, wxDIR_FILES);
        ASSERT_EQ(files.size(), 1u);
        const FlashesAndBeeps events = FindFlashesAndBeeps(files[0]);
        wxRemoveFile(files[0]);
        ASSERT_EQ(events.flashes.size(), 2u);
        // The picture keeps the clock's time from the start: an encoder that
        // read no frame for a while at the start had its frames made up with
        // copies of a later picture, and the first flash came too early.
        const double apart = std::chrono::duration<double>(shown[1] - shown[0]).count();
        EXPECT_NEAR(events.flashes[1] - events.flashes[0], apart, 0.110);
        const std::vector<double> offsets = BeepOffsets(events);
        EXPECT_EQ(offsets.size(), 2u);
        for (double offset : offsets)
        {
            EXPECT_LE(std::abs(offset), 0.100) << "beep " << offset * 1000 << " ms after the flash";
            std::printf("%s: beep - flash: %+.1f ms\n", format, offset * 1000);
        }
    }
}

// A pause leaves its sound out with its frames, and the time line stays one:
// a beep during the pause is not in the file, each beep before and after it
// still starts with its flash, the flashes are as far apart as the time
// recorded between them, and the sound is as long as the video.
TEST_F(RecordingWithSound, APauseLeavesItsSoundOutAndTheBeepStaysWithTheFlash)
{
    PipeSource source("pausebeep");
    ASSERT_TRUE(source.Ok());
    WriteSettings(true, source.Name());
    auto* picture = new PatternWindow(kRegion, 2);
    picture->SetBackground(kDark);
    ASSERT_TRUE(WaitFor([&] { return picture->IsShownOnScreen(); }));
    Controle* frame = new Controle();

    Start(frame);
    std::vector<Clock::time_point> shown;
    const auto flashAndBeep = [&] {
        PumpEvents(std::chrono::milliseconds(900));
        picture->SetBackground(*wxWHITE);
        shown.push_back(Clock::now());
        source.Beep(std::chrono::milliseconds(300));
        PumpEvents(std::chrono::milliseconds(600));
        picture->SetBackground(kDark);
        PumpEvents(std::chrono::milliseconds(500));
    };
    flashAndBeep();
    const auto pausedAt = Clock::now();
    RunCommand(frame, ID_PAUSE);
    ASSERT_TRUE(frame->GetStatusBar()->GetStatusText(0).StartsWith("Paused"));
    PumpEvents(std::chrono::milliseconds(700));
    source.Beep(std::chrono::milliseconds(300));
    PumpEvents(std::chrono::milliseconds(1300));
    const auto resumedAt = Clock::now();
    RunCommand(frame, ID_PAUSE);
    flashAndBeep();
    Stop(frame);
    CloseAndDestroy(frame);

    const wxString video = Video();
    auto streams = ProbeStreams(video);
    ASSERT_EQ(streams.count("audio"), 1u) << "no sound in " << video;
    // Both end together, within two frames. (The video starts two frames
    // late in the file, the sound does not: see sound_shift.h.)
    const double videoEnd = streams["video"].start + streams["video"].duration;
    const double soundEnd = streams["audio"].start + streams["audio"].duration;
    EXPECT_NEAR(soundEnd, videoEnd, 0.1);
    const FlashesAndBeeps events = FindFlashesAndBeeps(video);
    ASSERT_EQ(events.flashes.size(), 2u);
    EXPECT_EQ(events.beeps.size(), 2u) << "the beep of the pause is in the file";
    const double paused = std::chrono::duration<double>(resumedAt - pausedAt).count();
    const double apart = std::chrono::duration<double>(shown[1] - shown[0]).count() - paused;
    EXPECT_NEAR(events.flashes[1] - events.flashes[0], apart, 0.110);
    const std::vector<double> offsets = BeepOffsets(events);
    EXPECT_EQ(offsets.size(), 2u);
    for (double offset : offsets)
    {
        EXPECT_LE(std::abs(offset), 0.100) << "beep " << offset * 1000 << " ms after the flash";
        std::printf("beep - flash across a pause: %+.1f ms\n", offset * 1000);
    }
    std::printf("video ends at %.3f s, sound at %.3f s\n", videoEnd, soundEnd);
}

// What a desktop's sound server does to a recording of what it plays: a
// null sink whose monitor is recorded, beeps each from a new low-latency
// stream joining the sink and leaving it (which changes its latency); a
// player with a 2 s buffer on the same sink, which makes it render, and the
// monitor deliver, in long blocks; a sink that suspends when idle and
// resumes when the recording starts. Several recordings one after another in
// one running program: each beep starts with its flash in the file as a
// player reads it, no recording is silent, and the pane never says that a
// source that delivers sends nothing. (The bound is wide for a busy 2-core
// machine; bench/sound.sh prints the figures.)
TEST_F(RecordingWithSound, EachBeepStaysWithItsFlashWhateverTheSinkDoes)
{
    struct Case
    {
        const char* name;
        bool slowPlayer;   // a player with a 2 s buffer plays all along
        bool suspending;   // the sink suspends when idle, between recordings
    };
    const Case cases[] = {
        {"a steady sink", false, false},
        {"a sink that a 2 s-buffered player makes deliver in blocks", true, false},
        {"a sink that suspends when idle", false, true},
    };
    constexpr int kRecordings = 3;
    const std::string sink = "rec";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
        ASSERT_TRUE(wxMkdir(m_folder));
        const int sinkModule =
            LoadSoundModule("module-null-sink sink_name=" + sink + " rate=48000 channels=2");
        ASSERT_GE(sinkModule, 0);
        const int suspendModule =
            c.suspending ? LoadSoundModule("module-suspend-on-idle timeout=1") : -1;
        if (c.suspending)
        {
            ASSERT_GE(suspendModule, 0);
        }
        std::unique_ptr<SinkPlayer> player;
        if (c.slowPlayer)
        {
            // Quiet, well below what counts as a beep.
            player = std::make_unique<SinkPlayer>(sink, 2000, 0.02, m_tempDir.utf8_string());
            ASSERT_TRUE(player->Ok());
        }
        SinkBeeper beeper(sink);
        WriteSettings(true, sink + ".monitor");
        auto* picture = new PatternWindow(kRegion, 2);
        picture->SetBackground(kDark);
        ASSERT_TRUE(WaitFor([&] { return picture->IsShownOnScreen(); }));
        Controle* frame = new Controle();

        std::vector<wxString> seen;
        for (int recording = 0; recording < kRecordings; ++recording)
        {
            SCOPED_TRACE(recording + 1);
            if (c.suspending)
            {
                ASSERT_TRUE(WaitFor([&] { return SinkState(sink) == "SUSPENDED"; },
                                    std::chrono::seconds(20)))
                    << SinkState(sink);
            }
            Start(frame);
            for (int event = 0; event < 2; ++event)
            {
                // The first once a sink that was idle or suspended has
                // played the two seconds it renders at once when the
                // recording's stream wakes it: the server hands its monitor
                // over late and shortened meanwhile (bench/sound.sh shows
                // beeps then up to 0.4 s late); what comes after is placed
                // as it was heard.
                PumpEvents(std::chrono::milliseconds(event == 0 ? 2500 : 900));
                // The beep's stream is opened and its start handed over
                // first: opening takes long on a busy machine, painting
                // does not.
                ASSERT_TRUE(beeper.Beep(std::chrono::milliseconds(300)));
                picture->SetBackground(*wxWHITE);
                PumpEvents(std::chrono::milliseconds(600));
                picture->SetBackground(kDark);
            }
            // Long enough that a picture that lags on a busy machine still
            // holds the second flash, and the sound its beep.
            PumpEvents(std::chrono::milliseconds(2000));
            Stop(frame);

            wxArrayString files;
            wxDir::GetAllFiles(m_folder, &files, "*.mp4", wxDIR_FILES);
            wxString video;
            for (const wxString& file : files)
            {
                if (std::find(seen.begin(), seen.end(), file) == seen.end())
                    video = file;
            }
            ASSERT_FALSE(video.empty());
            seen.push_back(video);

            const FlashesAndBeeps events = FindFlashesAndBeeps(video);
            std::string found = "flashes at";
            for (double flash : events.flashes)
                found += " " + std::to_string(flash);
            found += " s, beeps at";
            for (double beep : events.beeps)
                found += " " + std::to_string(beep);
            EXPECT_EQ(events.flashes.size(), 2u) << found;
            EXPECT_EQ(events.beeps.size(), 2u) << "silent or short of a beep: " << found;
            const std::vector<double> offsets = BeepOffsets(events);
            EXPECT_EQ(offsets.size(), events.flashes.size());
            for (size_t event = 0; event < offsets.size(); ++event)
            {
                // Within 45 ms on a quiet machine (bench/sound.sh prints the
                // figures); a busy one puts a beep now and then up to 0.2 s
                // off. Misplaced by the server's lead, beeps were lost.
                EXPECT_LE(std::abs(offsets[event]), 0.250)
                    << "beep " << offsets[event] * 1000 << " ms after the flash";
                std::printf("%s, recording %d: beep - flash %+.1f ms\n", c.name, recording + 1,
                            offsets[event] * 1000);
            }
        }
        EXPECT_EQ(LinesWith(frame, "sends nothing"), 0) << Pane(frame);
        CloseAndDestroy(frame);  // and the picture
        player.reset();
        UnloadSoundModule(suspendModule);
        UnloadSoundModule(sinkModule);
    }
}

// An encoder that takes nothing for three seconds and more mid-recording:
// the stream gives up the frames beyond its last two seconds, and the sound leaves out
// the same stretch. A beep before the stall and one after it each start
// with their flash in the file, the flashes are as far apart as the time
// between them less the frames given up (which the pane counts), and the
// sound ends with the picture.
TEST_F(RecordingWithSound, FramesGivenUpTakeTheirSoundWithThemAndTheBeepsStayInStep)
{
    PipeSource source("stallbeep");
    ASSERT_TRUE(source.Ok());
    WriteSettings(true, source.Name());
    auto* picture = new PatternWindow(kRegion, 2);
    picture->SetBackground(kDark);
    ASSERT_TRUE(WaitFor([&] { return picture->IsShownOnScreen(); }));
    Controle* frame = new Controle();

    Start(frame);
    const auto children = Children();
    ASSERT_EQ(children.size(), 1u) << "the encoder alone";
    const int encoder = children[0].pid;
    std::vector<Clock::time_point> shown;
    // The beep starts once the screen shows the white: on a loaded machine
    // the virtual screen may draw it a few frames after it was asked for,
    // which has nothing to do with the sound.
    const auto white = [] {
        const ScreenRgb p = ScreenPixel(wxPoint(kRegion.x / 2, kRegion.y / 2));
        return p.r > 200 && p.g > 200 && p.b > 200;
    };
    const auto flashAndBeep = [&] {
        PumpEvents(std::chrono::milliseconds(900));
        picture->SetBackground(*wxWHITE);
        ASSERT_TRUE(WaitFor(white, std::chrono::seconds(5)));
        shown.push_back(Clock::now());
        source.Beep(std::chrono::milliseconds(300));
        PumpEvents(std::chrono::milliseconds(600));
        picture->SetBackground(kDark);
        PumpEvents(std::chrono::milliseconds(500));
    };
    // Each event once the stream is on time: the frames owed (since frame 0
    // at the start, since the stall after it) go out a few a tick, each a
    // fresh picture standing for a moment before it.
    const auto onTime = [&] {
        const CaptureStats stats = frame->GetRecorder().Stats();
        return stats.framesDue > 0 && stats.framesSent + stats.framesGivenUp >= stats.framesDue;
    };
    ASSERT_TRUE(WaitFor(onTime, std::chrono::seconds(30)));
    flashAndBeep();
    kill(encoder, SIGSTOP);
    // The connection's buffers take some frames first; once the frames wait
    // on the encoder, three seconds more are beyond the two the stream may
    // owe, whatever the buffers took.
    const long waited = frame->GetRecorder().Stats().waitingOnEncoder;
    ASSERT_TRUE(WaitFor([&] { return frame->GetRecorder().Stats().waitingOnEncoder > waited; },
                        std::chrono::seconds(30)));
    PumpEvents(std::chrono::seconds(3));
    kill(encoder, SIGCONT);
    PumpEvents(std::chrono::milliseconds(500));
    ASSERT_TRUE(WaitFor(onTime, std::chrono::seconds(30)));
    flashAndBeep();
    Stop(frame);
    const wxString pane = Pane(frame);
    CloseAndDestroy(frame);

    // "Warning: N frames could not be sent in time: ..."
    long givenUp = 0;
    const int at = pane.Find(" frames could not be sent in time");
    ASSERT_NE(at, wxNOT_FOUND) << pane;
    const int from = pane.Mid(0, at).Find(' ', true);
    ASSERT_TRUE(pane.Mid(from + 1, at - from - 1).ToLong(&givenUp)) << pane;
    EXPECT_GE(givenUp, 10) << "three seconds held up give up one at least";

    const wxString video = Video();
    auto streams = ProbeStreams(video);
    ASSERT_EQ(streams.count("audio"), 1u) << "no sound in " << video;
    const double videoEnd = streams["video"].start + streams["video"].duration;
    const double soundEnd = streams["audio"].start + streams["audio"].duration;
    EXPECT_NEAR(soundEnd, videoEnd, 0.1);
    const FlashesAndBeeps events = FindFlashesAndBeeps(video);
    ASSERT_EQ(events.flashes.size(), 2u);
    EXPECT_EQ(events.beeps.size(), 2u);
    const double apart = std::chrono::duration<double>(shown[1] - shown[0]).count();
    EXPECT_NEAR(events.flashes[1] - events.flashes[0], apart - givenUp / 20.0, 0.110);
    const std::vector<double> offsets = BeepOffsets(events);
    EXPECT_EQ(offsets.size(), 2u);
    for (double offset : offsets)
    {
        // As loose as the other beep tests: a loaded machine draws the
        // white late now and then, whatever the stall did.
        EXPECT_LE(std::abs(offset), 0.100) << "beep " << offset * 1000 << " ms after the flash";
        std::printf("beep - flash around a stalled encoder: %+.1f ms\n", offset * 1000);
    }
    std::printf("%ld frames given up; video ends at %.3f s, sound at %.3f s\n", givenUp,
                videoEnd, soundEnd);
}

TEST_F(RecordingWithSound, WithoutItsSoundTheVideoIsRecordedAndThePaneSaysWhy)
{
    const char* server = std::getenv("PULSE_SERVER");
    const std::string realServer = server ? server : "";
    struct Case
    {
        const char* name;
        const char* address;  // where libpulse and the encoder look for the server
        wxString source;
        wxString line;
    };
    const Case cases[] = {
        {"no sound server", "unix:/nonexistent/tarvion/native", "",
         "Warning: Recording without sound: no sound server answers ("},
        {"a source that does not exist", realServer.c_str(), "nowhere",
         "Warning: Recording without sound: there is no sound source \"nowhere\"."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
        ASSERT_TRUE(wxMkdir(m_folder));
        setenv("PULSE_SERVER", c.address, 1);
        WriteSettings(true, c.source);
        Controle* frame = new Controle();

        Start(frame);
        const auto streaming = Clock::now();
        EXPECT_EQ(LinesWith(frame, c.line), 1) << Pane(frame);
        EXPECT_EQ(LinesWith(frame, "sound"), 1) << Pane(frame);
        PumpEvents(std::chrono::seconds(2));
        Stop(frame);
        const double clock = Since(streaming);
        CloseAndDestroy(frame);
        setenv("PULSE_SERVER", realServer.c_str(), 1);

        auto streams = ProbeStreams(Video());
        EXPECT_EQ(streams.count("audio"), 0u);
        EXPECT_EQ(streams["video"].codec, "h264");
        EXPECT_NEAR(streams["video"].duration, clock, 0.3);
    }
}

TEST_F(RecordingWithSound, ASourceThatGoesAwayLeavesTheVideoWholeAndOneLine)
{
    PipeSource source("vanishing");
    ASSERT_TRUE(source.Ok());
    WriteSettings(true, source.Name());
    Controle* frame = new Controle();

    const auto pressed = Clock::now();
    Start(frame);
    PumpEvents(std::chrono::milliseconds(1500));
    source.Remove();
    const wxString line =
        "Warning: The sound source \"vanishing\" went away during the recording; the video goes on.";
    EXPECT_TRUE(WaitFor([&] { return LinesWith(frame, line) > 0; }, std::chrono::seconds(5)))
        << Pane(frame);
    PumpEvents(std::chrono::milliseconds(1500));
    const double clock = Since(pressed);
    Stop(frame);
    EXPECT_EQ(LinesWith(frame, line), 1) << Pane(frame);
    EXPECT_EQ(LinesWith(frame, "sound"), 1) << Pane(frame);
    CloseAndDestroy(frame);

    auto streams = ProbeStreams(Video());
    EXPECT_EQ(streams["video"].codec, "h264");
    EXPECT_NEAR(streams["video"].duration, clock, 0.3);
    // The sound goes on to the end: from the default source, to which the
    // server moves the recording, or as silence.
    EXPECT_EQ(streams["audio"].codec, "aac");
    EXPECT_NEAR(streams["audio"].duration, streams["video"].duration, 0.3);
}

// A source that still exists but delivers nothing, and a sound server that
// hangs: the picture never waits for the sound. The recording ends at Stop,
// the video holds the whole of it, the sound goes on as silence to its end,
// and the pane says once that the source sends nothing.
TEST_F(RecordingWithSound, SoundThatStopsComingNeverHoldsUpThePicture)
{
    struct Case
    {
        const char* name;
        std::chrono::milliseconds before;  // recorded before the sound stops
        std::chrono::milliseconds after;   // and after
        bool freezeServer;                 // or only the writer stops
    };
    const Case cases[] = {
        {"the source's writer stops", std::chrono::seconds(2), std::chrono::seconds(4), false},
        {"the sound server is stopped", std::chrono::milliseconds(1500), std::chrono::seconds(3),
         true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE);
        ASSERT_TRUE(wxMkdir(m_folder));
        PipeSource source("stalling");
        ASSERT_TRUE(source.Ok());
        WriteSettings(true, source.Name());
        Controle* frame = new Controle();

        const auto pressed = Clock::now();
        Start(frame);
        PumpEvents(c.before);
        std::unique_ptr<FrozenSoundServer> frozen;
        if (c.freezeServer)
        {
            frozen = std::make_unique<FrozenSoundServer>();
            ASSERT_TRUE(frozen->Ok()) << "run under scripts/with-pulse.sh";
        }
        else
        {
            source.StopWriting();
        }
        const wxString line = "Warning: The sound source \"stalling\" sends nothing";
        EXPECT_TRUE(WaitFor([&] { return LinesWith(frame, line) > 0; }, c.after))
            << Pane(frame);
        PumpEvents(std::chrono::duration_cast<std::chrono::milliseconds>(
            pressed + c.before + c.after - Clock::now()));
        const double clock = Since(pressed);
        Stop(frame);
        EXPECT_EQ(LinesWith(frame, line), 1) << Pane(frame);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "1 Video created");
        CloseAndDestroy(frame);
        frozen.reset();

        auto streams = ProbeStreams(Video());
        EXPECT_EQ(streams["video"].codec, "h264");
        EXPECT_NEAR(streams["video"].duration, clock, 0.3);
        EXPECT_EQ(streams["audio"].codec, "aac");
        EXPECT_NEAR(streams["audio"].duration, streams["video"].duration, 0.3);
    }
}

TEST_F(RecordingWithSound, BothSourcesAreHeardInOneRecording)
{
    // What the computer plays, a 440 Hz tone on the default source, and a
    // second source with a 1 kHz tone, as a microphone beside it.
    TonePlayer tone(0.4, 440);
    PipeSource microphone("microphone");
    ASSERT_TRUE(microphone.Ok());
    microphone.Beep(std::chrono::seconds(30));
    WriteSettings(true, "", microphone.Name());
    Controle* frame = new Controle();

    Start(frame);
    PumpEvents(std::chrono::seconds(3));
    Stop(frame);
    EXPECT_EQ(LinesWith(frame, "sound"), 0) << Pane(frame);
    CloseAndDestroy(frame);

    const std::vector<int16_t> sound = DecodedSound(Video());
    ASSERT_GT(sound.size(), static_cast<size_t>(48000 * 2));
    // Each tone at about its level (amplitude squared over four: 0.04 and
    // 0.0625), a pitch played by neither a thousand times weaker.
    const double first = TonePower(sound, 440);
    const double second = TonePower(sound, 1000);
    const double neither = TonePower(sound, 700);
    EXPECT_GT(first, 0.01);
    EXPECT_GT(second, 0.01);
    EXPECT_LT(neither * 1000, std::min(first, second));
}

TEST_F(RecordingWithSound, TheSourceChoiceShowsDescriptionsAndGivesBackNames)
{
    const SoundServer server = QuerySoundServer();
    ASSERT_TRUE(server.reachable) << server.error;
    auto* window = new wxFrame(nullptr, wxID_ANY, "choice");
    auto* choice = new wxChoice(window, wxID_ANY);

    FillSourceChoice(choice, server.sources, "tarvion_test.monitor");
    ASSERT_EQ(choice->GetCount(), 2u);
    EXPECT_EQ(choice->GetString(0), "Default");
    EXPECT_EQ(choice->GetString(1), "Monitor of Test-Output");
    EXPECT_EQ(choice->GetSelection(), 1);
    EXPECT_EQ(SelectedSource(choice), "tarvion_test.monitor");

    choice->SetSelection(0);
    EXPECT_EQ(SelectedSource(choice), "");

    // Filled again: the old items go, an unplugged source stays choosable.
    FillSourceChoice(choice, server.sources, "usb-mic");
    ASSERT_EQ(choice->GetCount(), 3u);
    EXPECT_EQ(choice->GetString(2), "usb-mic (not connected)");
    EXPECT_EQ(SelectedSource(choice), "usb-mic");
    window->Destroy();
    PumpEvents(std::chrono::milliseconds(20));
}
