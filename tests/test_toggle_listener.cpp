// The instance's end of the toggle channel and the client, over a real
// socket in a temporary folder: clients that drip their request, clients
// that never write, a listener that never answers, none of which may hold
// up another client's request.
#include "app/toggle_listener.h"
#include "app/toggle_folder.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{
// A client's end, connected and left as the test says.
int Connect(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        close(fd);
        return -1;
    }
    return fd;
}

std::string ReadAnswer(int fd)
{
    std::string answer;
    char c;
    while (answer.find('\n') == std::string::npos && read(fd, &c, 1) == 1)
        answer += c;
    return answer;
}

class ToggleListenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char name[] = "/tmp/tarvion-listener-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_folder = name;
        m_path = m_folder + "/" + kToggleSocketName;
    }
    void TearDown() override
    {
        m_listener.reset();
        std::system(("rm -rf '" + m_folder + "'").c_str());
    }

    void Listen(int requestWaitMs, ToggleListener::Accepts accepts = {})
    {
        const int socket = ListenAt(m_path);
        ASSERT_GE(socket, 0) << std::strerror(errno);
        m_listener = std::make_unique<ToggleListener>(
            socket,
            [this](ToggleRequest request) {
                std::lock_guard<std::mutex> hold(m_mutex);
                m_requests.push_back(request);
            },
            requestWaitMs, std::move(accepts));
    }

    std::vector<ToggleRequest> Requests()
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_requests;
    }

    std::string m_folder;
    std::string m_path;
    std::unique_ptr<ToggleListener> m_listener;
    std::mutex m_mutex;
    std::vector<ToggleRequest> m_requests;
};
}

// While clients hold the listener's attention without finishing their
// request (one half written, thirty silent, all given a minute here), a
// request is still answered and carried out.
TEST_F(ToggleListenerTest, UnfinishedClientsHoldUpNoOtherRequest)
{
    Listen(60000);
    for (const int silent : {0, 30})
    {
        SCOPED_TRACE(std::to_string(silent) + " silent clients");
        std::vector<int> waiting;
        const int dripping = Connect(m_path);
        ASSERT_GE(dripping, 0);
        ASSERT_EQ(write(dripping, "togg", 4), 4);
        waiting.push_back(dripping);
        for (int n = 0; n < silent; ++n)
        {
            waiting.push_back(Connect(m_path));
            ASSERT_GE(waiting.back(), 0);
        }
        EXPECT_EQ(SendToggle(m_path, ToggleRequest::Pause, 20000), ToggleOutcome::Toggled);
        ASSERT_TRUE(WaitUntil([&] { return !Requests().empty(); }));
        EXPECT_EQ(Requests(), std::vector<ToggleRequest>{ToggleRequest::Pause})
            << "an unfinished client counted";
        // Closed, the clients count as ones that had finished.
        for (int fd : waiting)
            close(fd);
        ASSERT_TRUE(WaitUntil([&] { return Requests().size() == 2u + silent; }));
        std::lock_guard<std::mutex> hold(m_mutex);
        m_requests.clear();
    }
}

// The wait for a request is one for the whole request, not one per piece: a
// client that writes the pause a byte at a time, slower than that allows,
// is cut short: no answer, and neither a pause nor a recording's toggle.
TEST_F(ToggleListenerTest, TheWaitForARequestIsOneInAll)
{
    Listen(500);
    const int client = Connect(m_path);
    ASSERT_GE(client, 0);
    std::atomic<bool> closed{false};
    std::thread drip([&] {
        for (const char* c = kPauseRequest; *c && !closed; ++c)
        {
            if (send(client, c, 1, MSG_NOSIGNAL) != 1)
                break;
            std::this_thread::sleep_for(150ms);
        }
    });
    EXPECT_EQ(ReadAnswer(client), "");
    closed = true;
    drip.join();
    close(client);
    // Carried out, the next request would come second.
    EXPECT_EQ(SendToggle(m_path, ToggleRequest::Pause, 20000), ToggleOutcome::Toggled);
    ASSERT_TRUE(WaitUntil([&] { return !Requests().empty(); }));
    EXPECT_EQ(Requests(), std::vector<ToggleRequest>{ToggleRequest::Pause});
}

