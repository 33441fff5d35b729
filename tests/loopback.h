// A TCP listener on 127.0.0.1 at a port the system picks, for tests that need
// a port taken or a real loopback connection.
#ifndef TARVION_TESTS_LOOPBACK_H
#define TARVION_TESTS_LOOPBACK_H

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>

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

// Another user's program on the loopback (root only): a child process that
// becomes "nobody" and connects to 127.0.0.1:port, then reads until the
// connection ends. It exits with 0 when it received nothing, 1 when it
// received bytes, 3 or 4 when it could not become nobody or connect.
class OtherUserClient
{
public:
    static constexpr unsigned kUid = 65534;

    explicit OtherUserClient(int port);
    // Ends the child if it still runs.
    ~OtherUserClient();
    OtherUserClient(const OtherUserClient&) = delete;
    OtherUserClient& operator=(const OtherUserClient&) = delete;

    // The port of its end once it is connected; 0 when it could not connect.
    uint16_t Port() const { return m_port; }
    // Whether it has ended, without waiting; its wait status in *status.
    bool Ended(int* status);

private:
    pid_t m_child = -1;
    uint16_t m_port = 0;
};

#endif
