/*
 * Lets the user drive recordings from outside the main window, through a command channel and
 * through global keys. Both routes end in the same three callbacks: toggle, toggle pause and save
 * replay. OpenChannel and TakeKeys set up their routes once called, while HoldReplayKey takes and
 * releases the replay key as the buffer starts and stops. A route that fails only logs a warning,
 * and the others go on working.
 */
#include "remote_controls.h"

#include "global_shortcut.h"
#include "toggle_server.h"
#include "capture/session_type.h"
#include "lang/translate.h"

#include <wx/log.h>

RemoteControls::RemoteControls(std::function<void()> toggle, std::function<void()> togglePause,
                               std::function<void()> saveReplay)
    : m_toggle(std::move(toggle)),
      m_togglePause(std::move(togglePause)),
      m_saveReplay(std::move(saveReplay))
{
}

RemoteControls::~RemoteControls() = default;

void RemoteControls::OpenChannel()
{
    m_toggleServer = std::make_unique<ToggleServer>(m_toggle, m_togglePause, m_saveReplay);
    if (m_toggleServer->AnotherInstanceServes())
        wxLogWarning(_("Another Tarvion of yours is running: use tarvion --toggle-recording and "
                       "--toggle-pause to drive it. This window takes them over once it ends."));
    else if (!m_toggleServer->IsListening())
        wxLogWarning(_("tarvion --toggle-recording cannot reach this window: %s."),
                     m_toggleServer->Problem());
}

void RemoteControls::TakeKeys()
{
    // The defaults apply here: the toolkit's display and the letter r. The shortcut gets its own
    // copy of the callback, so m_toggle stays usable.
    m_shortcut = std::make_unique<GlobalShortcut>(m_toggle);
    if (!m_shortcut->IsActive())
    {
        const wxString why = m_shortcut->TranslatedProblem();
        // Wayland has no global key grabs: the desktop's own key settings
        // can run the command instead.
        if (IsWaylandSession())
            wxLogWarning(_("Ctrl+Alt+R cannot start and stop recordings from other windows: %s. "
                           "Bind a key to \"tarvion --toggle-recording\" in the desktop's "
                           "keyboard settings instead."),
                         why);
        else
            wxLogWarning(_("Ctrl+Alt+R cannot start and stop recordings from other windows: %s. "
                           "The menu and its keys still work."),
                         why);
    }
    // Kept even when inactive, like the first shortcut, since the object carries the reason for
    // the failure.
    m_pauseShortcut = std::make_unique<GlobalShortcut>(m_togglePause,
                                                       GlobalShortcut::ToolkitDisplay(), 'p');
    // Where no key can be grabbed at all, the line above has said why.
    if (!m_pauseShortcut->IsActive() && m_shortcut->IsActive())
        wxLogWarning(_("Ctrl+Alt+P cannot pause and resume recordings from other windows: %s. "
                       "The menu and its keys still work."),
                     m_pauseShortcut->TranslatedProblem());
}

void RemoteControls::HoldReplayKey(bool hold)
{
    // Comes before the early returns, so that the server hears of each start and stop even when
    // the key itself does not change. With no channel open yet there is nobody to tell, so
    // OpenChannel belongs before the first call.
    if (m_toggleServer)
        m_toggleServer->SetReplayRunning(hold);
    if (!hold || !m_saveReplay)
    {
        // Destroying the shortcut ungrabs Ctrl+Alt+S, which other programs can then receive again.
        m_replayShortcut.reset();
        return;
    }
    // Repeated calls with true end here, whether the key was grabbed or refused.
    if (m_replayShortcut)
        return;
    m_replayShortcut = std::make_unique<GlobalShortcut>(m_saveReplay,
                                                        GlobalShortcut::ToolkitDisplay(), 's');
    if (m_replayShortcut->IsActive())
        return;
    // Kept, inactive, until the buffer stops: not tried again meanwhile.
    const wxString why = m_replayShortcut->TranslatedProblem();
    // The same reason is logged once, not at each start of the buffer: if another program holds
    // the key during two replays in a row, only the first one warns. Only the latest reason is
    // remembered, so a different one is logged and takes its place.
    if (why == m_replayKeyProblem)
        return;
    m_replayKeyProblem = why;
    if (IsWaylandSession())
        wxLogWarning(_("Ctrl+Alt+S cannot save the replay from other windows: %s. Bind a key "
                       "to \"tarvion --save-replay\" in the desktop's keyboard settings "
                       "instead."),
                     why);
    else
        wxLogWarning(_("Ctrl+Alt+S cannot save the replay from other windows: %s. The menu "
                       "and its keys still work."),
                     why);
}
