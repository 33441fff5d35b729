// A connected pair on the loopback, for the tests of which process holds a
// connection.
#ifndef TARVION_TESTS_LOOPBACK_CONNECTION_H
#define TARVION_TESTS_LOOPBACK_CONNECTION_H

#include "loopback.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

// The client's end and the server's end of one connection on 127.0.0.1.
struct LoopbackConnection
{
    LoopbackListener listener;
    int client = -1;
    int server = -1;

    LoopbackConnection()
    {
        sockaddr_in addr = listener.Address();
        client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        server = accept(listener.Fd(), nullptr, nullptr);
    }
    ~LoopbackConnection()
    {
        close(client);
        close(server);
    }
    LoopbackConnection(const LoopbackConnection&) = delete;
    LoopbackConnection& operator=(const LoopbackConnection&) = delete;

    uint16_t ClientPort() const
    {
        sockaddr_in own{};
        socklen_t length = sizeof own;
        getsockname(client, reinterpret_cast<sockaddr*>(&own), &length);
        return ntohs(own.sin_port);
    }
    unsigned long ClientInode() const
    {
        struct stat info{};
        fstat(client, &info);
        return info.st_ino;
    }
};

#endif
