// The recorder fed by a test pattern instead of the screen: no display, no
// toolkit window, only the base library's event loop. A recording is made
// with the real encoder and read back with ffprobe and ffmpeg, and a program
// that is no encoder gets the pattern as the live capture.
#include "loopback.h"
#include "media_probe.h"
#include "pattern_source.h"
#include "scoped_env.h"

#include "capture/frame_bytes.h"
#include "recording/recorder.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/socket.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>

namespace
{
// Runs the event loop until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& cond,
             std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        wxEventLoopBase::GetActive()->DispatchTimeout(5);
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        wxAppConsole::GetInstance()->ProcessIdle();
    }
    return true;
}

// The speed a Start asks for when the test is not about it.
const EncodingOptions kAnyEncoding;

class Observer : public RecorderObserver
{
public:
    void OnRecorderEventLine(const wxString&) override {}
    void OnRecorderChanged() override { ++changes; }
    void OnRecordingFinished(const RecordingEnd& end) override { finished.push_back(end); }
    void OnRecordingNotStarted(const wxString& why) override { notStarted.push_back(why); }

    std::vector<RecordingEnd> finished;
    std::vector<wxString> notStarted;
    int changes = 0;
};

class RecorderWithoutDisplay : public testing::Test
{
protected:
    void SetUp() override
    {
        m_folder = wxFileName::CreateTempFileName("tarvion-pattern");
        wxRemoveFile(m_folder);
        ASSERT_TRUE(wxMkdir(m_folder));
    }
    void TearDown() override { wxFileName::Rmdir(m_folder, wxPATH_RMDIR_RECURSIVE); }

    RecordingRequest Request() const
    {
        RecordingRequest request;
        request.encoderPath = "/usr/bin/ffmpeg";
        request.folder = m_folder + "/";
        request.capture.size = wxSize(160, 120);
        return request;
    }

    // The real encoder behind a script that first runs `before` when its
    // arguments hold `when`.
    wxString WrappedEncoder(const std::string& name, const std::string& when,
                            const std::string& before) const
    {
        const wxString path = m_folder + "/" + name;
        std::ofstream(path.utf8_string()) << "#!/bin/sh\ncase \"$*\" in *" << when << "*) "
                                          << before << " ;; esac\nexec /usr/bin/ffmpeg \"$@\"\n";
        chmod(path.fn_str(), 0700);
        return path;
    }

    wxArrayString FilesIn(const wxString& folder) const
    {
        wxArrayString files;
        wxDir::GetAllFiles(folder, &files, "", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        return files;
    }

    wxString m_folder;
    Observer m_observer;
    PatternSource m_source;
};

long ReadPid(const wxString& file)
{
    long pid = 0;
    std::ifstream(file.utf8_string()) >> pid;
    return pid;
}
}

TEST_F(RecorderWithoutDisplay, TheSourcesFramesAreEncodedIntoTheVideo)
{
    Recorder recorder(m_observer, m_source);
    const int port = LoopbackListener().Port();
    ASSERT_TRUE(recorder.Listen(port));
    ASSERT_TRUE(recorder.Start(Request()));
    ASSERT_TRUE(WaitFor([&] { return recorder.State() == RecorderState::Streaming; }));
    ASSERT_TRUE(WaitFor([&] { return recorder.Stats().framesSent >= 10; }));
    recorder.Stop();
    ASSERT_TRUE(WaitFor([&] { return recorder.EncodersRunning() == 0; }, std::chrono::seconds(60)));

    ASSERT_EQ(m_observer.finished.size(), 1u);
    const RecordingEnd& end = m_observer.finished.front();
    EXPECT_TRUE(end.videoWritten) << end.failure;
    const auto probe = ProbeVideo(end.output);
    EXPECT_EQ(probe.at("width"), "160");
    EXPECT_EQ(probe.at("height"), "120");
    // A frame's bars grow brighter to the right, as the pattern draws them.
    const std::vector<unsigned char> rgb = DecodeFrames(end.output);
    const size_t frameBytes = 160 * 120 * 3;
    ASSERT_GE(rgb.size(), frameBytes);
    const size_t row = 60 * 160 * 3;
    EXPECT_LT(rgb[row + 5 * 3] + 10, rgb[row + 155 * 3]);
    // The frame's memory is not kept once the stream is over.
    EXPECT_GE(m_source.Releases(), 1);
}

