// The frame server: listens on 127.0.0.1 for the encoder's connection and
// hands the accepted connection to the capture timer.
#include "app/controle.h"

#include "app/ids.h"

#include <wx/log.h>
#include <wx/socket.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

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

    if (m_sock)
    {
        wxLogMessage("Error: couldn't accept a new connection");
        return;
    }

    m_sock = m_server->Accept(false);
    if (!m_sock)
    {
        wxLogMessage("Error: couldn't accept a new connection");
        return;
    }

    wxIPV4address peer;
    if (m_sock->GetPeer(peer))
        wxLogMessage("New client connection from %s:%u accepted", peer.IPAddress(), peer.Service());
    else
        wxLogMessage("New connection from unknown client accepted.");

    m_sock->SetEventHandler(*this, SOCKET_ID);
    m_sock->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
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

void Controle::OnSocketEvent(wxSocketEvent& event)
{
    wxSocketBase* sock = event.GetSocket();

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
        {
            m_sock = nullptr;
            m_timer->Stop();
            sock->Destroy();
        }
    }

    UpdateStatusBar();
}
