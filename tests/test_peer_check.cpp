// Who is at the other end of a loopback connection: the kernel's tables
// read as text, one query to the kernel, and a connection of another user.
#include "stream/peer_check.h"
#include "encoder/process_tree.h"
#include "loopback.h"
#include "loopback_pair.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
const char* const kTcpTable =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:223D 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1111 1 0 100 0 0 10 0\n"
    "   1: 0100007F:223D 0100007F:C350 01 00000000:00000000 00:00000000 00000000     0        0 2222 1 0 20 4 30 10 -1\n"
    "   2: 0100007F:C350 0100007F:223D 01 00000000:00000000 00:00000000 00000000  1000        0 3333 1 0 20 4 30 10 -1\n"
    "   3: 0200007F:C351 0100007F:223D 01 00000000:00000000 00:00000000 00000000    65534        0 4444 1 0 20 4 30 10 -1\n";
// The first row is an IPv4 address inside an IPv6 one, marked by FFFF, and must match 127.0.0.1.
// The second is the IPv6 loopback address and must not, although its port is the one asked for.
const char* const kTcp6Table =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0000000000000000FFFF00000100007F:C352 0000000000000000FFFF00000100007F:223D 01 00000000:00000000 00:00000000 00000000  1001        0 5555 1 0 20 4 30 10 -1\n"
    "   1: 00000000000000000000000001000000:C353 00000000000000000000000001000000:223D 01 00000000:00000000 00:00000000 00000000  1002        0 6666 1 0 20 4 30 10 -1\n";
}

TEST(PeerCheck, FindsTheOwnerOfThePeersEndInTheKernelTables)
{
    // Port 0x223D is the server (8765); its peers connect from 0xC350 on.
    const Endpoint server = *MakeEndpoint("127.0.0.1", 8765);
    const struct
    {
        const char* table;
        const char* peerIp;
        uint16_t peerPort;
        // Empty when no row may match; the inode is then not looked at.
        std::optional<uid_t> owner;
        unsigned long inode;
    } cases[] = {
        {kTcpTable, "127.0.0.1", 0xC350, 1000, 3333},   // not the server's own end (uid 0)
        {kTcpTable, "127.0.0.2", 0xC351, 65534, 4444},  // another loopback address
        {kTcpTable, "127.0.0.1", 0xC351, std::nullopt, 0},
        {kTcp6Table, "127.0.0.1", 0xC352, 1001, 5555},  // IPv4 through a dual-stack socket
        {kTcp6Table, "127.0.0.1", 0xC353, std::nullopt, 0},  // a true IPv6 address
        {"", "127.0.0.1", 0xC350, std::nullopt, 0},
        {"title\ngarbage line\n   0: zz:zz yy:yy\n", "127.0.0.1", 0xC350, std::nullopt, 0},
    };
    for (const auto& c : cases)
    {
        const auto entry = FindSocket(c.table, *MakeEndpoint(c.peerIp, c.peerPort), server);
        ASSERT_EQ(entry.has_value(), c.owner.has_value()) << c.peerIp << ":" << c.peerPort;
        if (entry)
        {
            EXPECT_EQ(entry->owner, *c.owner);
            EXPECT_EQ(entry->inode, c.inode);
        }
    }
    // A host name is not resolved: only numeric addresses give an endpoint, which is why the
    // literals elsewhere are dereferenced unchecked.
    EXPECT_FALSE(MakeEndpoint("localhost", 1));
}

TEST(PeerCheck, FindsARealLoopbackConnectionAndTheProcessHoldingIt)
{
    LoopbackListener listener;
    ASSERT_TRUE(listener.Ok());
    sockaddr_in addr = listener.Address();

    const int client = socket(AF_INET, SOCK_STREAM, 0);
    // The kernel completes the connection from the listen queue, so connect returns before accept
    // is called and one thread can do both.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    sockaddr_in clientAddr{};
    socklen_t len = sizeof clientAddr;
    // The client did not bind, so the kernel chose its port and it has to be asked for.
    getsockname(client, reinterpret_cast<sockaddr*>(&clientAddr), &len);
    const int accepted = accept(listener.Fd(), nullptr, nullptr);

    // sin_port is in network byte order, while MakeEndpoint takes the plain number.
    const auto entry = FindLoopbackPeer(*MakeEndpoint("127.0.0.1", ntohs(clientAddr.sin_port)),
                                        *MakeEndpoint("127.0.0.1", static_cast<uint16_t>(listener.Port())));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->owner, geteuid());
    struct stat info{};
    fstat(client, &info);
    // For a socket, fstat reports the same inode number that the kernel's tables list.
    EXPECT_EQ(entry->inode, info.st_ino);
    EXPECT_TRUE(ProcessHoldsSocket(getpid(), entry->inode));
    // The socket was opened in this process after it started, so the parent cannot hold it.
    EXPECT_FALSE(ProcessHoldsSocket(getppid(), entry->inode));
    EXPECT_FALSE(ProcessHoldsSocket(999999999, entry->inode));

    // Both ends stay open until here, as closing them earlier would change or remove the entry
    // being looked up.
    close(accepted);
    close(client);
}

TEST(PeerOwner, OneQueryToTheKernelFindsExactlyThatConnection)
{
    LoopbackPair pair;
    ASSERT_GE(pair.server, 0);

    int error = -1;
    const auto entry = QuerySocket(pair.clientEnd, pair.serverEnd, &error);
    ASSERT_TRUE(entry) << "sock_diag: " << strerror(error);
    EXPECT_EQ(entry->owner, geteuid());
    EXPECT_EQ(entry->inode, pair.ClientInode());

    // Starts at the other value, so the check below proves that the lookup set it.
    PeerLookup how = PeerLookup::SocketTable;
    const auto found = FindLoopbackPeer(pair.clientEnd, pair.serverEnd, &how);
    ASSERT_TRUE(found);
    EXPECT_EQ(how, PeerLookup::SocketDiagnostics);
    EXPECT_EQ(found->inode, entry->inode);

    // The server's own end is another socket; a port nobody uses is none.
    const auto own = QuerySocket(pair.serverEnd, pair.clientEnd, &error);
    // With the ends swapped, the query names the server's socket of the same connection.
    ASSERT_TRUE(own);
    EXPECT_NE(own->inode, entry->inode);
    Endpoint nobody = pair.clientEnd;
    nobody.port = static_cast<uint16_t>(pair.clientEnd.port + 1);
    EXPECT_FALSE(QuerySocket(nobody, pair.serverEnd, &error));
    // ENOENT means the kernel answered that there is no such socket, as opposed to a query that
    // failed.
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(FindLoopbackPeer(nobody, pair.serverEnd, &how));
    // That answer is final: the lookup does not go on to the socket table.
    EXPECT_EQ(how, PeerLookup::SocketDiagnostics);
}

TEST(PeerOwner, AnotherUsersConnectionShowsItsOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    LoopbackListener listener;
    OtherUserClient other(listener.Port());
    // Port 0 means the other user's client has no connection to look up.
    ASSERT_NE(other.Port(), 0);

    const auto entry =
        FindLoopbackPeer(*MakeEndpoint("127.0.0.1", other.Port()),
                         *MakeEndpoint("127.0.0.1", static_cast<uint16_t>(listener.Port())));
    ASSERT_TRUE(entry);
    // The test itself runs as root here, so reading the server's end by mistake would give 0
    // instead.
    EXPECT_EQ(entry->owner, OtherUserClient::kUid);
}