// The window a recording follows goes away: the recorder says why and
// stops as Stop does, and the video is written with the frames up to then.
TEST_F(RecorderWithoutDisplay, ARecordingWhoseWindowGoesEndsAsStopDoes)
{
    Recorder recorder(m_observer, m_source);
    const int port = LoopbackListener().Port();
    ASSERT_TRUE(recorder.Listen(port));
    RecordingRequest request = Request();
    request.capture.window = 0x2c00007;
    ASSERT_TRUE(recorder.Start(request));
    ASSERT_TRUE(WaitFor([&] { return recorder.State() == RecorderState::Streaming; }));
    EXPECT_EQ(m_source.Window(), 0x2c00007u);
    ASSERT_TRUE(WaitFor([&] { return recorder.Stats().framesSent >= 20; }));
    m_source.EndAfter(0);
    // No Stop from here: the recording ends of itself.
    ASSERT_TRUE(WaitFor([&] { return recorder.EncodersRunning() == 0; }, std::chrono::seconds(60)));

    ASSERT_EQ(m_observer.finished.size(), 1u);
    const RecordingEnd& end = m_observer.finished.front();
    EXPECT_TRUE(end.videoWritten) << end.failure;
    EXPECT_FALSE(end.stoppedBeforeStart);
    const auto probe = ProbeVideo(end.output);
    EXPECT_EQ(probe.at("width"), "160");
    // About the second of frames sent before the end, not the whole run.
    EXPECT_GE(std::stod(probe.at("duration")), 0.9);
    EXPECT_EQ(recorder.State(), RecorderState::Idle);
    EXPECT_EQ(m_source.Window(), 0x2c00007u);
}

// Each recording streams on its own: the second's time and figures start
// from nothing, and the first's figures stay readable once it is over.
TEST_F(RecorderWithoutDisplay, RecordingsOneAfterTheOtherEachHaveTheirOwnStream)
{
    Recorder recorder(m_observer, m_source);
    const int port = LoopbackListener().Port();
    ASSERT_TRUE(recorder.Listen(port));
    ASSERT_TRUE(recorder.Start(Request()));
    ASSERT_TRUE(WaitFor([&] { return recorder.ElapsedSeconds() >= 2; }));
    recorder.Stop();
    ASSERT_TRUE(WaitFor([&] { return recorder.EncodersRunning() == 0; }, std::chrono::seconds(60)));
    EXPECT_EQ(recorder.ElapsedSeconds(), -1);
    const CaptureStats first = recorder.Stats();
    EXPECT_GE(first.framesSent, 10);
    EXPECT_GE(first.ticks, 10);

    ASSERT_TRUE(recorder.Start(Request()));
    ASSERT_TRUE(WaitFor([&] { return recorder.State() == RecorderState::Streaming; }));
    EXPECT_LT(recorder.ElapsedSeconds(), 2);
    EXPECT_LT(recorder.Stats().framesSent, first.framesSent);
    EXPECT_LT(recorder.Stats().ticks, first.ticks);
    ASSERT_TRUE(WaitFor([&] { return recorder.Stats().framesSent >= 5; }));
    recorder.Stop();
    ASSERT_TRUE(WaitFor([&] { return recorder.EncodersRunning() == 0; }, std::chrono::seconds(60)));
    EXPECT_GE(recorder.Stats().framesSent, 5);

    ASSERT_EQ(m_observer.finished.size(), 2u);
    for (const RecordingEnd& end : m_observer.finished)
        EXPECT_TRUE(end.videoWritten) << end.failure;
    EXPECT_NE(m_observer.finished[0].output, m_observer.finished[1].output);
}

