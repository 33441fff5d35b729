// A connected pair on the loopback, for the tests of who holds a connection.
#ifndef TARVION_TESTS_LOOPBACK_PAIR_H
#define TARVION_TESTS_LOOPBACK_PAIR_H

#include "loopback.h"
#include "stream/peer_check.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// A connected pair on the loopback: the client's end, the server's end and
// both endpoints.
struct LoopbackPair
{
    LoopbackListener listener;
    int client = -1;
    int server = -1;
    Endpoint clientEnd{};
    Endpoint serverEnd{};

    LoopbackPair()
    {
        sockaddr_in addr = listener.Address();
        client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        sockaddr_in own{};
        socklen_t length = sizeof own;
        getsockname(client, reinterpret_cast<sockaddr*>(&own), &length);
        server = accept(listener.Fd(), nullptr, nullptr);
        clientEnd = *MakeEndpoint("127.0.0.1", ntohs(own.sin_port));
        serverEnd = *MakeEndpoint("127.0.0.1", static_cast<uint16_t>(listener.Port()));
    }
    ~LoopbackPair()
    {
        close(client);
        close(server);
    }
    unsigned long ClientInode() const
    {
        struct stat info{};
        fstat(client, &info);
        return info.st_ino;
    }
};

#endif
