#include "toggle_server.h"

#include "lang/translate.h"

#include <wx/sckaddr.h>
#include <wx/socket.h>

#include <unistd.h>

namespace
{
// A client writes its request as soon as it has connected, long before the
// connection is seen here; only a client that writes none waits this long.
constexpr int kRequestWaitMs = 1000;
}

ToggleServer::ToggleServer(std::function<void()> toggle, std::function<void()> togglePause)
    : m_toggle(std::move(toggle)), m_togglePause(std::move(togglePause)), m_path(ToggleSocketPath())
{
    if (m_path.empty())
    {
        m_problem = _("XDG_RUNTIME_DIR is not set");
        return;
    }
    m_lock = std::make_unique<ToggleChannelLock>(m_path);
    if (!m_lock->Held())
    {
        m_problem = _("another Tarvion of this user serves it");
        return;
    }
    // The lock is ours: a socket file still there was left by an instance
    // that ended without removing it.
    unlink(m_path.c_str());
    wxUNIXaddress address;
    address.Filename(wxString::FromUTF8(m_path));
    auto* server = new wxSocketServer(address);
    if (!server->IsOk())
    {
        server->Destroy();
        m_problem = wxString::Format(_("%s cannot be opened"), wxString::FromUTF8(m_path));
        return;
    }
    m_server = server;
    m_server->SetEventHandler(*this);
    m_server->SetNotify(wxSOCKET_CONNECTION_FLAG);
    m_server->Notify(true);
    Bind(wxEVT_SOCKET, &ToggleServer::OnSocketEvent, this);
}

ToggleServer::~ToggleServer()
{
    if (m_server)
    {
        m_server->Notify(false);
        m_server->Destroy();
        unlink(m_path.c_str());
    }
}

void ToggleServer::OnSocketEvent(wxSocketEvent& WXUNUSED(event))
{
    wxSocketBase* client = m_server ? m_server->Accept(false) : nullptr;
    if (!client)
        return;
    const bool sameUser = PeerUid(client->GetSocket()) == static_cast<long>(geteuid());
    // Read whoever sent it: a socket closed with a request unread would
    // reset the connection, and the client would not get the answer.
    const ToggleRequest request = ReadToggleRequest(client->GetSocket(), kRequestWaitMs);
    const char* answer = sameUser ? kToggleAccepted : kToggleRefused;
    client->SetFlags(wxSOCKET_WAITALL);
    client->Write(answer, strlen(answer));
    client->Destroy();
    if (!sameUser)
        return;
    if (request == ToggleRequest::Pause)
        m_togglePause();
    else
        m_toggle();
}
