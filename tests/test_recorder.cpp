// The recorder driven directly, without the main window: which port it
// listens on, what Start does when it cannot record, connections it must
// refuse, names it must not reuse, the memory a large region takes, and the
// speed its encoder is told.
#include "gui_support.h"
#include "loopback.h"
#include "media_probe.h"
#include "test_client.h"

#include "capture/screen_grabber.h"
#include "recording/recorder.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <functional>
#include <thread>

namespace
{
#if defined(__SANITIZE_ADDRESS__)
// Two tests read or limit the process's address space and skip themselves when this is true. GCC
// defines the macro under -fsanitize=address. Both branches must define the constant, because the
// tests use it in a plain if.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// Keeps what a recorder reports, for a test to compare afterwards. The event lines are joined as
// they come, without a separator added here, so a test that counts them counts their newlines. The
// finished list gets one entry for each recording reported ended, so comparing it with {true}
// checks both that a video was written and that the end was told once.
class Observer : public RecorderObserver
{
public:
    void OnRecorderEventLine(const wxString& line) override { lines += line; }
    void OnRecorderChanged() override { ++changes; }
    void OnRecordingFinished(const RecordingEnd& end) override
    {
        finished.push_back(end.videoWritten);
    }

    wxString lines;
    int changes = 0;
    std::vector<bool> finished;
};

// Gives each test a temporary folder, an observer and a grabber, and leaves the recorder to the
// test. The observer and grabber are members, so they outlive a recorder made inside a test body,
// which holds on to them until it is destroyed.
class RecorderTest : public GuiTest
{
protected:
    // The folder ends in a slash because the file name is joined straight onto it. Tests that
    // stream to a plain client take only the capture part of this request and start no encoder
    // with it.
    RecordingRequest Request(const wxSize& size = wxSize(160, 120),
                             const wxString& encoder = "/usr/bin/ffmpeg")
    {
        RecordingRequest request;
        request.encoderPath = encoder;
        request.folder = m_tempDir + "/";
        request.capture.size = size;
        return request;
    }

    wxString Script(const wxString& name, const std::string& body)
    {
        // The scripts need bash rather than a plain sh: they connect through /dev/tcp and read
        // $BASHPID, which are bash's own features.
        return WriteScript(m_tempDir + "/" + name, body, "/bin/bash");
    }

    // True as soon as the kernel completes the connection, which it does for a listening socket
    // even before the program accepts. So true says that something listens on the port, not that
    // anything was served. The connection is closed again at once.
    static bool CanConnect(int port)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        return connected;
    }

    static bool Streams(Recorder& recorder, TestClient& client)
    {
        // The client is read on each turn of the wait, so that a full socket does not hold up the
        // frames. Both conditions are needed: the state shows what the recorder believes, the
        // received bytes show that frames really arrived.
        return WaitFor([&] {
            client.Drain();
            return recorder.State() == RecorderState::Streaming && !client.received.empty();
        });
    }

    // The memory the process holds, in use or not yet touched.
    static long MappedKilobytes()
    {
        std::ifstream status("/proc/self/status");
        std::string key;
        long value = 0;
        while (status >> key)
        {
            // The file is read word by word, so the numbers and units of other lines simply pass
            // by as keys that do not match. The word after "VmSize:" is the size in kilobytes. It
            // counts mapped address space, so memory that was freed but kept by the allocator
            // still shows.
            if (key == "VmSize:")
            {
                status >> value;
                return value;
            }
        }
        return 0;
    }

    Observer m_observer;
    ScreenGrabber m_grabber;
};
}

