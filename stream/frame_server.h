// The listening end of the frame stream: a socket on 127.0.0.1 that the
// encoder connects to. It logs what it does the way the program always has,
// and hands every connection request on, accepted, to its owner.
#ifndef TARVION_FRAME_SERVER_H
#define TARVION_FRAME_SERVER_H

#include <wx/event.h>

#include <functional>
#include <memory>

class wxSocketBase;
class wxSocketEvent;
class wxSocketServer;

class FrameServer : public wxEvtHandler
{
public:
    struct Callbacks
    {
        // A connection event line for the pane.
        std::function<void(const wxString& line)> eventLine;
        // A connection request, accepted (or none when accepting failed).
        std::function<void(wxSocketBase* sock)> connection;
    };

    explicit FrameServer(Callbacks callbacks);
    ~FrameServer() override;

    // Listens at the port, replacing the listener there was only when the new
    // one works. Logs "Creating server at ..." and how it went.
    bool Listen(int port);

    // Hands on the connection requests already waiting on the listener whose
    // events have not been handled yet (the window's thread was busy), as
    // their events would; the events that come for them later do nothing.
    // Returns how many there were.
    int TakePending();

    bool IsListening() const { return m_server != nullptr; }
    // The port actually listened on; 0 when not listening.
    int Port() const { return m_port; }

private:
    void OnServerEvent(wxSocketEvent& event);

    // Sockets are handed to the toolkit's deferred destruction: events
    // already queued for them may still arrive.
    struct DestroySocket
    {
        void operator()(wxSocketServer* server) const;
    };

    Callbacks m_callbacks;
    std::unique_ptr<wxSocketServer, DestroySocket> m_server;
    int m_port = 0;
    // Requests taken before their event came: that many events find nothing
    // to accept without it being a failure.
    int m_takenEarly = 0;
};

#endif
