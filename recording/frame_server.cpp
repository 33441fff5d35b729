// The frame server: listens on 127.0.0.1 for the encoder's connection and
// hands the accepted connection to the capture timer.
#include "app/controle.h"

#include "app/ids.h"
#include "app/translate.h"
#include "peer_check.h"

#include <wx/log.h>
#include <wx/socket.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <unistd.h>

void Controle::StartServer()
{
    wxIPV4address addr;
    addr.Hostname("127.0.0.1");
    addr.Service(static_cast<unsigned short>(m_port));
    wxLogMessage("Creating server at %s:%u", addr.IPAddress(), addr.Service());

    // Address reuse lets the program listen again right after a recording:
    // without it Linux keeps the port busy while closed connections linger.
    // It never lets two listeners share the port on Linux.
    m_server = new wxSocketServer(addr, wxSOCKET_REUSEADDR);
    if (!m_server->IsOk())
    {
        wxLogMessage("Could not listen at the specified port !");
        return;
    }

    wxIPV4address addrReal;
    if (!m_server->GetLocal(addrReal))
        wxLogMessage("ERROR: couldn't get the address we bound to");
    else
        wxLogMessage("Server listening at %s:%u", addrReal.IPAddress(), addrReal.Service());

    m_server->SetEventHandler(*this, SERVER_ID);
    m_server->SetNotify(wxSOCKET_CONNECTION_FLAG);
    m_server->Notify(true);

    m_numVideos = 0;
    UpdateStatusBar();
}

void Controle::OnServerEvent(wxSocketEvent& event)
{
    wxString line = _("OnServerEvent: ");
    if (event.GetSocketEvent() == wxSOCKET_CONNECTION)
        line += _("wxSOCKET_CONNECTION\n");
    else
        line += _("Unexpected event !\n");
    AppendEventLine(line);

    wxSocketBase* sock = m_server->Accept(false);
    if (m_sock || !sock)
    {
        wxLogMessage("Error: couldn't accept a new connection");
        // Closing a second connection at once lets its encoder end, instead
        // of waiting and starting an unexpected recording later.
        if (sock)
            sock->Destroy();
        return;
    }

    if (!AcceptConnection(sock))
    {
        sock->Destroy();
        return;
    }

    m_sock = sock;
    m_sock->SetEventHandler(*this, SOCKET_ID);
    // Writes never wait: what the connection does not take at once is
    // written when it reports that it can take more.
    m_sock->SetFlags(wxSOCKET_NOWAIT_WRITE);
    m_sock->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG | wxSOCKET_OUTPUT_FLAG);
    m_sock->Notify(true);

    if (!m_timer)
    {
        m_timer = new wxTimer(this, wxID_ANY);
        Bind(wxEVT_TIMER, &Controle::OnTimer, this);
    }
    m_timer->Start(50, wxTIMER_CONTINUOUS);

    ++m_numVideos;
    UpdateStatusBar();
}

// Checks who connected and picks the frame size of the stream. Only a process
// of this user may receive the screen: any other process on this machine
// could otherwise watch it through the loopback port.
bool Controle::AcceptConnection(wxSocketBase* sock)
{
    wxIPV4address peer, local;
    const bool known = sock->GetPeer(peer) && sock->GetLocal(local);
    const auto peerEnd =
        known ? MakeEndpoint(peer.IPAddress().ToStdString(), peer.Service()) : std::nullopt;
    const auto localEnd =
        known ? MakeEndpoint(local.IPAddress().ToStdString(), local.Service()) : std::nullopt;
    const auto entry =
        peerEnd && localEnd ? FindLoopbackPeer(*peerEnd, *localEnd) : std::nullopt;

    if (!entry)
    {
        wxLogMessage("Refused a connection from an unknown client: its owner cannot be checked.");
        return false;
    }
    if (entry->owner != geteuid())
    {
        wxLogMessage("Refused the connection from %s:%u: it belongs to another user.",
                     peer.IPAddress(), peer.Service());
        return false;
    }
    wxLogMessage("New client connection from %s:%u accepted", peer.IPAddress(), peer.Service());

    // The encoder that connected streams at the size it was told; any other
    // client of this user gets the current size.
    wxSize size = m_videoSize;
    m_streamOutput.clear();
    std::optional<FramePacer::Clock::time_point> frameZero;
    for (Encoder& encoder : m_encoders)
    {
        if (!encoder.connected && ProcessHoldsSocket(encoder.pid, entry->inode))
        {
            encoder.connected = true;
            size = encoder.size;
            m_streamOutput = encoder.output;
            frameZero = encoder.frameZero;
            break;
        }
    }
    BeginStreaming(sock, size);
    // With sound, frame 0 is due when the encoder was launched, the sound's
    // time 0: the frames due since then go out now as copies of the first
    // picture, and every later frame keeps its time.
    if (frameZero)
        m_pacer.Start(*frameZero);
    return true;
}

void Controle::OnSocketEvent(wxSocketEvent& event)
{
    wxSocketBase* sock = event.GetSocket();

    // The connection can take more of the frame being written.
    if (event.GetSocketEvent() == wxSOCKET_OUTPUT)
    {
        if (sock == m_sock && m_stream.IsPending())
        {
            WorkTimer writing(m_stats);
            WriteFrames();
        }
        return;
    }

    wxString line = _("OnSocketEvent: ");
    switch (event.GetSocketEvent())
    {
        case wxSOCKET_INPUT:
            line += _("wxSOCKET_INPUT\n");
            break;
        case wxSOCKET_LOST:
            line += _("wxSOCKET_LOST\n");
            break;
        default:
            line += _("Unexpected event !\n");
            break;
    }
    AppendEventLine(line);

    if (event.GetSocketEvent() == wxSOCKET_LOST)
    {
        wxLogMessage("Deleting socket.");
        if (sock == m_sock)
            EndRecording();
    }

    UpdateStatusBar();
}
