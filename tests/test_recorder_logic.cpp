// The recorder's own logic, without a display: names that never collide,
// the frames a stop still owes, the owner of a connection asked from the
// kernel, an encoder's whole process tree, and file syncs off the caller's
// thread.
#include "encoder/file_sync.h"
#include "stream/frame_pacer.h"
#include "encoder/launcher.h"
#include "stream/peer_check.h"
#include "stream/process_tree.h"
#include "loopback.h"

#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace
{
// A connected pair on the loopback: the client's end, the server's end and
// both endpoints.
struct LoopbackPair
{
    // Constructed before the constructor's body needs its address, and destroyed only after the
    // destructor has closed both ends.
    LoopbackListener listener;
    int client = -1;
    int server = -1;
    Endpoint clientEnd{};
    Endpoint serverEnd{};

    // One thread can play both sides: the kernel completes the handshake for a listening socket,
    // so connect returns before accept is called. The client's port is read after connect, since
    // the kernel picks it then.
    LoopbackPair()
    {
        sockaddr_in addr = listener.Address();
        client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        sockaddr_in own{};
        socklen_t length = sizeof own;
        getsockname(client, reinterpret_cast<sockaddr*>(&own), &length);
        server = accept(listener.Fd(), nullptr, nullptr);
        clientEnd = *MakeEndpoint("127.0.0.1", ntohs(own.sin_port));
        serverEnd = *MakeEndpoint("127.0.0.1", static_cast<uint16_t>(listener.Port()));
    }
    // Closes whatever the two members hold at that moment, so a test that closes one of them early
    // must put another descriptor of its own in its place.
    ~LoopbackPair()
    {
        close(client);
        close(server);
    }
    // For a socket, fstat gives the inode number by which the kernel also names it in its socket
    // diagnostics.
    unsigned long ClientInode() const
    {
        struct stat info{};
        fstat(client, &info);
        return info.st_ino;
    }
};

// Asks the condition before the clock, so one that already holds passes whatever the limit. The
// wait can overrun the limit by a sleep and the time the condition itself takes.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = 10s)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}
}

TEST(RecordingNames, ANameTakenGetsTheNextFreeSuffix)
{
    const wxString base = "/v/Video20240101120000";
    // Suffixes start at -2, and the first free name wins: with only "-2" taken, the plain name is
    // still the answer.
    const struct
    {
        std::set<wxString> taken;
        wxString expected;
    } cases[] = {
        {{}, base + ".mp4"},
        {{base + ".mp4"}, base + "-2.mp4"},
        {{base + ".mp4", base + "-2.mp4", base + "-3.mp4"}, base + "-4.mp4"},
        {{base + "-2.mp4"}, base + ".mp4"},
    };
    for (const auto& c : cases)
    {
        // The set stands in for the folder, so no file is created or looked up.
        const wxString path = UniqueRecordingPath(
            "/v/", "20240101120000", [&](const wxString& p) { return c.taken.count(p) > 0; });
        EXPECT_EQ(path, c.expected);
    }
}

TEST(FramePacer, AStopOwesEveryFrameUpToItsMomentWithinTheBacklog)
{
    // The figures follow from one frame every 50 ms. At 1510 ms the frames of 50 to 1500 are due,
    // 30 in all. At 5010 ms 100 are due, of which the backlog of two seconds keeps 40 and 60 are
    // given up.
    const struct
    {
        const char* name;
        int stopAtMs;  // after a first frame sent at 0
        int owed;
        long givenUp;
    } cases[] = {
        {"on time", 10, 0, 0},
        {"one frame due", 60, 1, 0},
        {"behind by a second and a half", 1510, 30, 0},
        {"behind by five seconds: the backlog of two", 5010, 40, 60},
    };
    for (const auto& c : cases)
    {
        FramePacer pacer;
        const auto t0 = FramePacer::Clock::now();
        // The first frame goes out at t0, so the owed counts below leave it out.
        pacer.Sent(pacer.FramesDue(t0));
        const auto at = t0 + std::chrono::milliseconds(c.stopAtMs);
        EXPECT_EQ(pacer.FramesOwed(at), c.owed) << c.name;
        EXPECT_EQ(pacer.FramesGivenUp(), c.givenUp) << c.name;
        // An ordinary tick at the same moment gets at most four frames, even where a stop is owed
        // 40.
        EXPECT_LE(pacer.FramesDue(at), 4) << c.name;
    }
}

TEST(PeerOwner, OneQueryToTheKernelFindsExactlyThatConnection)
{
    LoopbackPair pair;
    ASSERT_GE(pair.server, 0);

    int error = -1;
    const auto entry = QuerySocket(pair.clientEnd, pair.serverEnd, &error);
    ASSERT_TRUE(entry) << "sock_diag: " << strerror(error);
    EXPECT_EQ(entry->owner, geteuid());
    EXPECT_EQ(entry->inode, pair.ClientInode());

    // Starts as the other value, so the check below shows that the lookup itself set it.
    PeerLookup how = PeerLookup::SocketTable;
    const auto found = FindLoopbackPeer(pair.clientEnd, pair.serverEnd, &how);
    ASSERT_TRUE(found);
    EXPECT_EQ(how, PeerLookup::SocketDiagnostics);
    EXPECT_EQ(found->inode, entry->inode);

    // The server's own end is another socket; a port nobody uses is none.
    const auto own = QuerySocket(pair.serverEnd, pair.clientEnd, &error);
    ASSERT_TRUE(own);
    EXPECT_NE(own->inode, entry->inode);
    Endpoint nobody = pair.clientEnd;
    nobody.port = static_cast<uint16_t>(pair.clientEnd.port + 1);
    EXPECT_FALSE(QuerySocket(nobody, pair.serverEnd, &error));
    // ENOENT tells "no such socket" from a query that could not be made.
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(FindLoopbackPeer(nobody, pair.serverEnd, &how));
    EXPECT_EQ(how, PeerLookup::SocketDiagnostics);
}

