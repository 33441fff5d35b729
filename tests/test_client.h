// A plain TCP client for the frame server, non-blocking so that the test
// keeps the event loop turning while it reads.
#ifndef TARVION_TESTS_TEST_CLIENT_H
#define TARVION_TESTS_TEST_CLIENT_H

#include <cstddef>
#include <vector>

class TestClient
{
public:
    explicit TestClient(int port);
    ~TestClient();

    bool Connected() const { return m_fd >= 0; }
    // Reads what has arrived; returns false once the server closed.
    bool Drain();
    bool Closed() const { return m_closed; }
    void Send(const char* text);
    // Ends the client's sending side, as a peer that is done does; it still
    // reads what comes.
    void ShutdownWrite();
    void Close();
    // Hands the socket over to the caller, who closes it.
    int Release();

    std::vector<unsigned char> received;

private:
    int m_fd = -1;
    bool m_closed = false;
};

#endif
