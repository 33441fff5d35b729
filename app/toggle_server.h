// The running instance's end of the toggle channel: listens on the Unix
// socket and calls `toggle` or `togglePause` for each request from a process
// of this user.
#ifndef TARVION_TOGGLE_SERVER_H
#define TARVION_TOGGLE_SERVER_H

#include "toggle_channel.h"

#include <wx/event.h>
#include <wx/string.h>

#include <functional>
#include <memory>
#include <string>

class wxSocketEvent;
class wxSocketServer;

class ToggleServer : public wxEvtHandler
{
public:
    ToggleServer(std::function<void()> toggle, std::function<void()> togglePause);
    ~ToggleServer() override;

    bool IsListening() const { return m_server != nullptr; }
    // Why the channel is not served, for the log; empty when it is.
    const wxString& Problem() const { return m_problem; }

private:
    void OnSocketEvent(wxSocketEvent& event);

    std::function<void()> m_toggle;
    std::function<void()> m_togglePause;
    std::string m_path;
    std::unique_ptr<ToggleChannelLock> m_lock;
    wxSocketServer* m_server = nullptr;
    wxString m_problem;
};

#endif
