// The one connection to the sound server that the capture, the list of
// sources and the watch share, against a real private pulseaudio (the test
// runs under scripts/with-pulse.sh): no server, a server that goes away,
// and many connections made and ended in a row.
#include "sound/pulse_connection.h"
#include "sound/sound_capture.h"
#include "sound/sound_sources.h"
#include "run_command.h"
#include "scoped_env.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <pulse/context.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace std::chrono_literals;

// Long enough for a loaded machine; only a hang reaches it.
constexpr auto kPatience = 20s;


// A socket that takes connections and never says a word, as a server that
// hangs right after accepting.
class SilentServer
{
public:
    SilentServer()
    {
        char dir[] = "/tmp/tarvion-silent-XXXXXX";
        if (!mkdtemp(dir))
            return;
        m_dir = dir;
        m_path = m_dir + "/native";
        m_fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", m_path.c_str());
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_fd, 128) != 0)
        {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~SilentServer()
    {
        if (m_fd >= 0)
            close(m_fd);
        unlink(m_path.c_str());
        rmdir(m_dir.c_str());
    }
    bool Ok() const { return m_fd >= 0; }
    std::string Address() const { return "unix:" + m_path; }

private:
    std::string m_dir;
    std::string m_path;
    int m_fd = -1;
};

// A pulseaudio of its own, started by scripts/with-pulse.sh, that the test
// may freeze and kill: the private server the other tests share must stay.
class DisposableServer
{
public:
    DisposableServer()
    {
        // The script ends, and cleans up after the server, once its
        // command sees the server gone.
        const std::string command = std::string(TARVION_WITH_PULSE) +
                                    " sh -c 'echo \"$PULSE_SERVER $TARVION_PULSE_PID\";"
                                    " while pactl info >/dev/null 2>&1; do sleep 0.2; done'";
        m_pipe = popen(command.c_str(), "r");
        char line[512] = {};
        if (!m_pipe || !fgets(line, sizeof line, m_pipe))
            return;
        char address[400] = {};
        if (std::sscanf(line, "%399s %d", address, &m_server) == 2)
            m_address = address;
    }
    ~DisposableServer()
    {
        Crash();
        if (m_pipe)
            pclose(m_pipe);
    }
    DisposableServer(const DisposableServer&) = delete;
    DisposableServer& operator=(const DisposableServer&) = delete;

    bool Ok() const { return !m_address.empty() && m_server > 0; }
    const std::string& Address() const { return m_address; }

    // Stopped, it takes connections (the kernel queues them) and answers
    // none: a connection waits in its handshake.
    void Freeze() { kill(m_server, SIGSTOP); }
    // Gone at once, as a server that crashes: its clients' sockets close.
    void Crash()
    {
        if (m_server > 0)
            kill(m_server, SIGKILL);
    }

private:
    FILE* m_pipe = nullptr;
    std::string m_address;
    int m_server = -1;
};

// How many entries a folder of /proc holds: the process's open files or its
// threads.
size_t Entries(const char* folder)
{
    size_t count = 0;
    if (DIR* dir = opendir(folder))
    {
        while (const dirent* entry = readdir(dir))
        {
            if (entry->d_name[0] != '.')
                ++count;
        }
        closedir(dir);
    }
    return count;
}

// The clients the shared server counts (the asking pactl among them).
size_t ServerClients()
{
    const std::string listed = Run("pactl list short clients 2>/dev/null");
    size_t lines = 0;
    for (char c : listed)
        lines += c == '\n';
    return lines;
}

// How often each handler was called.
struct Told
{
    std::atomic<int> ready{0};
    std::atomic<int> failed{0};

    PulseConnection::Handlers Handlers()
    {
        return {[this](pa_context*) { ++ready; }, [this] { ++failed; }};
    }
};
}

