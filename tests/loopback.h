// A TCP listener on 127.0.0.1 at a port the system picks, for tests that need
// a port taken or a real loopback connection.
#ifndef TARVION_TESTS_LOOPBACK_H
#define TARVION_TESTS_LOOPBACK_H

#include <netinet/in.h>

class LoopbackListener
{
public:
    LoopbackListener();
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool Ok() const { return m_ok; }
    int Fd() const { return m_fd; }
    int Port() const;
    const sockaddr_in& Address() const { return m_addr; }

private:
    int m_fd = -1;
    bool m_ok = false;
    sockaddr_in m_addr{};
};

#endif
