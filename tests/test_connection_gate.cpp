// Who the gate lets connect, decided from what is known of the peer and of
// the recordings waiting for a connection: no socket needed.
#include "stream/connection_gate.h"

#include <gtest/gtest.h>

#include <ostream>

namespace
{
using Kind = GateVerdict::Kind;
using Wants = WaitingConnection::Wants;

[[maybe_unused]] std::ostream& operator<<(std::ostream& out, Kind kind)
{
    switch (kind)
    {
        case Kind::Video: return out << "Video";
        case Kind::Sound: return out << "Sound";
        case Kind::LiveClient: return out << "LiveClient";
        case Kind::Refused: return out << "Refused";
    }
    // A value outside the four names falls through the switch and leaves the stream as it was.
    return out;
}

// A peer of this user, open, held by some process that is no encoder.
PeerFacts OwnClient(std::vector<bool> heldByEncoder = {})
{
    // The baseline passes the ownership checks, so a case changes only the fact it is about. Entry
    // i of heldByEncoder belongs to entry i of the waiting list: {false, true} against {first,
    // second} says that the encoder of second holds the socket.
    PeerFacts peer;
    peer.address = "127.0.0.1";
    peer.port = 40123;
    peer.known = true;
    peer.sameUser = true;
    peer.held = true;
    peer.heldByEncoder = std::move(heldByEncoder);
    return peer;
}

struct GateCase
{
    const char* what;
    PeerFacts peer;
    std::vector<WaitingConnection> waiting;
    bool streaming;
    Kind kind;
    // A position in waiting, compared for Video and Sound only; the other cases carry a 0 that is
    // not looked at.
    std::size_t recording;
    const char* line;
};
}

TEST(ConnectionGate, VerdictsAndThePanesLines)
{
    // Several of these peers keep {true}, a socket that a waiting encoder holds. Their refusals
    // therefore show that the owner and the closed end outweigh a matching encoder.
    PeerFacts unknown = OwnClient();
    unknown.known = false;
    PeerFacts otherUser = OwnClient({true});
    otherUser.sameUser = false;
    PeerFacts closed = OwnClient({true});
    closed.closed = true;
    // The same facts as closed above; what turns the refusal into an acceptance is the waiting
    // sound connection and the running stream.
    PeerFacts closedSound = OwnClient({true});
    closedSound.closed = true;
    PeerFacts unheld = OwnClient({false});
    unheld.held = false;
    PeerFacts leftOfStopped = OwnClient({false});
    leftOfStopped.heldByStoppedEncoder = true;

    // The last field marks a recording whose encoder was stopped. Verdicts give the position in
    // the list, so second in {first, second} is expected as 1, not 200.
    const WaitingConnection first{100, Wants::Video, false};
    const WaitingConnection second{200, Wants::Video, false};
    const WaitingConnection stopped{300, Wants::Video, true};
    const WaitingConnection sound{400, Wants::Sound, false};

    const char* accepted = "New client connection from 127.0.0.1:40123 accepted";
    const char* wasStopped =
        "Refused the connection from 127.0.0.1:40123: its encoder was stopped before it connected.";
    // Order and streaming both matter. With {true, true} the lower position, 0, wins. {false,
    // false} against {first, stopped} is refused although neither encoder holds the socket,
    // because one stopped entry is enough. The same {false} peer with only sound waiting is
    // refused while streaming and becomes a live client otherwise. During a stream the refusals
    // here share one general line, even for another user's peer.
    const GateCase cases[] = {
        {"an encoder's connection goes to its own recording", OwnClient({false, true}),
         {first, second}, false, Kind::Video, 1, accepted},
        {"the first of two holders is taken", OwnClient({true, true}), {first, second}, false,
         Kind::Video, 0, accepted},
        {"a program of this user that is no encoder gets the live capture", OwnClient({false}),
         {first}, false, Kind::LiveClient, 0, accepted},
        {"with no recording waiting, too", OwnClient(), {}, false, Kind::LiveClient, 0, accepted},
        {"an unknown client's owner cannot be checked", unknown, {first}, false, Kind::Refused, 0,
         "Refused a connection from an unknown client: its owner cannot be checked."},
        {"another user's never, even from an encoder's socket", otherUser, {first}, false,
         Kind::Refused, 0,
         "Refused the connection from 127.0.0.1:40123: it belongs to another user."},
        {"a client that has closed its end", closed, {first}, false, Kind::Refused, 0,
         "Refused the connection from 127.0.0.1:40123: its client has already closed it."},
        {"a socket no process holds any more", unheld, {first}, false, Kind::Refused, 0,
         "Refused the connection from 127.0.0.1:40123: no process holds it any more."},
        {"an encoder that Stop ended", OwnClient({true}), {stopped}, false, Kind::Refused, 0,
         wasStopped},
        {"anyone while a stopped encoder is ending", OwnClient({false, false}), {first, stopped},
         false, Kind::Refused, 0, wasStopped},
        {"what is left of a stopped encoder's group", leftOfStopped, {first}, false,
         Kind::Refused, 0, wasStopped},
        {"the streaming encoder's second connection carries its sound",
         OwnClient({false, true}), {stopped, sound}, true, Kind::Sound, 1,
         "Sound connection from 127.0.0.1:40123 accepted"},
        {"the sound's connection is not asked whether it was closed", closedSound, {sound}, true,
         Kind::Sound, 0, "Sound connection from 127.0.0.1:40123 accepted"},
        {"no other connection while a stream runs", OwnClient({false}), {sound}, true,
         Kind::Refused, 0, "Error: couldn't accept a new connection"},
        {"another user's neither while a stream runs", otherUser, {sound}, true, Kind::Refused,
         0, "Error: couldn't accept a new connection"},
        {"a sound connection only from the encoder that streams", OwnClient({false}), {sound},
         false, Kind::LiveClient, 0, accepted},
    };
    for (const GateCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        const GateVerdict verdict = DecideConnection(c.peer, c.waiting, c.streaming);
        EXPECT_EQ(verdict.kind, c.kind);
        // A refusal or a live client belongs to no waiting recording, so the position is checked
        // only where one was chosen.
        if (c.kind == Kind::Video || c.kind == Kind::Sound)
        {
            EXPECT_EQ(verdict.recording, c.recording);
        }
        EXPECT_EQ(verdict.line, c.line);
    }
}
