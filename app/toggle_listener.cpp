#include "toggle_listener.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// Clients read side by side; more wait in the listening queue until some
// are done. Each is a descriptor: the window keeps most of its share.
constexpr size_t kMostClients = 512;

struct Client
{
    int fd;
    Clock::time_point deadline;
    bool sameUser;
    ToggleRequestLine line;
};

// Reads what the client has sent so far; true once there is no more to
// wait for: its line is whole, or it closed.
bool ReadAvailable(Client& client)
{
    for (;;)
    {
        char buffer[64];
        const ssize_t n = recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0)
        {
            if (client.line.Add(buffer, static_cast<size_t>(n)))
                return true;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        if (n < 0 && errno == EINTR)
            continue;
        return true;
    }
}
}

int ListenAt(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
    {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd, SOMAXCONN) != 0)
    {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

ToggleListener::ToggleListener(int listeningSocket, Handler handler, int requestWaitMs,
                               Accepts accepts)
    : m_listening(listeningSocket),
      m_handler(std::move(handler)),
      m_requestWaitMs(requestWaitMs),
      m_accepts(std::move(accepts))
{
    if (pipe2(m_wake, O_CLOEXEC) != 0)
        m_wake[0] = m_wake[1] = -1;
    m_thread = std::thread([this] { Run(); });
}

ToggleListener::~ToggleListener()
{
    const char stop = 0;
    if (m_wake[1] < 0 || write(m_wake[1], &stop, 1) != 1)
        shutdown(m_listening, SHUT_RDWR);
    m_thread.join();
    for (int fd : m_wake)
        if (fd >= 0)
            close(fd);
    close(m_listening);
}

void ToggleListener::Run()
{
    std::vector<Client> clients;
    std::vector<pollfd> watched;
    const uid_t user = geteuid();
    // Out of descriptors, newcomers wait in the queue a moment, rather than
    // waking this thread in a loop.
    Clock::time_point acceptAgain = Clock::now();
    for (;;)
    {
        watched.clear();
        watched.push_back({m_wake[0], POLLIN, 0});
        // A full table leaves newcomers queued, not refused.
        const bool room = clients.size() < kMostClients && Clock::now() >= acceptAgain;
        watched.push_back({m_listening, static_cast<short>(room ? POLLIN : 0), 0});
        for (const Client& client : clients)
            watched.push_back({client.fd, POLLIN, 0});
        std::optional<Clock::time_point> wakeAt;
        if (!clients.empty())
            wakeAt = std::min_element(clients.begin(), clients.end(),
                                      [](const Client& a, const Client& b) {
                                          return a.deadline < b.deadline;
                                      })->deadline;
        if (!room && Clock::now() < acceptAgain)
            wakeAt = std::min(wakeAt.value_or(acceptAgain), acceptAgain);
        int waitMs = -1;
        if (wakeAt)
        {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wakeAt - Clock::now());
            waitMs = static_cast<int>(std::max<long long>(left.count(), 0));
        }
        if (poll(watched.data(), watched.size(), waitMs) < 0 && errno != EINTR)
            break;
        if (watched[0].revents != 0 || (watched[1].revents & (POLLERR | POLLHUP | POLLNVAL)))
            break;

        const Clock::time_point now = Clock::now();
        std::vector<Client> waiting;
        for (size_t n = 0; n < clients.size(); ++n)
        {
            Client& client = clients[n];
            const bool finished = watched[n + 2].revents != 0 && ReadAvailable(client);
            if (!finished && now < client.deadline)
            {
                waiting.push_back(std::move(client));
                continue;
            }
            // A client still writing its line when its time is up gets no
            // answer, and its request is not carried out: half a pause must
            // not stop a recording. One that wrote nothing at all is a client
            // of before there was a choice.
            const bool cutShort = !finished && !client.line.Text().empty();
            const ToggleRequest request = client.line.Request();
            // Only a save can find nothing to act on, and only this user's
            // client learns so.
            const bool possible = !client.sameUser || !m_accepts || m_accepts(request);
            if (!cutShort)
            {
                const char* answer = !client.sameUser ? kToggleRefused
                                     : possible       ? kToggleAccepted
                                                      : kNoReplayBuffer;
                send(client.fd, answer, std::strlen(answer), MSG_NOSIGNAL | MSG_DONTWAIT);
            }
            close(client.fd);
            if (client.sameUser && !cutShort && possible)
                m_handler(request);
        }
        clients.swap(waiting);

        while (clients.size() < kMostClients)
        {
            const int fd = accept4(m_listening, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0)
            {
                if (errno == EMFILE || errno == ENFILE)
                    acceptAgain = now + std::chrono::milliseconds(100);
                break;
            }
            clients.push_back({fd, now + std::chrono::milliseconds(m_requestWaitMs),
                               PeerUid(fd) == static_cast<long>(user), ToggleRequestLine()});
        }
    }
    for (const Client& client : clients)
        close(client.fd);
}
