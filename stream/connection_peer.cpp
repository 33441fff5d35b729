// What the kernel and /proc say about the other end of an accepted
// connection, for the gate's decision.
#include "connection_gate.h"

#include "peer_check.h"
#include "encoder/process_tree.h"

#include <wx/socket.h>

#include <algorithm>

#include <unistd.h>

namespace
{
// The kernel's entry for the socket at the other end of a loopback
// connection, with its owner; `peer` gets that end's address for the log.
std::optional<SocketEntry> LoopbackPeerOf(wxSocketBase* sock, wxIPV4address& peer)
{
    wxIPV4address local;
    if (!sock->GetPeer(peer) || !sock->GetLocal(local))
        return std::nullopt;
    const auto peerEnd = MakeEndpoint(peer.IPAddress().ToStdString(), peer.Service());
    const auto localEnd = MakeEndpoint(local.IPAddress().ToStdString(), local.Service());
    return peerEnd && localEnd ? FindLoopbackPeer(*peerEnd, *localEnd) : std::nullopt;
}
}

GateVerdict ConnectionGate::Judge(wxSocketBase* sock, const std::vector<WaitingConnection>& waiting,
                                  bool streaming)
{
    if (!sock)
        return NotAccepted();
    return DecideConnection(LearnPeer(sock, waiting), waiting, streaming);
}

PeerFacts ConnectionGate::LearnPeer(wxSocketBase* sock,
                                    const std::vector<WaitingConnection>& waiting)
{
    PeerFacts facts;
    wxIPV4address peer;
    const auto entry = LoopbackPeerOf(sock, peer);
    facts.address = peer.IPAddress();
    facts.port = peer.Service();
    // A socket no process holds any more (inode 0) has no owner to check.
    facts.known = entry && entry->inode != 0;
    if (!facts.known)
        return facts;
    facts.sameUser = entry->owner == geteuid();
    // The processes are looked through only for a client of this user: a
    // flood of connections from another one costs one lookup each.
    if (!facts.sameUser)
        return facts;
    facts.closed = PeerHasClosed(sock->GetSocket());
    for (const WaitingConnection& w : waiting)
        facts.heldByEncoder.push_back(TreeHoldsSocket(w.encoderPid, entry->inode));
    if (std::find(facts.heldByEncoder.begin(), facts.heldByEncoder.end(), true) !=
        facts.heldByEncoder.end())
        return facts;

    const auto holders = ProcessesHoldingSocket(entry->inode);
    facts.held = !holders.empty();
    // A group with no process left holds nothing, and its number may be
    // given to a new process.
    m_stoppedGroups.erase(std::remove_if(m_stoppedGroups.begin(), m_stoppedGroups.end(),
                                         [](long group) { return !ProcessGroupExists(group); }),
                          m_stoppedGroups.end());
    facts.heldByStoppedEncoder =
        std::any_of(holders.begin(), holders.end(), [this](const ProcessParent& p) {
            return std::find(m_stoppedGroups.begin(), m_stoppedGroups.end(), p.group) !=
                   m_stoppedGroups.end();
        });
    return facts;
}
