/*
 * Finds which user owns the socket at the far end of a loopback TCP connection. FindLoopbackPeer
 * first asks the kernel over netlink, one exact query per address family, and reads the text
 * tables only when that fails for a reason other than "no such socket". Both ways start from
 * Endpoints, whose address is in network order and whose port is in host order. No state is kept
 * between calls: the netlink socket is opened and closed within QuerySocket.
 */
#include "peer_check.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <cstring>
#include <fstream>
#include <sstream>

namespace
{
bool ParseHex(const std::string& text, unsigned long& value)
{
    // At most eight digits keep the value within 32 bits.
    if (text.empty() || text.size() > 8)
        return false;
    char* end = nullptr;
    value = std::strtoul(text.c_str(), &end, 16);
    return end && *end == '\0';
}

// The kernel prints an IPv4 address as the 32-bit word it stores, in the
// machine's byte order; an IPv6 address as four such words. IPv4 peers of a
// dual-stack socket show as ::ffff:a.b.c.d.
bool ParseAddress(const std::string& text, Endpoint& out)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string addr = text.substr(0, colon);
    unsigned long port = 0;
    if (!ParseHex(text.substr(colon + 1), port) || port > 0xFFFF)
        return false;

    std::string ipv4;
    if (addr.size() == 8)
        ipv4 = addr;
    else if (addr.size() == 32 && addr.compare(0, 16, "0000000000000000") == 0)
    {
        unsigned long mapped = 0;
        if (!ParseHex(addr.substr(16, 8), mapped))
            return false;
        // The third word must be 00 00 FF FF in memory, which a little-endian machine prints as
        // FFFF0000. Comparing bytes rather than digits holds for either byte order.
        uint32_t word = static_cast<uint32_t>(mapped);
        uint8_t bytes[4];
        std::memcpy(bytes, &word, 4);
        if (!(bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0xFF && bytes[3] == 0xFF))
            return false;
        ipv4 = addr.substr(24, 8);
    }
    else
        return false;

    unsigned long value = 0;
    if (!ParseHex(ipv4, value))
        return false;
    const uint32_t word = static_cast<uint32_t>(value);
    // Putting the word back into memory restores network order without a swap. The output is
    // written only from here on, so a refused text leaves it untouched.
    std::memcpy(out.ip, &word, 4);
    out.port = static_cast<uint16_t>(port);
    return true;
}

bool Same(const Endpoint& a, const Endpoint& b)
{
    return a.port == b.port && std::memcmp(a.ip, b.ip, 4) == 0;
}

std::string ReadFile(const char* path)
{
    // A file that cannot be opened gives an empty text, in which FindSocket finds nothing.
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}
}

std::optional<Endpoint> MakeEndpoint(const std::string& dottedQuad, uint16_t port)
{
    in_addr addr{};
    if (inet_pton(AF_INET, dottedQuad.c_str(), &addr) != 1)
        return std::nullopt;
    Endpoint endpoint{};
    // inet_pton leaves the address in network order, so its bytes are copied as they are.
    std::memcpy(endpoint.ip, &addr.s_addr, 4);
    endpoint.port = port;
    return endpoint;
}