TEST_F(RecorderTest, ANewPortIsTakenAtOnceWhenIdleAndAfterTheRecordingOtherwise)
{
    LogCapture log;
    Recorder recorder(m_observer, m_grabber);
    // This is what a client gets when it connects by itself, without Start having launched an
    // encoder for it.
    recorder.SetLiveCapture(Request().capture);
    const int first = FreePort();
    ASSERT_TRUE(recorder.Listen(first));
    EXPECT_EQ(recorder.ListeningPort(), first);

    // Idle: the new port at once, with the start-up lines; the old one closed.
    const int second = FreePort();
    recorder.ListenOn(second);
    EXPECT_EQ(recorder.ListeningPort(), second);
    EXPECT_EQ(log.LinesWith(wxString::Format("Creating server at 127.0.0.1:%d", second)), 1);
    EXPECT_EQ(log.LinesWith(wxString::Format("Server listening at 127.0.0.1:%d", second)), 1);
    PumpEvents();
    EXPECT_FALSE(CanConnect(first));
    EXPECT_EQ(recorder.RecordingsAccepted(), 0);

    // During a recording: the port changes once the recording has ended.
    {
        TestClient client(second);
        ASSERT_TRUE(Streams(recorder, client));
        const int third = FreePort();
        recorder.ListenOn(third);
        EXPECT_EQ(recorder.ListeningPort(), second);
        recorder.Stop();
        EXPECT_TRUE(WaitFor([&] { return recorder.State() == RecorderState::Idle; }));
        // Stop returns before the recording has ended, so the wait is needed. By the time the
        // state reads idle the postponed change must already be done, or a client connecting right
        // then would find the old port.
        EXPECT_EQ(recorder.ListeningPort(), third);
    }

    // A port another program holds: the one in use keeps serving.
    LoopbackListener holder;
    const int current = recorder.ListeningPort();
    recorder.ListenOn(holder.Port());
    EXPECT_EQ(recorder.ListeningPort(), current);
    EXPECT_EQ(log.LinesWith(wxString::Format("Warning: Port %d cannot be opened: Tarvion goes on "
                                             "listening on port %d",
                                             holder.Port(), current)),
              1)
        << log.Text();
    TestClient client(current);
    EXPECT_TRUE(Streams(recorder, client));
    // One stream ran on the second port and one on the third. The count belongs to the recorder,
    // not to a listener, so it goes on across port changes, and the failed change adds nothing.
    EXPECT_EQ(recorder.RecordingsAccepted(), 2);
}

TEST_F(RecorderTest, WithoutAListenerStartLaunchesNothingAndSaysWhy)
{
    LoopbackListener holder;  // another program on the port
    LogCapture log;
    Recorder recorder(m_observer, m_grabber);
    EXPECT_FALSE(recorder.Listen(holder.Port()));
    EXPECT_EQ(recorder.State(), RecorderState::NotListening);
    // The count, zero here, is read as a truth value.
    EXPECT_FALSE(recorder.RecordingsAccepted());

    EXPECT_FALSE(recorder.Start(Request()));
    EXPECT_EQ(log.LinesWith(wxString::Format("Error: Nothing can be recorded: port %d cannot be "
                                             "opened",
                                             holder.Port())),
              1)
        << log.Text();
    EXPECT_EQ(log.LinesWith("Video > Settings"), 1);
    EXPECT_EQ(recorder.EncodersRunning(), 0u);
    EXPECT_TRUE(Children().empty());

    // Nobody knocked at the other program's door.
    PumpEvents(std::chrono::milliseconds(300));
    // The holder's socket is made non-blocking first, as accept would otherwise wait forever in
    // the expected case of an empty queue. A negative result then means that no connection was
    // waiting. The 300 ms before it give an encoder launched by mistake the time to connect.
    const int flags = fcntl(holder.Fd(), F_GETFL);
    fcntl(holder.Fd(), F_SETFL, flags | O_NONBLOCK);
    EXPECT_LT(accept(holder.Fd(), nullptr, nullptr), 0);

    // Given a free port, it listens and records again.
    recorder.ListenOn(FreePort());
    EXPECT_EQ(recorder.State(), RecorderState::Idle);
    EXPECT_EQ(recorder.RecordingsAccepted(), 0);
}