TEST_F(RecorderWithoutDisplay, AProgramThatIsNoEncoderGetsTheLiveCapture)
{
    Recorder recorder(m_observer, m_source);
    const int port = LoopbackListener().Port();
    ASSERT_TRUE(recorder.Listen(port));
    CaptureRequest live = Request().capture;
    live.size = wxSize(64, 48);
    live.showPointer = true;
    recorder.SetLiveCapture(live);

    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    std::vector<unsigned char> received;
    const size_t frameBytes = FrameBytes(live.size);
    ASSERT_TRUE(WaitFor([&] {
        unsigned char buffer[4096];
        const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got > 0)
            received.insert(received.end(), buffer, buffer + got);
        return received.size() >= 2 * frameBytes;
    }));
    ASSERT_NE(recorder.StreamedCapture(), nullptr);
    EXPECT_EQ(recorder.StreamedCapture()->size, live.size);
    EXPECT_TRUE(m_source.ShowsPointer());
    // Whole frames of the pattern: each starts with its bars' left edge,
    // and a later grab is brighter.
    EXPECT_GE(received[0], PatternSource::LeftLuma(0));
    EXPECT_GT(received[frameBytes], received[0]);
    EXPECT_EQ(received[frameBytes - 1], 128);

    close(fd);
    ASSERT_TRUE(WaitFor([&] { return recorder.State() == RecorderState::Idle; }));
}

// A save of the replay buffer whose copy writes more on its error output
// than a pipe holds is written all the same. One whose copy stalls is ended
// after the bound a recording of its length gets to complete its file: it
// tells why, leaves no unfinished video, and the buffer stopped meanwhile
// then goes with its folder, so that nothing keeps the program from ending.
TEST_F(RecorderWithoutDisplay, ReplaySavesThatTalkOrStall)
{
    ScopedEnv runtime("XDG_RUNTIME_DIR", m_folder.utf8_string());
    const wxString videos = m_folder + "/videos";
    ASSERT_TRUE(wxMkdir(videos));
    Recorder recorder(m_observer, m_source);
    const int port = LoopbackListener().Port();
    ASSERT_TRUE(recorder.Listen(port));
    // The buffer's encoder and its saves run in the buffer's folder: an
    // encoder named by a path relative to this process's folder is the one
    // that runs all the same.
    const wxString here = m_folder + "/here";
    ASSERT_TRUE(wxMkdir(here) && wxMkdir(here + "/bin"));
    const wxString before = wxGetCwd();
    ASSERT_TRUE(wxSetWorkingDirectory(here));
    struct Back
    {
        wxString folder;
        ~Back() { wxSetWorkingDirectory(folder); }
    } back{before};
    const auto relative = [&](const wxString& path) {
        const wxString name = "bin/" + wxFileName(path).GetFullName();
        EXPECT_EQ(symlink(path.fn_str(), (here + "/" + name).fn_str()), 0);
        return name;
    };
    RecordingRequest arm = Request();
    arm.encoderPath = relative(arm.encoderPath);
    ASSERT_TRUE(recorder.StartReplay(arm, std::chrono::seconds(5)));
    const wxString buffer = recorder.ArmedReplay()->Folder();
    ASSERT_TRUE(WaitFor([&] { return recorder.ElapsedSeconds() >= 2; }));

    RecordingRequest save = Request();
    save.folder = videos + "/";
    save.encoderPath = relative(
        WrappedEncoder("talking-ffmpeg", "concat:", "head -c 300000 /dev/zero | tr '\\0' x >&2"));
    ASSERT_TRUE(recorder.SaveReplay(save));
    ASSERT_TRUE(WaitFor([&] { return !m_observer.finished.empty(); }));
    EXPECT_TRUE(m_observer.finished[0].videoWritten) << m_observer.finished[0].failure;
    EXPECT_GE(std::stod(ProbeVideo(m_observer.finished[0].output).at("duration")), 1.5);
    const wxArrayString written = FilesIn(videos);
    ASSERT_EQ(written.size(), 1u);
    wxRemoveFile(written[0]);
    m_observer.finished.clear();

    const wxString pidFile = m_folder + "/copy.pid";
    save.encoderPath =
        WrappedEncoder("stalling-ffmpeg", "concat:", "echo $$ > '" + pidFile.utf8_string() +
                                                         "'; kill -STOP $$");
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(recorder.SaveReplay(save));
    ASSERT_TRUE(WaitFor([&] { return ReadPid(pidFile) > 0; }));
    recorder.StopReplay();
    // Ten seconds and a tenth of the few seconds saved.
    const bool ended = WaitFor([&] { return !recorder.HasWorkLeft(); }, std::chrono::seconds(40));
    const long pid = ReadPid(pidFile);
    if (!ended)
        kill(pid, SIGKILL);
    ASSERT_TRUE(ended);
    EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(10));

    ASSERT_EQ(m_observer.finished.size(), 1u);
    const RecordingEnd& end = m_observer.finished[0];
    EXPECT_EQ(end.kind, RecordingEnd::Kind::ReplaySave);
    EXPECT_FALSE(end.videoWritten);
    EXPECT_TRUE(end.failure.StartsWith("The encoder did not complete " + end.output + " within 11 seconds"))
        << end.failure;
    EXPECT_TRUE(FilesIn(videos).empty());
    EXPECT_TRUE(WaitFor([&] { return !wxDirExists(buffer); }));
    EXPECT_FALSE(recorder.ReplayArmed());
    EXPECT_NE(kill(pid, 0), 0);
}

