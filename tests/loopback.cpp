#include "loopback.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackListener::LoopbackListener()
{
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    m_addr.sin_family = AF_INET;
    m_addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof m_addr;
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
