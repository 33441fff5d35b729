// What drives the window from outside it: `tarvion --toggle-recording`,
// `--toggle-pause` and `--save-replay` through the toggle channel, and
// Ctrl+Alt+R, Ctrl+Alt+P and (while the replay buffer runs) Ctrl+Alt+S from
// any window. Each says in the log why it cannot serve.
#ifndef TARVION_REMOTE_CONTROLS_H
#define TARVION_REMOTE_CONTROLS_H

#include <wx/string.h>

#include <functional>
#include <memory>

class GlobalShortcut;
class ToggleServer;

class RemoteControls
{
public:
    RemoteControls(std::function<void()> toggle, std::function<void()> togglePause,
                   std::function<void()> saveReplay = {});
    ~RemoteControls();
    RemoteControls(const RemoteControls&) = delete;
    RemoteControls& operator=(const RemoteControls&) = delete;

    // The toggle channel; when another Tarvion of this user holds it, says
    // so, which also explains why the port and the keys are taken.
    void OpenChannel();
    // The two global shortcuts.
    void TakeKeys();
    // Ctrl+Alt+S is held only while the replay buffer runs: editors and
    // other programs use it otherwise. The channel's saves follow too.
    void HoldReplayKey(bool hold);

private:
    std::function<void()> m_toggle;
    std::function<void()> m_togglePause;
    std::function<void()> m_saveReplay;
    std::unique_ptr<ToggleServer> m_toggleServer;
    std::unique_ptr<GlobalShortcut> m_shortcut;
    std::unique_ptr<GlobalShortcut> m_pauseShortcut;
    std::unique_ptr<GlobalShortcut> m_replayShortcut;
    // Why Ctrl+Alt+S could not be had, as last said: said once, not at
    // every start of the buffer.
    wxString m_replayKeyProblem;
};

#endif