// A countdown launches the encoder once it is over: meanwhile no encoder
// runs and nothing is grabbed, the seconds left go down one by one, and the
// first frame is grabbed after the countdown.
TEST_F(RecorderWithoutDisplay, ACountdownLaunchesTheEncoderOnceItIsOver)
{
    Recorder recorder(m_observer, m_source);
    const int port = LoopbackListener().Port();
    ASSERT_TRUE(recorder.Listen(port));
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(recorder.Start(Request(), kAnyEncoding, std::chrono::seconds(2)));
    EXPECT_EQ(recorder.State(), RecorderState::CountingDown);
    EXPECT_EQ(recorder.CountdownLeft(), 2);
    EXPECT_FALSE(recorder.CanStart());
    EXPECT_TRUE(recorder.CanStop());
    EXPECT_FALSE(recorder.CanPause());
    EXPECT_EQ(recorder.EncodersRunning(), 0u);
    // A second Start meanwhile launches nothing more.
    EXPECT_FALSE(recorder.Start(Request(), kAnyEncoding, std::chrono::seconds(2)));
    EXPECT_TRUE(m_observer.notStarted.empty());

    const int changesBefore = m_observer.changes;
    // The observer hears of each new second.
    ASSERT_TRUE(WaitFor([&] { return m_observer.changes > changesBefore; }));
    EXPECT_EQ(recorder.CountdownLeft(), 1);
    EXPECT_EQ(m_source.Grabs(), 0);
    ASSERT_TRUE(WaitFor([&] { return m_source.Grabs() > 0; }, std::chrono::seconds(30)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(recorder.CountdownLeft(), std::nullopt);
    EXPECT_EQ(recorder.EncodersRunning(), 1u);

    ASSERT_TRUE(WaitFor([&] { return recorder.Stats().framesSent >= 10; }));
    recorder.Stop();
    ASSERT_TRUE(WaitFor([&] { return recorder.EncodersRunning() == 0; }, std::chrono::seconds(60)));
    ASSERT_EQ(m_observer.finished.size(), 1u);
    EXPECT_TRUE(m_observer.finished[0].videoWritten) << m_observer.finished[0].failure;
}

// Stop during the countdown: nothing is launched, then or later, no file is
// left, and the end is told as one stopped before it started (no failure).
// The recorder is ready for the next Start.
TEST_F(RecorderWithoutDisplay, StopDuringTheCountdownLaunchesNothing)
{
    Recorder recorder(m_observer, m_source);
    const int port = LoopbackListener().Port();
    ASSERT_TRUE(recorder.Listen(port));
    ASSERT_TRUE(recorder.Start(Request(), kAnyEncoding, std::chrono::seconds(1)));
    recorder.Stop();
    EXPECT_EQ(recorder.State(), RecorderState::Idle);
    EXPECT_EQ(recorder.CountdownLeft(), std::nullopt);
    ASSERT_EQ(m_observer.finished.size(), 1u);
    EXPECT_TRUE(m_observer.finished[0].stoppedBeforeStart);
    EXPECT_FALSE(m_observer.finished[0].videoWritten);
    EXPECT_TRUE(m_observer.finished[0].failure.empty());
    EXPECT_TRUE(m_observer.notStarted.empty());

    // Past the moment the countdown would have ended.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    WaitFor([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(recorder.EncodersRunning(), 0u);
    EXPECT_EQ(m_source.Grabs(), 0);
    EXPECT_TRUE(Children().empty());
    wxArrayString files;
    wxDir::GetAllFiles(m_folder, &files);
    EXPECT_TRUE(files.empty()) << files[0];
    EXPECT_EQ(m_observer.finished.size(), 1u);

    ASSERT_TRUE(recorder.Start(Request()));
    ASSERT_TRUE(WaitFor([&] { return recorder.State() == RecorderState::Streaming; }));
    recorder.Stop();
    ASSERT_TRUE(WaitFor([&] { return recorder.EncodersRunning() == 0; }, std::chrono::seconds(60)));
}

// What would refuse the launch refuses the Start at once, rather than after
// the countdown.
TEST_F(RecorderWithoutDisplay, AStartThatCannotLaunchIsRefusedBeforeTheCountdown)
{
    Recorder recorder(m_observer, m_source);
    const int port = LoopbackListener().Port();
    ASSERT_TRUE(recorder.Listen(port));
    wxLogNull quiet;
    RecordingRequest noEncoder = Request();
    noEncoder.encoderPath = m_folder + "/no-such-encoder";
    RecordingRequest noFolder = Request();
    noFolder.folder = m_folder + "/no-such-folder/";
    for (const RecordingRequest& request : {noEncoder, noFolder})
    {
        EXPECT_FALSE(recorder.Start(request, kAnyEncoding, std::chrono::seconds(3)));
        EXPECT_EQ(recorder.State(), RecorderState::Idle);
    }
    ASSERT_EQ(m_observer.notStarted.size(), 2u);
    EXPECT_TRUE(m_observer.notStarted[0].Contains("no-such-encoder")) << m_observer.notStarted[0];
    EXPECT_TRUE(m_observer.notStarted[1].Contains("no-such-folder")) << m_observer.notStarted[1];
    EXPECT_TRUE(m_observer.finished.empty());
}

// The base library's application and event loop: no display is opened. The
// program links the toolkit too, whose wxTheApp would take the application
// for a GUI one: it is asked for as the base library's.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxAppConsole::SetInstance(new wxAppConsole);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv))
        return 1;
    wxAppConsole::GetInstance()->CallOnInit();
    // The toolkit's application sets sockets up on its own; the base one
    // leaves it to the program.
    wxSocketBase::Initialize();
    int result = 1;
    {
        std::unique_ptr<wxEventLoopBase> loop(wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
        wxEventLoopActivator activate(loop.get());
        result = RUN_ALL_TESTS();
    }
    wxEntryCleanup();
    return result;
}