TEST_F(RecorderTest, StartListensAgainOnceThePortIsFree)
{
    // Another program held the port at start-up and has ended since.
    auto holder = std::make_unique<LoopbackListener>();
    // The holder lives on the heap so that it can let go of the port in the middle of the test,
    // after the number was read from it and the first Listen has failed.
    const int port = holder->Port();
    LogCapture log;
    Recorder recorder(m_observer, m_grabber);
    EXPECT_FALSE(recorder.Listen(port));
    holder.reset();

    EXPECT_TRUE(recorder.Start(Request()));
    EXPECT_EQ(recorder.ListeningPort(), port);
    // The log covers the failed Listen as well, so neither that nor the Start that recovers may
    // complain that nothing can be recorded.
    EXPECT_EQ(log.LinesWith("Nothing can be recorded"), 0) << log.Text();
    EXPECT_EQ(log.LinesWith(wxString::Format("Server listening at 127.0.0.1:%d", port)), 1)
        << log.Text();
    EXPECT_TRUE(WaitFor([&] { return recorder.State() == RecorderState::Streaming; },
                        std::chrono::seconds(20)));
    recorder.Stop();
    EXPECT_TRUE(WaitFor([&] { return recorder.EncodersRunning() == 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(log.LinesWith("Video written: "), 1) << log.Text();
}

TEST_F(RecorderTest, AConnectionWhoseEncoderWasStoppedIsRefused)
{
    // The connection reaches the event loop only after Stop, whichever
    // happens first of the encoder's end and the connection's turn: made
    // before Stop and still queued, or made after the encoder has ended by a
    // child of it that ignored the signal (no longer in its tree, left to
    // the init process).
    const std::string connect =
        "for a; do case \"$a\" in tcp://*) url=${a#tcp://};; esac; done\n"
        "connect() { exec 3<>/dev/tcp/${url%:*}/${url##*:}; }\n";
    // Three files let the test and the script wait for each other: the script writes "ready" when
    // it has connected or its child is in place, the test writes "go" when the encoder has ended,
    // and "child" holds the process id to kill at the end.
    const std::string ready = m_tempDir.utf8_string() + "/ready";
    const std::string go = m_tempDir.utf8_string() + "/go";
    const std::string child = m_tempDir.utf8_string() + "/child";
    struct Case
    {
        const char* name;
        std::string body;
        const char* refusal;
    };
    // In the second case the subshell ignores TERM, and the sleep it turns into inherits that, so
    // it outlives the encoder. Because exec keeps the process id, the number written to the child
    // file still names that process at the end of the test. Its output goes to /dev/null, so it
    // does not hold on to the encoder's.
    const Case cases[] = {
        {"queued before Stop", "connect\necho > '" + ready + "'\nsleep 20",
         "Refused"},
        {"made by a child after the encoder ended",
         "(\n"
         "  trap '' TERM\n"
         "  echo $BASHPID > '" + child + "'\n"
         "  echo > '" + ready + "'\n"
         "  while [ ! -e '" + go + "' ]; do sleep 0.02; done\n"
         "  connect\n"
         "  exec sleep 20\n"
         ") >/dev/null 2>&1 &\n"
         "sleep 20",
         "its encoder was stopped before it connected"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A "ready" left by the case before would end the wait below at once, and a "go" would let
        // the child connect before the encoder has ended.
        for (const std::string& file : {ready, go, child})
            std::remove(file.c_str());
        LogCapture log;
        Observer observer;
        Recorder recorder(observer, m_grabber);
        ASSERT_TRUE(recorder.Listen(FreePort()));
        ASSERT_TRUE(recorder.Start(Request(wxSize(160, 120), Script(c.name, connect + c.body))));
        EXPECT_EQ(recorder.State(), RecorderState::Starting);

        // The event loop is held until the script is ready.
        for (int i = 0; i < 1000 && !wxFileExists(ready); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The loop above sleeps instead of handling events, for at most 1000 x 10 ms = 10 s. A
        // connection made meanwhile therefore stays queued, and Stop comes before its turn.
        ASSERT_TRUE(wxFileExists(ready));
        recorder.Stop();
        EXPECT_EQ(log.LinesWith("Stopping the encoder that had not started recording yet."), 1);
        EXPECT_TRUE(WaitFor([&] { return recorder.EncodersRunning() == 0; }));
        // Written only after no encoder runs any more, which fixes the order for the second case:
        // encoder ended, then connection. The child looks only at whether the file exists. In the
        // first case nothing waits for it.
        wxFFile(go, "w").Write("go");

        EXPECT_TRUE(WaitFor([&] { return observer.lines.Contains("wxSOCKET_CONNECTION"); }));
        PumpEvents(std::chrono::milliseconds(200));
        EXPECT_EQ(recorder.RecordingsAccepted(), 0) << log.Text();
        EXPECT_EQ(log.LinesWith("accepted"), 0) << log.Text();
        EXPECT_EQ(log.LinesWith("Refused"), 1) << log.Text();
        EXPECT_EQ(log.LinesWith(c.refusal), 1) << log.Text();
        EXPECT_EQ(recorder.State(), RecorderState::Idle);
        // The name claimed for it is given back.
        wxArrayString videos;
        EXPECT_EQ(wxDir::GetAllFiles(m_tempDir, &videos, "*.mp4", wxDIR_FILES), 0u);

        wxString pid;
        // The child would otherwise sleep on for up to 20 s. The test for a positive number
        // matters, since kill with 0 would signal the test's own process group; an empty file
        // reads as 0. The first case writes no such file.
        if (wxFileExists(child) && wxFFile(child).ReadAll(&pid) && wxAtol(pid) > 0)
            kill(wxAtol(pid), SIGKILL);
    }
}

TEST_F(RecorderTest, AnEncoderThatConnectedWhileTheWindowWasBusyIsTaken)
{
    // A client's side of an established connection to the port, in the
    // kernel's table: the kernel completes it whether or not the program
    // has accepted it yet.
    const auto connectedTo = [](int port) {
        std::ifstream table("/proc/net/tcp");
        std::string line;
        // The first line of the table holds the column titles.
        std::getline(table, line);
        while (std::getline(table, line))
        {
            // An address reads as hexadecimal, such as 0100007F:1F90; the part after the colon is
            // the port, 0x1F90 = 8080. State 01 is an established connection. Matching the remote
            // column finds the client's end, whose remote port is the one the recorder listens on.
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            const auto colon = remote.find(':');
            if (state == "01" && colon != std::string::npos &&
                std::stoi(remote.substr(colon + 1), nullptr, 16) == port)
                return true;
        }
        return false;
    };

    LogCapture log;
    Recorder recorder(m_observer, m_grabber);
    const int port = FreePort();
    ASSERT_TRUE(recorder.Listen(port));
    const auto launched = std::chrono::steady_clock::now();
    ASSERT_TRUE(recorder.Start(Request()));

    // The window's thread handles no event while the encoder connects and
    // until its time to connect is over.
    bool connected = false;
    for (auto now = launched; now < launched + std::chrono::seconds(60);
         now = std::chrono::steady_clock::now())
    {
        // Once seen, the connection stays noted. The loop ends only when it was seen and 11 s have
        // passed: an encoder that connects after 2 s is still kept waiting until 11, one that
        // connects after 15 s ends the loop at once. After 60 s it gives up, and the assertion
        // below reports it.
        connected = connected || connectedTo(port);
        if (connected && now >= launched + std::chrono::seconds(11))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(connected);

    // The connection that waited is taken, not given up.
    EXPECT_TRUE(WaitFor([&] { return recorder.State() == RecorderState::Streaming; }))
        << log.Text();
    PumpEvents(std::chrono::milliseconds(500));
    recorder.Stop();
    ASSERT_TRUE(WaitFor([&] { return recorder.EncodersRunning() == 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(log.LinesWith("did not connect"), 0) << log.Text();
    EXPECT_EQ(log.LinesWith("Refused"), 0) << log.Text();
    EXPECT_EQ(log.LinesWith("couldn't accept"), 0) << log.Text();
    EXPECT_EQ(log.LinesWith("New client connection from 127.0.0.1:"), 1) << log.Text();
    EXPECT_EQ(m_observer.lines.Freq('\n'), 1) << m_observer.lines;
    EXPECT_EQ(m_observer.finished, std::vector<bool>{true});
    EXPECT_EQ(recorder.RecordingsAccepted(), 1);
}

TEST_F(RecorderTest, AConnectionWhoseClientHasGoneIsRefused)
{
    // Connections of this user, queued while the event loop is held, whose
    // client can take no frame any more when their turn comes.
    struct Case
    {
        const char* name;
        std::function<void(TestClient&)> leave;
        const char* refusal;
    };
    // Carries an open file from one end towards the other. The second end is never read, and both
    // stay open until the cases are done, so a socket sent through it remains in flight and keeps
    // its connection open without belonging to any process.
    int carrier[2] = {-1, -1};
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, carrier), 0);
    const Case cases[] = {
        {"closed its end", [](TestClient& client) { client.ShutdownWrite(); },
         "its client has already closed it."},
        // The socket stays open only as a file in flight to another process
        // that has not taken it yet, as when its holder is exiting.
        {"held by no process",
         [&](TestClient& client) {
             const int fd = client.Release();
             char byte = 0;
             // A stream socket needs at least one byte of ordinary data to carry a file descriptor
             // along, hence this byte and the expected result of 1 from sendmsg.
             iovec data{&byte, 1};
             // The buffer must be aligned as the header that is written into it. Its size is
             // CMSG_SPACE, with the padding after the data, while the header's own length is
             // CMSG_LEN, without it: on 64-bit Linux 24 and 20 bytes for one int.
             alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
             msghdr message{};
             message.msg_iov = &data;
             message.msg_iovlen = 1;
             message.msg_control = control;
             message.msg_controllen = sizeof control;
             cmsghdr* header = CMSG_FIRSTHDR(&message);
             header->cmsg_level = SOL_SOCKET;
             header->cmsg_type = SCM_RIGHTS;
             header->cmsg_len = CMSG_LEN(sizeof(int));
             std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
             ASSERT_EQ(sendmsg(carrier[0], &message, 0), 1);
             // The message in flight holds its own reference to the socket, so this close takes it
             // from the process without ending the connection.
             close(fd);
         },
         "no process holds it any more."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        Observer observer;
        Recorder recorder(observer, m_grabber);
        recorder.SetLiveCapture(Request().capture);
        ASSERT_TRUE(recorder.Listen(FreePort()));
        TestClient client(recorder.ListeningPort());
        ASSERT_TRUE(client.Connected());
        c.leave(client);

        EXPECT_TRUE(WaitFor([&] { return observer.lines.Contains("wxSOCKET_CONNECTION"); }));
        // The event shows that the connection had its turn; the extra time would let a wrongly
        // accepted stream show itself before the counts are checked.
        PumpEvents(std::chrono::milliseconds(200));
        EXPECT_EQ(recorder.RecordingsAccepted(), 0) << log.Text();
        EXPECT_EQ(log.LinesWith("Refused"), 1) << log.Text();
        EXPECT_EQ(log.LinesWith(c.refusal), 1) << log.Text();
        EXPECT_EQ(recorder.State(), RecorderState::Idle);
    }
    close(carrier[0]);
    close(carrier[1]);
}

TEST_F(RecorderTest, TwoRecordingsNeverShareAFileName)
{
    // The names of this second and the next few are taken by files.
    std::vector<wxString> taken;
    const wxDateTime now = wxDateTime::Now();
    for (int s = 0; s < 4; ++s)
    {
        const wxString path =
            m_tempDir + "/Video" + (now + wxTimeSpan::Seconds(s)).Format("%Y%m%d%H%M%S") + ".mp4";
        wxFFile(path, "w").Write("someone else's");
        taken.push_back(path);
    }

    LogCapture log;
    Recorder recorder(m_observer, m_grabber);
    ASSERT_TRUE(recorder.Listen(FreePort()));
    ASSERT_TRUE(recorder.Start(Request()));
    ASSERT_TRUE(WaitFor([&] { return recorder.State() == RecorderState::Streaming; },
                        std::chrono::seconds(20)));
    PumpEvents(std::chrono::milliseconds(500));
    recorder.Stop();
    ASSERT_TRUE(WaitFor([&] { return recorder.EncodersRunning() == 0; }, std::chrono::seconds(30)));

    // The plain name is taken whichever of the four seconds Start falls into, so the recorder must
    // go on to the name with "-2". The checks below make sure that the files already there were
    // not written to.
    EXPECT_EQ(log.LinesWith("-2.mp4 ("), 1) << log.Text();
    EXPECT_EQ(log.LinesWith("Video written: "), 1) << log.Text();
    EXPECT_EQ(m_observer.finished, std::vector<bool>{true});
    for (const wxString& path : taken)
    {
        wxFFile file(path, "r");
        wxString content;
        file.ReadAll(&content);
        EXPECT_EQ(content, "someone else's") << path;
    }
}

TEST_F(RecorderTest, TwoProgramsSharingAFolderNeverShareAFileName)
{
    // Two recorders that know nothing of each other's encoders, as two
    // programs on their own ports, start in the same second.
    LogCapture log;
    Observer observers[2];
    Recorder first(observers[0], m_grabber);
    ScreenGrabber secondGrabber;
    Recorder second(observers[1], secondGrabber);
    ASSERT_TRUE(first.Listen(FreePort()));
    ASSERT_TRUE(second.Listen(FreePort()));
    // The two starts follow each other directly. As the names are only as fine as a second, both
    // recorders usually want the same one, and the second must see that the first has claimed it
    // although neither encoder may have written anything yet.
    ASSERT_TRUE(first.Start(Request()));
    ASSERT_TRUE(second.Start(Request()));
    const auto streaming = [](Recorder& r) { return r.State() == RecorderState::Streaming; };
    ASSERT_TRUE(WaitFor([&] { return streaming(first) && streaming(second); },
                        std::chrono::seconds(20)))
        << log.Text();
    PumpEvents(std::chrono::milliseconds(500));
    first.Stop();
    second.Stop();
    ASSERT_TRUE(WaitFor([&] { return first.EncodersRunning() + second.EncodersRunning() == 0; },
                        std::chrono::seconds(30)));

    EXPECT_EQ(log.LinesWith("Video written: "), 2) << log.Text();
    for (const Observer& observer : observers)
        EXPECT_EQ(observer.finished, std::vector<bool>{true}) << log.Text();
    wxArrayString videos;
    wxDir::GetAllFiles(m_tempDir, &videos, "*.mp4", wxDIR_FILES);
    EXPECT_EQ(videos.size(), 2u);
}

TEST_F(RecorderTest, StartIsRefusedWhileAnEncoderStartsOrAStreamRuns)
{
    LogCapture log;
    Recorder recorder(m_observer, m_grabber);
    ASSERT_TRUE(recorder.Listen(FreePort()));
    ASSERT_TRUE(recorder.Start(Request()));
    // As a held key repeats: a second Start a moment later.
    EXPECT_FALSE(recorder.Start(Request()));
    EXPECT_EQ(log.LinesWith("The encoder is still starting"), 1) << log.Text();
    ASSERT_TRUE(WaitFor([&] { return recorder.State() == RecorderState::Streaming; },
                        std::chrono::seconds(20)));
    EXPECT_FALSE(recorder.CanStart());
    EXPECT_FALSE(recorder.Start(Request()));
    EXPECT_EQ(log.LinesWith("A recording is already running"), 1) << log.Text();
    // Neither refused Start launched a process: the only child is the first encoder.
    EXPECT_EQ(Children().size(), 1u);

    PumpEvents(std::chrono::milliseconds(500));
    recorder.Stop();
    ASSERT_TRUE(WaitFor([&] { return recorder.EncodersRunning() == 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(log.LinesWith("Video written: "), 1) << log.Text();
    EXPECT_EQ(log.LinesWith("Nothing was recorded"), 0) << log.Text();
    wxArrayString files;
    wxDir::GetAllFiles(m_tempDir, &files, "*.mp4", wxDIR_FILES);
    EXPECT_EQ(files.size(), 1u);
}

// Pausing belongs to a recording that streams: with none, or while its
// encoder starts, it does nothing; a pause ends with its recording, and the
// next recording starts unpaused.
TEST_F(RecorderTest, OnlyAStreamingRecordingPausesAndTheNextOneStartsUnpaused)
{
    LogCapture log;
    Recorder recorder(m_observer, m_grabber);
    ASSERT_TRUE(recorder.Listen(FreePort()));
    EXPECT_FALSE(recorder.CanPause());
    EXPECT_FALSE(recorder.TogglePause());
    ASSERT_TRUE(recorder.Start(Request()));
    EXPECT_FALSE(recorder.TogglePause()) << "paused while the encoder starts";
    EXPECT_FALSE(recorder.IsPaused());
    // The first round uses the recording started above, the second starts its own. Each is stopped
    // while paused, so the second round shows that a pause does not carry over.
    for (int recording = 0; recording < 2; ++recording)
    {
        SCOPED_TRACE(recording);
        if (recording > 0)
        {
            ASSERT_TRUE(recorder.Start(Request()));
        }
        ASSERT_TRUE(WaitFor([&] { return recorder.State() == RecorderState::Streaming; },
                            std::chrono::seconds(20)));
        EXPECT_FALSE(recorder.IsPaused()) << "a new recording starts paused";
        EXPECT_TRUE(recorder.TogglePause());
        EXPECT_TRUE(recorder.IsPaused());
        recorder.Stop();
        EXPECT_FALSE(recorder.TogglePause()) << "a recording being stopped was resumed";
        ASSERT_TRUE(WaitFor([&] { return recorder.EncodersRunning() == 0; },
                            std::chrono::seconds(30)));
        EXPECT_FALSE(recorder.IsPaused());
    }
    EXPECT_EQ(log.LinesWith("Recording paused"), 2) << log.Text();
    EXPECT_EQ(log.LinesWith("Recording resumed"), 0) << log.Text();
    EXPECT_EQ(log.LinesWith("Video written: "), 2) << log.Text();
}

TEST_F(RecorderTest, AnEncoderThatGotNoPictureLeavesNoFileAndSaysSo)
{
    // It connects, but its connection is closed at once: a stream already
    // runs for another client.
    LogCapture log;
    Recorder recorder(m_observer, m_grabber);
    const int port = FreePort();
    ASSERT_TRUE(recorder.Listen(port));
    recorder.SetLiveCapture(Request().capture);
    // The delay leaves half a second for the other client to take the stream first. With exec,
    // ffmpeg replaces the script and keeps its process id, so the recorder still watches the
    // process it launched.
    const wxString encoder = Script("ffmpeg late", "sleep 0.5; exec /usr/bin/ffmpeg \"$@\"");
    ASSERT_TRUE(recorder.Start(Request(wxSize(160, 120), encoder)));
    TestClient other(port);
    ASSERT_TRUE(WaitFor([&] { return recorder.StreamedCapture() != nullptr; }));
    ASSERT_TRUE(WaitFor([&] { return recorder.EncodersRunning() == 0; }, std::chrono::seconds(30)));

    EXPECT_EQ(log.LinesWith("Video written"), 0) << log.Text();
    EXPECT_EQ(log.LinesWith("Error: Nothing was recorded"), 1) << log.Text();
    wxArrayString files;
    wxDir::GetAllFiles(m_tempDir, &files, "*.mp4", wxDIR_FILES);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(m_observer.finished, std::vector<bool>{false});
}

TEST_F(RecorderTest, AFrameBufferThatCannotBeHadEndsThatRecordingOnly)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers reserve more address space than any limit leaves";
    LogCapture log;
    Recorder recorder(m_observer, m_grabber);
    const int port = FreePort();
    ASSERT_TRUE(recorder.Listen(port));
    // A region of 8192 x 8192 needs 192 MB for its frame; the process may
    // have 64 MB more than it has now.
    CaptureRequest huge;
    huge.size = wxSize(8192, 8192);
    recorder.SetLiveCapture(huge);

    rlimit before{};
    getrlimit(RLIMIT_AS, &before);
    long size = 0;
    {
        std::ifstream status("/proc/self/status");
        std::string key;
        while (status >> key)
            if (key == "VmSize:")
                status >> size;
    }
    rlimit tight = before;
    // The size is in kilobytes and the limit in bytes: with 500000 kB mapped it becomes (500000 +
    // 65536) x 1024 = 579108864. Only the soft limit is lowered, so the process may raise it again
    // afterwards.
    tight.rlim_cur = static_cast<rlim_t>(size + 64 * 1024) * 1024;
    {
        TestClient client(port);
        setrlimit(RLIMIT_AS, &tight);
        const bool said = WaitFor([&] { return log.LinesWith("There is not enough memory") > 0; });
        // The limit holds for the whole process, the test's own code included, so it is lifted as
        // soon as the message was seen or the wait is over, before anything else is checked.
        setrlimit(RLIMIT_AS, &before);
        EXPECT_TRUE(said) << log.Text();
        EXPECT_TRUE(WaitFor([&] { return !client.Drain(); }));
        EXPECT_TRUE(client.received.empty());
    }
    EXPECT_EQ(log.LinesWith("Error: There is not enough memory for the frames of 8192x8192"), 1)
        << log.Text();
    EXPECT_EQ(recorder.State(), RecorderState::Idle);

    // The program goes on: the next recording, of a sane size, streams.
    CaptureRequest sane;
    sane.size = wxSize(64, 48);
    recorder.SetLiveCapture(sane);
    TestClient next(port);
    EXPECT_TRUE(Streams(recorder, next));
}

TEST_F(RecorderTest, ALargeRegionsMemoryIsGivenBackWhenItsRecordingEnds)
{
    if (kSanitized)
        GTEST_SKIP() << "the sanitizers keep freed memory in quarantine";
    LogCapture log;
    Recorder recorder(m_observer, m_grabber);
    const int port = FreePort();
    ASSERT_TRUE(recorder.Listen(port));
    CaptureRequest large;
    large.size = wxSize(8192, 4096);  // 96 MB a frame
    recorder.SetLiveCapture(large);

    const long idle = MappedKilobytes();
    {
        // The inner block destroys the client, with all it received, before the memory is measured
        // again; otherwise its own buffer would count as memory not given back.
        TestClient client(port);
        ASSERT_TRUE(Streams(recorder, client));
        // 8192 x 4096 pixels of 3 bytes are 96 MB, so growth of more than 80 MB shows that the
        // frame is really held. The bound of 20 MB at the end leaves room for small things but not
        // for a kept frame.
        EXPECT_GT(MappedKilobytes(), idle + 80 * 1024);
        recorder.Stop();
        EXPECT_TRUE(WaitFor([&] {
            client.Drain();
            return recorder.State() == RecorderState::Idle;
        }));
    }
    PumpEvents(std::chrono::milliseconds(100));
    EXPECT_LT(MappedKilobytes(), idle + 20 * 1024);
}

TEST_F(RecorderTest, TheResultLineGivesTheFilesFullPath)
{
    // A folder setting relative to the folder the program was started from.
    const wxString cwd = wxGetCwd();
    ASSERT_TRUE(wxSetWorkingDirectory(m_tempDir));
    ASSERT_TRUE(wxMkdir("relative videos"));
    LogCapture log;
    {
        // The recorder lives in its own block so that it is gone before the working directory is
        // changed back, as its folder is relative to that directory.
        Recorder recorder(m_observer, m_grabber);
        ASSERT_TRUE(recorder.Listen(FreePort()));
        RecordingRequest request = Request();
        request.folder = "relative videos/";
        ASSERT_TRUE(recorder.Start(request));
        ASSERT_TRUE(WaitFor([&] { return recorder.State() == RecorderState::Streaming; },
                            std::chrono::seconds(20)));
        PumpEvents(std::chrono::milliseconds(300));
        recorder.Stop();
        ASSERT_TRUE(
            WaitFor([&] { return recorder.EncodersRunning() == 0; }, std::chrono::seconds(30)));
    }
    wxSetWorkingDirectory(cwd);
    // The text stops at "Video" because the rest of the name depends on the time. The temporary
    // folder in front shows that the relative setting was resolved to a full path.
    EXPECT_EQ(log.LinesWith("Video written: " + m_tempDir + "/relative videos/Video"), 1)
        << log.Text();
}

// The encoder is told the speed chosen for the recording: the usual one
// for a small region, the setting's when it forces one, and for a region
// this machine's cores cannot encode at the usual speed a faster one; the
// pane says which, and why, whenever it is not the usual one. Only the
// H.264 formats follow it: a GIF's lossless intermediate keeps its own
// speed, and VP9 has none of x264's; neither is told of.
TEST_F(RecorderTest, TheEncoderIsToldItsSpeedAndThePaneSaysWhenItIsNotTheUsualOne)
{
    const wxString arguments = m_tempDir + "/arguments";
    // An encoder that notes its arguments and ends without connecting.
    const wxString encoder =
        Script("ffmpeg", "printf '%s\\n' \"$@\" >'" + arguments.ToStdString() + "'");
    const wxSize huge(7680, 4320);
    const EncoderSpeed hugeSpeed = SpeedThatKeepsUp(huge, 60, EncoderCores());
    const char* const forcedLine =
        "The encoder works at x264's ultrafast speed, as the settings file asks "
        "(vitesseEncodage=3).";
    const struct
    {
        const char* name;
        wxSize size;
        int framesPerSecond;
        EncoderSpeedSetting setting;
        VideoFormat format;
        const char* preset;  // none: no x264 preset at all
        const char* line;    // empty: no line about the speed
    } cases[] = {
        {"small, automatic", {160, 120}, 20, EncoderSpeedSetting::Automatic, VideoFormat::Mp4,
         "veryfast", ""},
        {"small, forced", {160, 120}, 20, EncoderSpeedSetting::UltraFast, VideoFormat::Mp4,
         "ultrafast", forcedLine},
        {"huge, automatic", huge, 60, EncoderSpeedSetting::Automatic, VideoFormat::Mp4,
         X264Preset(hugeSpeed),
         hugeSpeed == kUsualEncoderSpeed ? ""
                                         : "speed to keep up with 7680x4320 at 60 frames per "
                                           "second on this machine"},
        {"huge, the usual speed forced", huge, 60, EncoderSpeedSetting::VeryFast,
         VideoFormat::Mp4, "veryfast", ""},
        {"MKV, forced", {160, 120}, 20, EncoderSpeedSetting::UltraFast, VideoFormat::Mkv,
         "ultrafast", forcedLine},
        {"GIF, forced", {160, 120}, 20, EncoderSpeedSetting::SuperFast, VideoFormat::Gif,
         "ultrafast", ""},
        {"WebM, forced", {160, 120}, 20, EncoderSpeedSetting::UltraFast, VideoFormat::Webm,
         nullptr, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (wxFileExists(arguments))
            wxRemoveFile(arguments);
        LogCapture log;
        Recorder recorder(m_observer, m_grabber);
        ASSERT_TRUE(recorder.Listen(FreePort()));
        RecordingRequest request = Request(c.size, encoder);
        request.capture.framesPerSecond = c.framesPerSecond;
        EncodingOptions options;
        options.speed = c.setting;
        options.output.format = c.format;
        ASSERT_TRUE(recorder.Start(request, options));
        ASSERT_TRUE(WaitFor([&] { return recorder.EncodersRunning() == 0; },
                            std::chrono::seconds(30)));

        std::vector<std::string> args;
        std::ifstream in(arguments.ToStdString());
        for (std::string arg; std::getline(in, arg);)
            args.push_back(arg);
        ASSERT_FALSE(args.empty());
        const auto preset = std::find(args.begin(), args.end(), "-preset");
        if (c.preset)
        {
            ASSERT_TRUE(preset != args.end() && preset + 1 != args.end());
            EXPECT_EQ(*(preset + 1), c.preset);
        }
        else
        {
            EXPECT_TRUE(preset == args.end());
        }
        if (*c.line)
        {
            EXPECT_EQ(log.LinesWith(c.line), 1) << log.Text();
        }
        EXPECT_EQ(log.LinesWith("x264's"), *c.line ? 1 : 0) << log.Text();
    }
}
