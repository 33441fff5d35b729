/*
 * Connects to a port on the loopback address and gathers what the server sends. The descriptor
 * holds the state: after a failed connect, Close or Release it is -1, and sending, reading and
 * closing do nothing. The connect itself blocks; only afterwards is the socket made non-blocking,
 * so that repeated Drain calls append to received without stalling.
 */
#include "test_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

TestClient::TestClient(int port)
{
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
    {
        close(m_fd);
        m_fd = -1;
        return;
    }
    fcntl(m_fd, F_SETFL, fcntl(m_fd, F_GETFL) | O_NONBLOCK);
}

TestClient::~TestClient()
{
    Close();
}

bool TestClient::Drain()
{
    if (m_fd < 0 || m_closed)
        return false;
    unsigned char buffer[65536];
    for (;;)
    {
        const ssize_t n = recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0)
        {
            received.insert(received.end(), buffer, buffer + n);
            continue;
        }
        // Zero means the peer ended its stream. EAGAIN only means nothing more has arrived yet, so
        // a later Drain can continue.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            m_closed = true;
        return !m_closed;
    }
}

void TestClient::Send(const char* text)
{
    if (m_fd >= 0)
        send(m_fd, text, std::strlen(text), MSG_NOSIGNAL);
}

void TestClient::ShutdownWrite()
{
    if (m_fd >= 0)
        shutdown(m_fd, SHUT_WR);
}

void TestClient::Close()
{
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
}

int TestClient::Release()
{
    const int fd = m_fd;
    m_fd = -1;
    return fd;
}