// A client of before there was a choice writes nothing and waits: it gets
// its answer, and the recording's toggle.
TEST_F(ToggleListenerTest, ASilentClientAsksForTheRecordingsToggle)
{
    Listen(300);
    const int client = Connect(m_path);
    ASSERT_GE(client, 0);
    EXPECT_EQ(ReadAnswer(client), kToggleAccepted);
    close(client);
    ASSERT_TRUE(WaitUntil([&] { return !Requests().empty(); }));
    EXPECT_EQ(Requests(), std::vector<ToggleRequest>{ToggleRequest::Recording});
}

// A save asked of an instance without a replay buffer is answered so at
// once, and the client says so; the other requests still go through.
TEST_F(ToggleListenerTest, ASaveWithoutAReplayBufferIsAnsweredSoAndNotCarriedOut)
{
    std::atomic<bool> replayRunning{false};
    Listen(1000, [&](ToggleRequest request) {
        return request != ToggleRequest::SaveReplay || replayRunning;
    });
    EXPECT_EQ(SendToggle(m_path, ToggleRequest::SaveReplay), ToggleOutcome::NoReplay);
    EXPECT_EQ(SendToggle(m_path, ToggleRequest::Pause), ToggleOutcome::Toggled);
    replayRunning = true;
    EXPECT_EQ(SendToggle(m_path, ToggleRequest::SaveReplay), ToggleOutcome::Toggled);
    ASSERT_TRUE(WaitUntil([&] { return Requests().size() == 2; }));
    EXPECT_EQ(Requests(),
              (std::vector<ToggleRequest>{ToggleRequest::Pause, ToggleRequest::SaveReplay}));
}

// Ending the listener does not wait for its clients: those not yet
// answered are dropped, and none of them counts.
TEST_F(ToggleListenerTest, EndsWithClientsStillWaiting)
{
    Listen(60000);
    std::vector<int> clients;
    for (int n = 0; n < 5; ++n)
    {
        clients.push_back(Connect(m_path));
        ASSERT_GE(clients.back(), 0);
    }
    // Answered once all the earlier ones were taken off the queue.
    EXPECT_EQ(SendToggle(m_path, ToggleRequest::Recording, 20000), ToggleOutcome::Toggled);
    m_listener.reset();
    for (int fd : clients)
    {
        EXPECT_EQ(ReadAnswer(fd), "");
        close(fd);
    }
    EXPECT_EQ(Requests(), std::vector<ToggleRequest>{ToggleRequest::Recording});
}

// The client tells "nothing listens" from "something listens but does not
// answer": only the first is "not running".
TEST_F(ToggleListenerTest, TheClientTellsNoInstanceFromNoAnswer)
{
    EXPECT_EQ(SendToggle(m_path, ToggleRequest::Recording, 300), ToggleOutcome::NoInstance)
        << "no socket file";

    // A socket file left by an instance that ended.
    {
        const int gone = ListenAt(m_path);
        ASSERT_GE(gone, 0);
        close(gone);
    }
    EXPECT_EQ(SendToggle(m_path, ToggleRequest::Recording, 300), ToggleOutcome::NoInstance)
        << "a socket file nobody listens on";
    unlink(m_path.c_str());

    // A listener that never accepts: the first clients wait in its queue
    // and get no answer; once the queue is full, connecting itself waits.
    const int stuck = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(stuck, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(stuck, 1), 0);
    EXPECT_EQ(SendToggle(m_path, ToggleRequest::Recording, 300), ToggleOutcome::NoAnswer)
        << "a listener that does not answer";
    std::vector<int> queued;
    for (int n = 0; n < 4; ++n)
    {
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            queued.push_back(fd);
        else
            close(fd);
    }
    EXPECT_EQ(SendToggle(m_path, ToggleRequest::Recording, 300), ToggleOutcome::NoAnswer)
        << "a listener whose queue is full";
    for (int fd : queued)
        close(fd);
    close(stuck);
}

// A path too long for a socket address is refused, never cut or turned into
// an abstract address that any user could reach.
TEST_F(ToggleListenerTest, APathTooLongIsRefused)
{
    const std::string tooLong = m_folder + "/" + std::string(LongestSocketPath(), 'x');
    EXPECT_EQ(ListenAt(tooLong), -1);
    EXPECT_EQ(errno, ENAMETOOLONG);

    std::ifstream table("/proc/net/unix");
    std::string line;
    while (std::getline(table, line))
        EXPECT_EQ(line.find("@" + m_folder), std::string::npos) << line;
}
