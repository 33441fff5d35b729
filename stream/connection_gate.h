// Who may take a new connection to the listener. Only a process of this user
// may receive the screen: any other process on this machine could otherwise
// watch it through the loopback port. A connection from one of the launched
// encoders (or a process it started) is matched to its recording; a second
// one from the encoder that streams carries its sound.
//
// The decision is a plain function of what was learnt about the peer and of
// the recordings waiting for a connection, so that it is tested without
// sockets; ConnectionGate learns the facts from the kernel and /proc.
#ifndef TARVION_CONNECTION_GATE_H
#define TARVION_CONNECTION_GATE_H

#include <wx/string.h>

#include <cstddef>
#include <vector>

// A recording waiting for one of its connections.
struct WaitingConnection
{
    enum class Wants
    {
        Video,  // its encoder has not connected yet
        Sound   // its encoder streams, and its second connection is due
    };
    long encoderPid = 0;
    Wants wants = Wants::Video;
    bool cancelled = false;  // Stop ended its encoder before it connected
};

// What is known of the process at the other end of a connection.
struct PeerFacts
{
    // Its address and port, for the pane's line.
    wxString address;
    unsigned port = 0;
    // Its socket was found in the kernel's tables, held by some process.
    bool known = false;
    // The socket belongs to the user running the program.
    bool sameUser = false;
    // The client has already closed its end.
    bool closed = false;
    // For each waiting recording, in the same order: whether its encoder or
    // a process it started holds the socket.
    std::vector<bool> heldByEncoder;
    // Some process still holds the socket.
    bool held = false;
    // A holder is in the process group of an encoder that Stop ended.
    bool heldByStoppedEncoder = false;
};

struct GateVerdict
{
    enum class Kind
    {
        Video,       // the waiting recording's frames connection
        Sound,       // the waiting recording's sound connection
        LiveClient,  // a process of this user that is no encoder: the live capture
        Refused
    };
    Kind kind = Kind::Refused;
    // The waiting recording, by its place in the list; for Video and Sound.
    std::size_t recording = 0;
    // The pane's line: whom it was accepted from, or why it was refused.
    wxString line;
};

// `streaming` is true while a stream is served: a further connection then
// is refused unless it is the streaming recording's sound.
GateVerdict DecideConnection(const PeerFacts& peer, const std::vector<WaitingConnection>& waiting,
                             bool streaming);

// The verdict for a connection that could not be accepted at all.
GateVerdict NotAccepted();

class wxSocketBase;

// The gate of one listener: learns the facts about each accepted connection
// and decides, keeping the process groups of the encoders Stop ended.
class ConnectionGate
{
public:
    // The process groups an encoder leads: its processes are known by it
    // after it has been reaped.
    void AddStoppedGroup(long group) { m_stoppedGroups.push_back(group); }

    // The verdict on an accepted connection (none: it could not be).
    GateVerdict Judge(wxSocketBase* sock, const std::vector<WaitingConnection>& waiting,
                      bool streaming);

private:
    PeerFacts LearnPeer(wxSocketBase* sock, const std::vector<WaitingConnection>& waiting);

    // Of the encoders Stop ended before they connected, while any of their
    // processes is left.
    std::vector<long> m_stoppedGroups;
};

#endif
