#include "toggle_server.h"

#include "toggle_listener.h"
#include "lang/translate.h"

#include <wx/log.h>

#include <cstring>

#include <unistd.h>

namespace
{
// How often a window without the channel looks whether it is free: one
// lock attempt each time, cheap enough to go on for the window's life.
constexpr int kRetryMs = 2000;
}

ToggleServer::ToggleServer(std::function<void()> toggle, std::function<void()> togglePause,
                           std::function<void()> saveReplay)
    : m_toggle(std::move(toggle)),
      m_togglePause(std::move(togglePause)),
      m_saveReplay(std::move(saveReplay)),
      m_place(CurrentTogglePlace()),
      m_retry(this)
{
    Bind(wxEVT_TIMER, &ToggleServer::OnRetry, this);
    if (!TryToServe())
        m_retry.Start(kRetryMs);
}

ToggleServer::~ToggleServer()
{
    m_retry.Stop();
    if (m_listener)
    {
        // The thread ends before the socket file goes, and the lock after it.
        m_listener.reset();
        unlink(m_place.SocketPath().c_str());
    }
}

bool ToggleServer::TryToServe()
{
    m_anotherInstance = false;
    if (m_place.madeByTarvion)
    {
        const FolderState folder = CheckPrivateFolder(m_place.folder, geteuid(), true);
        if (folder != FolderState::Ready)
        {
            m_problem = FolderProblemText(folder, m_place.folder);
            return false;
        }
    }
    const std::string path = m_place.SocketPath();
    auto lock = std::make_unique<ToggleChannelLock>(path);
    if (lock->HeldElsewhere())
    {
        m_anotherInstance = true;
        m_problem = _("another Tarvion of this user serves it");
        return false;
    }
    int socket = -1;
    if (lock->Held())
    {
        // The lock is ours: a socket file still there was left by an
        // instance that ended without removing it.
        unlink(path.c_str());
        socket = ListenAt(path);
    }
    if (socket < 0)
    {
        m_problem = wxString::Format(_("%s cannot be opened"), wxString::FromUTF8(path));
        return false;
    }
    m_lock = std::move(lock);
    m_listener = std::make_unique<ToggleListener>(
        socket,
        [this](ToggleRequest request) {
            // On the listener's thread: the window acts on its own.
            CallAfter([this, request] { Carry(request); });
        },
        1000,
        [this](ToggleRequest request) {
            return request != ToggleRequest::SaveReplay || (m_saveReplay && m_replayRunning);
        });
    m_problem.clear();
    return true;
}

void ToggleServer::OnRetry(wxTimerEvent& WXUNUSED(event))
{
    if (!TryToServe())
        return;
    m_retry.Stop();
    wxLogMessage(_("tarvion --toggle-recording and --toggle-pause now reach this window."));
}

void ToggleServer::Carry(ToggleRequest request)
{
    if (request == ToggleRequest::Pause)
        m_togglePause();
    else if (request == ToggleRequest::SaveReplay)
        m_saveReplay();
    else
        m_toggle();
}
