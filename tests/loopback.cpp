/*
 * Gives tests real loopback connections. The listener's constructor leaves a bound, listening
 * socket; the other class forks a child that gives up root, connects and reports its own port
 * through a pipe. The parent waits for that report, can poll for the exit status later, and kills
 * a child still held on destruction.
 */
#include "loopback.h"

#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

LoopbackListener::LoopbackListener()
{
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    m_addr.sin_family = AF_INET;
    m_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof m_addr;
    // The port is still 0 at bind, so the system picks one, and getsockname then writes it into
    // m_addr for Port.
    m_ok = m_fd >= 0 && bind(m_fd, reinterpret_cast<sockaddr*>(&m_addr), sizeof m_addr) == 0 &&
           listen(m_fd, 4) == 0 &&
           getsockname(m_fd, reinterpret_cast<sockaddr*>(&m_addr), &len) == 0;
}

LoopbackListener::~LoopbackListener()
{
    if (m_fd >= 0)
        close(m_fd);
}

int LoopbackListener::Port() const
{
    return ntohs(m_addr.sin_port);
}

OtherUserClient::OtherUserClient(int port)
{
    int ready[2];
    if (pipe(ready) != 0)
        return;
    m_child = fork();
    if (m_child == 0)
    {
        close(ready[0]);
        // The group goes first: once root is given up, the process may no longer change it.
        if (setgid(kUid) != 0 || setuid(kUid) != 0)
            _exit(3);
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            _exit(4);
        sockaddr_in own{};
        socklen_t length = sizeof own;
        getsockname(fd, reinterpret_cast<sockaddr*>(&own), &length);
        const uint16_t ownPort = ntohs(own.sin_port);
        if (write(ready[1], &ownPort, sizeof ownPort) != sizeof ownPort)
            _exit(5);
        close(ready[1]);
        char buffer[4096];
        long total = 0;
        ssize_t n;
        while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0)
            total += n;
        _exit(total > 0 ? 1 : 0);
    }
    // The parent's copy of the write end must go before the read, or a child that exits early
    // would leave the read waiting for ever.
    close(ready[1]);
    // Returns once it is connected, or at once when it ended before.
    if (m_child > 0 && read(ready[0], &m_port, sizeof m_port) != sizeof m_port)
        m_port = 0;
    close(ready[0]);
}

OtherUserClient::~OtherUserClient()
{
    if (m_child > 0)
    {
        kill(m_child, SIGKILL);
        waitpid(m_child, nullptr, 0);
    }
}

bool OtherUserClient::Ended(int* status)
{
    if (m_child <= 0 || waitpid(m_child, status, WNOHANG) != m_child)
        return false;
    // The child is reaped and its id may be reused; forgetting it keeps the destructor from
    // killing a stranger.
    m_child = -1;
    return true;
}