std::optional<SocketEntry> FindSocket(const std::string& table, const Endpoint& local,
                                      const Endpoint& remote)
{
    std::istringstream lines(table);
    std::string line;
    std::getline(lines, line);  // column titles
    while (std::getline(lines, line))
    {
        // sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode
        std::istringstream fields(line);
        // The pairs tx:rx and tr:when contain no spaces, so each is read as one field. A line with
        // too few fields is skipped and the search goes on.
        std::string slot, own, other, state, queues, timer, retransmits;
        long uid = -1, timeout = 0;
        unsigned long inode = 0;
        if (!(fields >> slot >> own >> other >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
            continue;
        Endpoint ownEnd{}, otherEnd{};
        if (!ParseAddress(own, ownEnd) || !ParseAddress(other, otherEnd) || uid < 0)
            continue;
        if (Same(ownEnd, local) && Same(otherEnd, remote))
            return SocketEntry{static_cast<uid_t>(uid), inode};
    }
    return std::nullopt;
}

namespace
{
// One exact lookup (not a dump) of a TCP socket of the given family.
std::optional<SocketEntry> QueryFamily(int fd, uint8_t family, const Endpoint& local,
                                       const Endpoint& remote, int* error)
{
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    // The length covers header and request together. The fields not set below stay zero, which the
    // IPv6 branch relies on for the first two words of its mapped addresses.
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    inet_diag_req_v2& request = message.request;
    request.sdiag_family = family;
    request.sdiag_protocol = IPPROTO_TCP;
    // Every state bit is set, so the request excludes no socket by its state.
    request.idiag_states = ~0u;
    request.id.idiag_sport = htons(local.port);
    request.id.idiag_dport = htons(remote.port);
    // No cookie is known beforehand, so the socket is identified by its addresses and ports alone.
    request.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    if (family == AF_INET)
    {
        std::memcpy(&request.id.idiag_src[0], local.ip, 4);
        std::memcpy(&request.id.idiag_dst[0], remote.ip, 4);
    }
    else
    {
        // An IPv4 address as a dual-stack socket holds it: ::ffff:a.b.c.d.
        const uint32_t mapped = htonl(0xFFFF);
        request.id.idiag_src[2] = mapped;
        request.id.idiag_dst[2] = mapped;
        std::memcpy(&request.id.idiag_src[3], local.ip, 4);
        std::memcpy(&request.id.idiag_dst[3], remote.ip, 4);
    }

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel),
               sizeof kernel) < 0)
    {
        *error = errno;
        return std::nullopt;
    }

    alignas(nlmsghdr) char reply[8192];
    const ssize_t length = recv(fd, reply, sizeof reply, 0);
    if (length < 0)
    {
        *error = errno;
        return std::nullopt;
    }
    int remaining = static_cast<int>(length);
    for (auto* h = reinterpret_cast<nlmsghdr*>(reply); NLMSG_OK(h, remaining);
         h = NLMSG_NEXT(h, remaining))
    {
        if (h->nlmsg_type == NLMSG_ERROR)
        {
            // A lookup that finds nothing also comes back as an error message, carrying -ENOENT.
            // Turning the sign gives the ENOENT that QuerySocket and FindLoopbackPeer test for.
            const auto* failure = static_cast<const nlmsgerr*>(NLMSG_DATA(h));
            *error = failure->error < 0 ? -failure->error : ENOENT;
            return std::nullopt;
        }
        if (h->nlmsg_type == SOCK_DIAG_BY_FAMILY &&
            h->nlmsg_len >= NLMSG_LENGTH(sizeof(inet_diag_msg)))
        {
            const auto* found = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
            return SocketEntry{static_cast<uid_t>(found->idiag_uid), found->idiag_inode};
        }
    }
    *error = ENOENT;
    return std::nullopt;
}
}

std::optional<SocketEntry> QuerySocket(const Endpoint& local, const Endpoint& remote, int* error)
{
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
    if (fd < 0)
    {
        *error = errno;
        return std::nullopt;
    }
    // A reply that never comes must not hold up the caller.
    timeval limit{1, 0};
    // After one second recv fails with an error other than ENOENT, so the loop below stops and
    // FindLoopbackPeer goes on to the tables.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    std::optional<SocketEntry> entry;
    for (const uint8_t family : {uint8_t(AF_INET), uint8_t(AF_INET6)})
    {
        *error = 0;
        entry = QueryFamily(fd, family, local, remote, error);
        // Only ENOENT leads on to the IPv6 lookup; another error means the question was not
        // answered, and it is kept for the caller.
        if (entry || *error != ENOENT)
            break;
    }
    close(fd);
    return entry;
}

std::optional<SocketEntry> FindLoopbackPeer(const Endpoint& peer, const Endpoint& server,
                                            PeerLookup* how)
{
    int error = 0;
    // Both ends of a loopback connection are sockets of this machine. Naming the peer as the local
    // end picks the connecting side's socket and not the server's own.
    const auto entry = QuerySocket(peer, server, &error);
    // ENOENT is an answer, not a refusal, so the tables are not read after it.
    if (entry || error == ENOENT)
    {
        if (how)
            *how = PeerLookup::SocketDiagnostics;
        return entry;
    }

    // The query was refused (a kernel without inet diagnostics, a sandbox
    // that forbids netlink): read the tables as text.
    if (how)
        *how = PeerLookup::SocketTable;
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"})
    {
        if (const auto found = FindSocket(ReadFile(path), peer, server))
            return found;
    }
    return std::nullopt;
}

bool PeerHasClosed(int fd)
{
    // recv gives 0 at the end of the stream, -1 when nothing has come yet, and 1 when a byte is
    // waiting; that byte stays for the next reader.
    char byte;
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}