TEST(PeerOwner, AnotherUsersConnectionShowsItsOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    LoopbackListener listener;
    sockaddr_in addr = listener.Address();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The group goes first: once the user is no longer root, setgid would be refused.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            _exit(4);
        sockaddr_in own{};
        socklen_t length = sizeof own;
        getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length);
        const uint16_t port = ntohs(own.sin_port);
        if (write(ready[1], &port, sizeof port) != sizeof port)
            _exit(5);
        // Keeps the socket open while the parent looks it up; the parent ends this with SIGKILL.
        pause();
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that exits early makes the read
    // return 0 instead of blocking for good.
    close(ready[1]);
    uint16_t port = 0;
    ASSERT_EQ(read(ready[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
    close(ready[0]);

    const auto entry =
        FindLoopbackPeer(*MakeEndpoint("127.0.0.1", port),
                         *MakeEndpoint("127.0.0.1", static_cast<uint16_t>(listener.Port())));
    // The child is killed and reaped before the result is asserted, so a failed lookup leaves no
    // process behind.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->owner, 65534u);
}

TEST(ProcessTree, DescendantsAtAnyDepthAndNoOneElse)
{
    // Each pair is a process and its parent. 300 hangs below 100 through 200, while 400 and 500
    // form a branch beside it.
    const std::vector<ProcessParent> processes = {
        {1, 0}, {100, 1}, {200, 100}, {201, 100}, {300, 200}, {400, 1}, {500, 400},
    };
    EXPECT_EQ(ProcessTree(100, processes), (std::vector<long>{100, 200, 201, 300}));
    EXPECT_EQ(ProcessTree(300, processes), (std::vector<long>{300}));
    // The root is part of the answer even when the list does not know it.
    EXPECT_EQ(ProcessTree(999, processes), (std::vector<long>{999}));
    // A list read while processes came and went may hold a loop.
    EXPECT_EQ(ProcessTree(10, {{10, 11}, {11, 10}}), (std::vector<long>{10, 11}));
}

TEST(ProcessTree, ASocketHeldByAGrandchildBelongsToTheTree)
{
    // As a wrapper script that starts the encoder without becoming it: this
    // process forks a child, which forks the holder of the connection.
    LoopbackPair pair;
    const unsigned long inode = pair.ClientInode();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t wrapper = fork();
    ASSERT_GE(wrapper, 0);
    if (wrapper == 0)
    {
        // Both forks inherit the client's descriptor: close-on-exec acts on exec, not on fork.
        const pid_t holder = fork();
        if (holder == 0)
        {
            // The test knows only the wrapper's pid, so the holder reports its own through the
            // pipe.
            const pid_t self = getpid();
            if (write(ready[1], &self, sizeof self) != sizeof self)
                _exit(2);
            pause();
            _exit(0);
        }
        close(pair.client);
        // The wrapper must outlive the holder: if it exited first, the holder would get another
        // parent and drop out of the wrapper's tree.
        waitpid(holder, nullptr, 0);
        _exit(0);
    }
    pid_t holder = 0;
    ASSERT_EQ(read(ready[0], &holder, sizeof holder), static_cast<ssize_t>(sizeof holder));
    // The test's own copy goes too, leaving the holder as the only process with this socket. The
    // descriptor opened next gives the pair's destructor something of its own to close.
    close(pair.client);
    pair.client = open("/dev/null", O_RDONLY);

    // The wrapper closed its copy once the holder was started.
    EXPECT_TRUE(WaitUntil([&] { return !ProcessHoldsSocket(wrapper, inode); }));
    EXPECT_TRUE(TreeHoldsSocket(wrapper, inode));
    EXPECT_FALSE(ProcessHoldsSocket(getpid(), inode));

    // Killing the holder ends the wrapper's waitpid, so the wrapper exits and can be reaped here.
    kill(holder, SIGKILL);
    waitpid(wrapper, nullptr, 0);
    close(ready[0]);
    close(ready[1]);
}

TEST(FileSync, SyncsRunOnTheirOwnThread)
{
    const wxString path = wxFileName::CreateTempFileName("tarvion-sync-");
    {
        // The inner block closes the file, which writes out its buffered bytes before a sync is
        // requested.
        wxFFile file(path, "w");
        file.Write("some bytes");
    }
    FileSyncer syncer;
    EXPECT_EQ(syncer.Completed(), 0);
    syncer.Request(path);
    EXPECT_TRUE(WaitUntil([&] { return syncer.Completed() >= 1; }));
    // A file that vanished is no error for the caller.
    syncer.Request(path + ".gone");
    // The count is cumulative, and the request for the missing file adds to it like the first.
    EXPECT_TRUE(WaitUntil([&] { return syncer.Completed() >= 2; }));
    wxRemoveFile(path);
}
