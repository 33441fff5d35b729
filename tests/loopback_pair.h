// A connected pair on the loopback with its endpoints, for the tests of who
// is at the other end of a connection.
#ifndef TARVION_TESTS_LOOPBACK_PAIR_H
#define TARVION_TESTS_LOOPBACK_PAIR_H

#include "loopback_connection.h"
#include "stream/peer_check.h"

// A connected pair on the loopback: the client's end, the server's end and
// both endpoints.
struct LoopbackPair : LoopbackConnection
{
    Endpoint clientEnd{};
    Endpoint serverEnd{};

    LoopbackPair()
    {
        clientEnd = *MakeEndpoint("127.0.0.1", ClientPort());
        serverEnd = *MakeEndpoint("127.0.0.1", static_cast<uint16_t>(listener.Port()));
    }
};

#endif