// A server that is not there fails the connection at once, told once; one
// that accepts and says nothing leaves it connecting until the deadline, and
// the connection is ended all the same. Either way, a bounded wait returns.
TEST(PulseConnection, NoServerFailsWithinItsBound)
{
    SilentServer silent;
    ASSERT_TRUE(silent.Ok());
    struct Case
    {
        const char* name;
        std::string address;
        std::chrono::milliseconds bound;
        bool failed;
        std::string error;
    };
    const Case cases[] = {
        {"no socket", "unix:/nonexistent/tarvion/native", kSoundServerTimeout, true,
         "Connection refused"},
        {"a socket that never answers", silent.Address(), 300ms, false, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Told told;
        {
            ScopedEnv address("PULSE_SERVER", c.address);
            PulseConnection connection(told.Handlers());
            connection.Connect();
            std::unique_lock<PulseConnection> lock(connection);
            EXPECT_FALSE(connection.WaitUntilSettled(lock, SoundClock::now() + c.bound));
            EXPECT_EQ(connection.Failed(), c.failed);
            EXPECT_EQ(connection.Error(), c.error);
        }
        EXPECT_EQ(told.ready, 0);
        EXPECT_EQ(told.failed, c.failed ? 1 : 0);
    }
}

// A real server that dies, while it answers the connection's handshake or
// once the connection is ready: the connection fails, told once, and is
// ended without waiting on the dead server.
TEST(PulseConnection, AServerThatGoesAwayIsToldOnce)
{
    struct Case
    {
        const char* name;
        bool frozen;  // killed while it holds the connection in its handshake
    };
    for (const Case& c : {Case{"mid-connection", true}, Case{"once ready", false}})
    {
        SCOPED_TRACE(c.name);
        DisposableServer server;
        ASSERT_TRUE(server.Ok());
        ScopedEnv address("PULSE_SERVER", server.Address());
        Told told;
        {
            if (c.frozen)
                server.Freeze();
            PulseConnection connection(told.Handlers());
            connection.Connect();
            std::unique_lock<PulseConnection> lock(connection);
            if (c.frozen)
            {
                EXPECT_FALSE(connection.WaitUntilSettled(lock, SoundClock::now() + 200ms));
                EXPECT_FALSE(connection.Failed());
            }
            else
            {
                ASSERT_TRUE(connection.WaitUntilSettled(lock, SoundClock::now() + kPatience));
            }
            server.Crash();
            EXPECT_TRUE(connection.WaitUntil(lock, SoundClock::now() + kPatience,
                                             [&] { return connection.Failed(); }));
            EXPECT_FALSE(connection.Error().empty());
        }
        EXPECT_EQ(told.ready, c.frozen ? 0 : 1);
        EXPECT_EQ(told.failed, 1);
    }
}

// libpulse 16 can spin for ever in its own thread when the server dies while
// it sets up the ring buffer it shares with the server (a memfd the server
// hands over once shared memory is agreed on), and whoever then takes the
// loop's lock waits for good. A connection that uses no shared memory never
// sets one up: ready and recording, it maps no memory shared with the server.
TEST(PulseConnection, NoRingBufferIsSharedWithTheServer)
{
    // The memory shared with the server is mapped from memfds.
    const auto memfds = [] {
        std::ifstream maps("/proc/self/maps");
        size_t count = 0;
        for (std::string line; std::getline(maps, line);)
            count += line.find("/memfd:pulseaudio") != std::string::npos;
        return count;
    };
    const size_t before = memfds();
    Told told;
    PulseConnection connection(told.Handlers());
    connection.Connect();
    {
        std::unique_lock<PulseConnection> lock(connection);
        ASSERT_TRUE(connection.WaitUntilSettled(lock, SoundClock::now() + kPatience));
    }
    SoundCapture capture({""}, [](int, const float*, size_t, SoundClock::time_point) {});
    capture.WaitUntilRecording(SoundClock::now() + kPatience);
    ASSERT_FALSE(capture.Ended(0));
    EXPECT_EQ(memfds(), before);
}

// What the server's death means to those that hold a connection: the watch
// tells the recording once, the capture's stream ends.
TEST(PulseConnection, TheWatchAndTheCaptureHearOfTheServersDeath)
{
    DisposableServer server;
    ASSERT_TRUE(server.Ok());
    ScopedEnv address("PULSE_SERVER", server.Address());
    std::atomic<int> lost{0};
    {
        SoundSourceWatch watch("", [&] { ++lost; });
        SoundCapture capture({""}, [](int, const float*, size_t, SoundClock::time_point) {});
        capture.WaitUntilRecording(SoundClock::now() + kPatience);
        ASSERT_FALSE(capture.Ended(0));
        EXPECT_EQ(lost, 0);

        server.Crash();
        EXPECT_TRUE(WaitUntil([&] { return lost > 0 && capture.Ended(0); }, kPatience));
    }
    EXPECT_EQ(lost, 1);
}

// Connections made and ended in a row, ready or still connecting or refused,
// bare or held by the capture, the watch and the list of sources, give back
// every thread and file, and the server lets go of every client.
TEST(PulseConnection, ManySetUpsAndTearDownsLeaveNothingBehind)
{
    SilentServer silent;
    ASSERT_TRUE(silent.Ok());
    const std::string shared = std::getenv("PULSE_SERVER") ? std::getenv("PULSE_SERVER") : "";
    struct Case
    {
        const char* name;
        std::function<void()> setUpAndTearDown;
    };
    const Case cases[] = {
        {"ready",
         [] {
             Told told;
             PulseConnection connection(told.Handlers());
             connection.Connect();
             std::unique_lock<PulseConnection> lock(connection);
             EXPECT_TRUE(connection.WaitUntilSettled(lock, SoundClock::now() + kPatience));
         }},
        {"ended while connecting",
         [] {
             Told told;
             PulseConnection connection(told.Handlers());
             connection.Connect();
         }},
        {"never connected",
         [] {
             Told told;
             PulseConnection connection(told.Handlers());
         }},
        {"refused",
         [] {
             ScopedEnv nowhere("PULSE_SERVER", "unix:/nonexistent/tarvion/native");
             Told told;
             PulseConnection connection(told.Handlers());
             connection.Connect();
         }},
        {"silent server",
         [&] {
             ScopedEnv quiet("PULSE_SERVER", silent.Address());
             Told told;
             PulseConnection connection(told.Handlers());
             connection.Connect();
         }},
        {"capture",
         [] {
             SoundCapture capture({"", "tarvion_test.monitor"},
                                  [](int, const float*, size_t, SoundClock::time_point) {});
             capture.WaitUntilRecording(SoundClock::now() + kPatience);
             EXPECT_FALSE(capture.Ended(0));
         }},
        {"capture ended while connecting",
         [] { SoundCapture capture({""}, [](int, const float*, size_t, SoundClock::time_point) {}); }},
        {"watch", [] { SoundSourceWatch watch("", [] {}); }},
        {"list of sources", [] { EXPECT_TRUE(QuerySoundServer().reachable); }},
    };

    // Once first: libpulse keeps a few things for the process's whole life.
    for (const Case& c : cases)
        c.setUpAndTearDown();
    const size_t files = Entries("/proc/self/fd");
    const size_t threads = Entries("/proc/self/task");
    const size_t clients = ServerClients();

    constexpr int kRounds = 50;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < kRounds; ++round)
            c.setUpAndTearDown();
        EXPECT_EQ(Entries("/proc/self/fd"), files);
        EXPECT_EQ(Entries("/proc/self/task"), threads);
        // The server lets go of a client when it reads the end of its
        // connection, a moment after the client has closed it.
        EXPECT_TRUE(WaitUntil([&] { return ServerClients() == clients; }, kPatience))
            << ServerClients() << " clients, " << clients << " before";
    }
}

