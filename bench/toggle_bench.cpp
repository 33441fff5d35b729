// How long a toggle request takes to be answered while other clients hold
// the channel without finishing their request (each has written one byte
// and waits): the listener reads them side by side, so the figure should
// not grow with them until they outnumber the clients it reads at once.
#include "app/toggle_listener.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// A client that has written one byte of its request and no more; -1 when
// the listener's queue is full.
int Unfinished(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        write(fd, "t", 1) != 1)
    {
        close(fd);
        return -1;
    }
    return fd;
}
}

int main()
{
    char folder[] = "/tmp/tarvion-toggle-bench-XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string path = std::string(folder) + "/tarvion-control";
    std::atomic<int> served{0};
    const int socket = ListenAt(path);
    if (socket < 0)
        return 1;
    // The instance's own wait: a second for each client's request.
    ToggleListener listener(socket, [&](ToggleRequest) { ++served; });

    std::printf("%-22s %-10s %-14s %-14s\n", "unfinished clients", "connected", "median (ms)",
                "slowest (ms)");
    for (const int count : {0, 30, 100, 300})
    {
        std::vector<double> times;
        int connected = 0;
        for (int round = 0; round < 5; ++round)
        {
            std::vector<int> clients;
            for (int n = 0; n < count; ++n)
                if (const int fd = Unfinished(path); fd >= 0)
                    clients.push_back(fd);
            connected = static_cast<int>(clients.size());
            const auto start = std::chrono::steady_clock::now();
            const ToggleOutcome outcome = SendToggle(path, ToggleRequest::Pause, 20000);
            times.push_back(std::chrono::duration<double, std::milli>(
                                std::chrono::steady_clock::now() - start)
                                .count());
            if (outcome != ToggleOutcome::Toggled)
                std::fprintf(stderr, "round %d with %d clients: not toggled\n", round, count);
            for (int fd : clients)
                close(fd);
        }
        std::sort(times.begin(), times.end());
        std::printf("%-22d %-10d %-14.1f %-14.1f\n", count, connected, times[times.size() / 2],
                    times.back());
    }
    std::system(("rm -rf '" + std::string(folder) + "'").c_str());
    return 0;
}
