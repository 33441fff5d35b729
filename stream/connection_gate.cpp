#include "connection_gate.h"

#include <algorithm>
#include <optional>

namespace
{
GateVerdict Refuse(const wxString& line)
{
    return GateVerdict{GateVerdict::Kind::Refused, 0, line};
}

// The first waiting recording wanting that connection whose encoder holds
// the socket.
std::optional<std::size_t> HolderWanting(const PeerFacts& peer,
                                         const std::vector<WaitingConnection>& waiting,
                                         WaitingConnection::Wants wants)
{
    for (std::size_t i = 0; i < waiting.size() && i < peer.heldByEncoder.size(); ++i)
    {
        if (waiting[i].wants == wants && peer.heldByEncoder[i])
            return i;
    }
    return std::nullopt;
}
}

GateVerdict NotAccepted()
{
    return Refuse("Error: couldn't accept a new connection");
}

GateVerdict DecideConnection(const PeerFacts& peer, const std::vector<WaitingConnection>& waiting,
                             bool streaming)
{
    // The encoder's second connection carries the sound: the first, the
    // frames', has come already, and both come from the same encoder.
    if (peer.known && peer.sameUser)
    {
        if (const auto sound = HolderWanting(peer, waiting, WaitingConnection::Wants::Sound))
            return GateVerdict{GateVerdict::Kind::Sound, *sound,
                               wxString::Format("Sound connection from %s:%u accepted",
                                                peer.address, peer.port)};
    }
    // Closing a second connection at once lets its encoder end, instead of
    // waiting and starting an unexpected recording later.
    if (streaming)
        return NotAccepted();

    // A socket no process holds any more has no owner to check.
    if (!peer.known)
        return Refuse("Refused a connection from an unknown client: its owner cannot be checked.");
    const auto refuse = [&](const char* line) {
        return Refuse(wxString::Format(line, peer.address, peer.port));
    };
    if (!peer.sameUser)
        return refuse("Refused the connection from %s:%u: it belongs to another user.");
    // A client that has already closed its end would get a recording of
    // nothing.
    if (peer.closed)
        return refuse("Refused the connection from %s:%u: its client has already closed it.");

    const char* const stopped =
        "Refused the connection from %s:%u: its encoder was stopped before it connected.";
    const auto video = HolderWanting(peer, waiting, WaitingConnection::Wants::Video);
    if (video && waiting[*video].cancelled)
        return refuse(stopped);
    if (!video)
    {
        // Not one of the encoders: whoever holds it must still be there, and
        // not be left of an encoder that Stop ended. Once a stopped encoder
        // has been reaped its children are no longer in its tree, but they
        // stay in its process group; while they exit, the socket outlives
        // its last holder for a moment.
        if (!peer.held)
            return refuse("Refused the connection from %s:%u: no process holds it any more.");
        // An encoder that is being stopped may already have let go of its
        // files while its socket still stands: its connection then matches
        // no process, but must not start a recording either.
        const bool stoppedEncoderEnding =
            std::any_of(waiting.begin(), waiting.end(), [](const WaitingConnection& w) {
                return w.wants == WaitingConnection::Wants::Video && w.cancelled;
            });
        if (stoppedEncoderEnding || peer.heldByStoppedEncoder)
            return refuse(stopped);
    }
    const wxString accepted =
        wxString::Format("New client connection from %s:%u accepted", peer.address, peer.port);
    if (video)
        return GateVerdict{GateVerdict::Kind::Video, *video, accepted};
    return GateVerdict{GateVerdict::Kind::LiveClient, 0, accepted};
}
