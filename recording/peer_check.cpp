/*
 * Finds out which user and which process hold the other end of a loopback TCP connection, from
 * what Linux shows under /proc. Addresses from the caller and from the kernel's tables are brought
 * into one Endpoint form so that they can be compared. The matching table row gives the owner and
 * the socket's inode, and that inode is what ProcessHoldsSocket then looks for among a process's
 * open descriptors.
 */
#include "peer_check.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace
{
bool ParseHex(const std::string& text, unsigned long& value)
{
    // Eight digits are at most 32 bits, so the casts to uint32_t lose nothing.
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
        // Copying the word back to memory restores the address's own byte order on any machine: a
        // little-endian one prints this word as FFFF0000, which becomes the bytes 00 00 FF FF.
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
    // On a little-endian machine 0100007F:1F90 becomes the bytes 127, 0, 0, 1 and port 8080; the
    // port is printed as a plain number and needs no swap.
    const uint32_t word = static_cast<uint32_t>(value);
    std::memcpy(out.ip, &word, 4);
    out.port = static_cast<uint16_t>(port);
    return true;
}

bool Same(const Endpoint& a, const Endpoint& b)
{
    return a.port == b.port && std::memcmp(a.ip, b.ip, 4) == 0;
}

// A file that cannot be opened gives an empty text, in which FindSocket finds no row.
std::string ReadFile(const char* path)
{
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
    // s_addr is already in network order, the same byte order ParseAddress produces.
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
        std::string slot, own, other, state, queues, timer, retransmits;
        long uid = -1, timeout = 0;
        unsigned long inode = 0;
        // A row that does not parse is skipped, so it cannot end the search early.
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

std::optional<SocketEntry> FindLoopbackPeer(const Endpoint& peer, const Endpoint& server)
{
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"})
    {
        // The peer is passed as the local end: the row wanted is that of the client's own socket,
        // whose uid and inode are the client's. The server's socket has a row with the ends
        // reversed.
        if (const auto entry = FindSocket(ReadFile(path), peer, server))
            return entry;
    }
    return std::nullopt;
}

bool ProcessHoldsSocket(long pid, unsigned long inode)
{
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(folder.c_str());
    // Also the result when the process has ended or its descriptors may not be listed.
    if (!fds)
        return false;
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    bool found = false;
    while (dirent* entry = readdir(fds))
    {
        char target[64];
        const std::string link = folder + "/" + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        // readlink adds no terminating zero, so the comparison goes by its length. Entries that
        // are not links, such as "." and "..", give -1 and are passed over.
        if (length > 0 && wanted.compare(0, std::string::npos, target, length) == 0)
        {
            found = true;
            break;
        }
    }
    closedir(fds);
    return found;
}
