// What it costs to learn who is at the other end of a connection, with many
// connections open on the machine: one query to the kernel (sock_diag)
// against reading and scanning the kernel's socket tables as text. Each
// connection to the frame server, a flood from another user included, pays
// one such lookup.
#include "stream/peer_check.h"
#include "tests/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace
{
std::string ReadAll(const char* path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Opens `count` connections to the listener; returns the client ends.
std::vector<int> Connect(const LoopbackListener& listener, int count, std::vector<int>& accepted)
{
    std::vector<int> clients;
    sockaddr_in addr = listener.Address();
    for (int n = 0; n < count; ++n)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            break;
        clients.push_back(fd);
        accepted.push_back(accept(listener.Fd(), nullptr, nullptr));
    }
    return clients;
}

template <class Work>
double MicrosecondsPerCall(int calls, Work work)
{
    const auto start = std::chrono::steady_clock::now();
    for (int n = 0; n < calls; ++n)
        work();
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
               .count() /
           calls;
}
}

int main()
{
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    std::printf("## Who is at the other end: one lookup, by the number of TCP sockets open\n\n");
    std::printf("| sockets open | sock_diag query, us | table scan, us | scan / query |\n");
    std::printf("|---|---|---|---|\n");
    LoopbackListener listener;
    std::vector<int> clients, accepted;
    for (const int target : {10, 1000, 5000})
    {
        std::vector<int> more = Connect(listener, target / 2 - static_cast<int>(clients.size()), accepted);
        clients.insert(clients.end(), more.begin(), more.end());
        sockaddr_in own{};
        socklen_t length = sizeof own;
        getsockname(clients.front(), reinterpret_cast<sockaddr*>(&own), &length);
        const Endpoint peer = *MakeEndpoint("127.0.0.1", ntohs(own.sin_port));
        const Endpoint server = *MakeEndpoint("127.0.0.1", static_cast<uint16_t>(listener.Port()));

        const int calls = 200;
        int error = 0;
        const double query = MicrosecondsPerCall(calls, [&] { QuerySocket(peer, server, &error); });
        const double scan = MicrosecondsPerCall(calls, [&] {
            if (!FindSocket(ReadAll("/proc/net/tcp"), peer, server))
                FindSocket(ReadAll("/proc/net/tcp6"), peer, server);
        });
        std::printf("| %zu | %.1f | %.1f | %.0f |\n", clients.size() + accepted.size() + 1, query,
                    scan, scan / query);
    }
    for (int fd : clients)
        close(fd);
    for (int fd : accepted)
        close(fd);
    return 0;
}
