// Who is at the other end of a loopback connection. The frame server sends
// the screen only to processes of the user running the program; the owner of
// the peer's socket is asked from the kernel (sock_diag), or read from its TCP
// socket tables where that query is refused.
#ifndef TARVION_PEER_CHECK_H
#define TARVION_PEER_CHECK_H

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

// One end of a TCP connection: an IPv4 address as its four bytes in network
// order, and a port.
struct Endpoint
{
    uint8_t ip[4];
    uint16_t port;
};

// Parses "a.b.c.d" into an endpoint with the given port.
std::optional<Endpoint> MakeEndpoint(const std::string& dottedQuad, uint16_t port);

// A socket of the kernel's tables: its owner and its inode number.
struct SocketEntry
{
    uid_t owner;
    unsigned long inode;
};

// Looks through a table in the format of /proc/net/tcp or /proc/net/tcp6 for
// the socket whose own end is local and whose other end is remote.
std::optional<SocketEntry> FindSocket(const std::string& table, const Endpoint& local,
                                      const Endpoint& remote);

// How the owner of a socket was found.
enum class PeerLookup
{
    SocketDiagnostics,  // one query to the kernel for exactly that socket
    SocketTable         // a scan of /proc/net/tcp and tcp6
};

// Asks the kernel's socket diagnostics for the TCP socket whose own end is
// local and whose other end is remote, as IPv4 and as IPv4 on a dual-stack
// socket. On failure *error holds ENOENT when there is no such socket, or
// the error that refused the query.
std::optional<SocketEntry> QuerySocket(const Endpoint& local, const Endpoint& remote, int* error);

// The socket that connected from peer to server on this machine: asked from
// the kernel, or looked up in its tables where the query is refused; none
// when it cannot be found. *how, when given, tells which way was taken.
std::optional<SocketEntry> FindLoopbackPeer(const Endpoint& peer, const Endpoint& server,
                                            PeerLookup* how = nullptr);

// Whether the other end of a connected socket has already closed its side:
// nothing it sends can come any more. Looks without taking any byte.
bool PeerHasClosed(int fd);

#endif