// With no file descriptor left (a process that leaks them, a low limit), the
// loop cannot be made: each user answers as when no server runs, rather than
// the process aborting.
TEST(PulseConnection, NoFileDescriptorLeftFailsLikeNoServer)
{
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit low = old;
    low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 256);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    for (int fd; (fd = fcntl(0, F_DUPFD_CLOEXEC, 0)) >= 0;)
        taken.push_back(fd);

    Told told;
    bool failed = false;
    {
        PulseConnection connection(told.Handlers());
        connection.Connect();
        std::unique_lock<PulseConnection> lock(connection);
        EXPECT_FALSE(connection.WaitUntilSettled(lock, SoundClock::now() + kSoundServerTimeout));
        failed = connection.Failed();
    }
    const SoundServer server = QuerySoundServer();
    std::atomic<int> lost{0};
    bool ended = false;
    {
        SoundSourceWatch watch("", [&] { ++lost; });
        SoundCapture capture({""}, [](int, const float*, size_t, SoundClock::time_point) {});
        capture.WaitUntilRecording(SoundClock::now() + kSoundServerTimeout);
        ended = capture.Ended(0);
    }

    for (int fd : taken)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &old);

    EXPECT_TRUE(failed);
    EXPECT_EQ(told.failed, 1);
    EXPECT_FALSE(server.reachable);
    EXPECT_FALSE(server.error.empty());
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(ended);
}
