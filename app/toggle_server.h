// The running instance's end of the toggle channel in the window: takes the
// channel's lock and socket, and calls `toggle`, `togglePause` or
// `saveReplay` on the window's thread for each request of a process of this
// user; a save is refused at once while no replay buffer runs. While another
// Tarvion of this user holds the channel, it tries again now and then, and
// takes the channel over once that one has ended.
#ifndef TARVION_TOGGLE_SERVER_H
#define TARVION_TOGGLE_SERVER_H

#include "toggle_channel.h"
#include "toggle_folder.h"

#include <wx/event.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class ToggleListener;

class ToggleServer : public wxEvtHandler
{
public:
    ToggleServer(std::function<void()> toggle, std::function<void()> togglePause,
                 std::function<void()> saveReplay = {});
    ~ToggleServer() override;

    // Whether a replay buffer runs, which the listener's thread tells a
    // client asking for a save.
    void SetReplayRunning(bool running) { m_replayRunning = running; }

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
    std::function<void()> m_saveReplay;
    std::atomic<bool> m_replayRunning{false};
    TogglePlace m_place;
    std::unique_ptr<ToggleChannelLock> m_lock;
    std::unique_ptr<ToggleListener> m_listener;
    bool m_anotherInstance = false;
    wxString m_problem;
    wxTimer m_retry;
};

#endif
