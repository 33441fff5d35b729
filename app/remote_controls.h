// What drives the window from outside it: `tarvion --toggle-recording` and
// `--toggle-pause` through the toggle channel, and Ctrl+Alt+R and Ctrl+Alt+P
// from any window. Each says in the log why it cannot serve.
#ifndef TARVION_REMOTE_CONTROLS_H
#define TARVION_REMOTE_CONTROLS_H

#include <functional>
#include <memory>

class GlobalShortcut;
class ToggleServer;

class RemoteControls
{
public:
    RemoteControls(std::function<void()> toggle, std::function<void()> togglePause);
    ~RemoteControls();
    RemoteControls(const RemoteControls&) = delete;
    RemoteControls& operator=(const RemoteControls&) = delete;

    // The toggle channel; when another Tarvion of this user holds it, says
    // so, which also explains why the port and the keys are taken.
    void OpenChannel();
    // The two global shortcuts.
    void TakeKeys();

private:
    std::function<void()> m_toggle;
    std::function<void()> m_togglePause;
    std::unique_ptr<ToggleServer> m_toggleServer;
    std::unique_ptr<GlobalShortcut> m_shortcut;
    std::unique_ptr<GlobalShortcut> m_pauseShortcut;
};

#endif
