// The running instance's end of the toggle channel in the window: takes the
// channel's lock and socket, and calls `toggle` or `togglePause` on the
// window's thread for each request of a process of this user. While another
// Tarvion of this user holds the channel, it tries again now and then, and
// takes the channel over once that one has ended.
#ifndef TARVION_TOGGLE_SERVER_H
#define TARVION_TOGGLE_SERVER_H

#include "toggle_channel.h"
#include "toggle_folder.h"

#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <functional>
#include <memory>
#include <string>

class ToggleListener;

class ToggleServer : public wxEvtHandler
{
public:
    ToggleServer(std::function<void()> toggle, std::function<void()> togglePause);
    ~ToggleServer() override;

    bool IsListening() const { return m_listener != nullptr; }
    // Another Tarvion of this user holds the channel.
    bool AnotherInstanceServes() const { return m_anotherInstance; }
    // Why the channel is not served, for the log; empty when it is.
    const wxString& Problem() const { return m_problem; }

private:
    bool TryToServe();
    void OnRetry(wxTimerEvent& event);
    void Carry(ToggleRequest request);

    std::function<void()> m_toggle;
    std::function<void()> m_togglePause;
    TogglePlace m_place;
    std::unique_ptr<ToggleChannelLock> m_lock;
    std::unique_ptr<ToggleListener> m_listener;
    bool m_anotherInstance = false;
    wxString m_problem;
    wxTimer m_retry;
};

#endif
