#include "frame_server.h"

#include "lang/translate.h"

#include <wx/log.h>
#include <wx/socket.h>

namespace
{
constexpr int kServerId = 100;
}

FrameServer::FrameServer(Callbacks callbacks) : m_callbacks(std::move(callbacks))
{
    Bind(wxEVT_SOCKET, &FrameServer::OnServerEvent, this, kServerId);
}

void FrameServer::DestroySocket::operator()(wxSocketServer* server) const
{
    server->Destroy();
}

FrameServer::~FrameServer() = default;

bool FrameServer::Listen(int port)
{
    wxIPV4address addr;
    addr.Hostname("127.0.0.1");
    addr.Service(static_cast<unsigned short>(port));
    wxLogMessage("Creating server at %s:%u", addr.IPAddress(), addr.Service());

    // Address reuse lets the program listen again right after a recording:
    // without it Linux keeps the port busy while closed connections linger.
    // It never lets two listeners share the port on Linux.
    std::unique_ptr<wxSocketServer, DestroySocket> server(new wxSocketServer(addr, wxSOCKET_REUSEADDR));
    if (!server->IsOk())
    {
        wxLogMessage("Could not listen at the specified port !");
        return false;
    }

    wxIPV4address addrReal;
    if (!server->GetLocal(addrReal))
    {
        wxLogMessage("ERROR: couldn't get the address we bound to");
        m_port = port;
    }
    else
    {
        wxLogMessage("Server listening at %s:%u", addrReal.IPAddress(), addrReal.Service());
        m_port = addrReal.Service();
    }

    server->SetEventHandler(*this, kServerId);
    server->SetNotify(wxSOCKET_CONNECTION_FLAG);
    server->Notify(true);
    m_server = std::move(server);
    return true;
}

void FrameServer::OnServerEvent(wxSocketEvent& event)
{
    // An event of a listener replaced meanwhile finds nothing to accept on
    // the current one, or takes its request: either way it is handled.
    wxSocketBase* sock = m_server ? m_server->Accept(false) : nullptr;
    if (!sock && m_takenEarly > 0)
    {
        // Its request was taken already, line and all.
        --m_takenEarly;
        return;
    }

    wxString line = _("OnServerEvent: ");
    if (event.GetSocketEvent() == wxSOCKET_CONNECTION)
        line += _("wxSOCKET_CONNECTION\n");
    else
        line += _("Unexpected event !\n");
    if (m_callbacks.eventLine)
        m_callbacks.eventLine(line);
    if (!m_server)
        return;
    if (m_callbacks.connection)
        m_callbacks.connection(sock);
}

int FrameServer::TakePending()
{
    int taken = 0;
    while (m_server)
    {
        // Does not wait: null once none is waiting.
        wxSocketBase* sock = m_server->Accept(false);
        if (!sock)
            break;
        ++taken;
        ++m_takenEarly;
        if (m_callbacks.eventLine)
            m_callbacks.eventLine(_("OnServerEvent: ") + _("wxSOCKET_CONNECTION\n"));
        if (m_callbacks.connection)
            m_callbacks.connection(sock);
        else
            sock->Destroy();
    }
    return taken;
}
