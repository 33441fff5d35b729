// A session bus that accepts connections and never answers, as a stopped bus
// daemon or a stale socket does, for the tests of what talks to the bus.
#ifndef TARVION_TESTS_SILENT_BUS_SOCKET_H
#define TARVION_TESTS_SILENT_BUS_SOCKET_H

#include <cstdlib>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

// A bus that accepts connections and never answers, as a stopped bus daemon
// does: the system completes the connections it queues without an accept.
class SilentBus
{
public:
    SilentBus()
    {
        char folder[] = "/tmp/tarvion-silent-bus-XXXXXX";
        m_folder = mkdtemp(folder);
        m_path = m_folder + "/bus";
        m_socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        m_path.copy(address.sun_path, sizeof address.sun_path - 1);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_socket, 64);
    }
    ~SilentBus()
    {
        close(m_socket);
        unlink(m_path.c_str());
        rmdir(m_folder.c_str());
    }
    std::string Address() const { return "unix:path=" + m_path; }

private:
    std::string m_folder;
    std::string m_path;
    int m_socket = -1;
};

#endif
