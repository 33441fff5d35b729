// The main window's side of the desktop portal on a Wayland session: it asks
// for the share at start-up, holds a Start until the desktop answered, and
// tells the user what the desktop decided.
#include "controle.h"

#include "capture/portal_capture.h"
#include "lang/translate.h"
#include "settings/settings_file.h"

#include <wx/log.h>

// The answer arrives through one of the three callbacks, not as a return value. The portal object
// is made on the first call and kept, so asking again after a refusal goes through the same
// callbacks.
void Controle::AskPortal()
{
    if (!m_portal)
    {
        m_portal = std::make_unique<PortalCapture>(PortalCapture::Callbacks{
            [this] { OnPortalSharing(); },
            [this](PortalFailure failure, const std::string& why) {
                OnPortalFailed(failure == PortalFailure::Missing, wxString::FromUTF8(why));
            },
            [this](const std::string& why) { OnPortalEnded(wxString::FromUTF8(why)); }});
    }
    wxLogMessage(_("Screen capture: asking the desktop which screen or window to share..."));
    m_portal->Ask({m_settings.showPointer, std::string(m_settings.portalToken.utf8_str())});
}

// True means started or left waiting for the desktop, so it does not prove that a recording runs.
// With no portal object, or with one that is Idle, Sharing or Missing, the recorder is started at
// once.
bool Controle::StartRecording()
{
    if (m_portal)
    {
        switch (m_portal->GetPhase())
        {
            case PortalCapture::Phase::Asking:
                m_startWhenShared = true;
                wxLogMessage(_("The recording starts once the desktop shares a screen or "
                               "window."));
                return true;
            case PortalCapture::Phase::Refused:
            case PortalCapture::Phase::Ended:
                // The user may have changed their mind: the desktop asks again.
                m_startWhenShared = true;
                // The flag is already set here, so whichever callback answers finds the waiting
                // Start.
                AskPortal();
                return true;
            case PortalCapture::Phase::Idle:
            case PortalCapture::Phase::Sharing:
            case PortalCapture::Phase::Missing:
                break;
        }
    }
    return m_recorder->Start(MakeRequest());
}

void Controle::OnPortalSharing()
{
    // The stream is handed over first, because a waiting Start below has to record from it.
    m_recorder->UseStream(m_portal->Frames(), wxString::FromUTF8(m_portal->StreamText()));
    wxLogMessage("%s", m_recorder->CaptureDescription());
    const wxString token = wxString::FromUTF8(m_portal->RestoreToken());
    // Only a changed token is saved; a share that returns the same one causes no write.
    if (token != m_settings.portalToken)
    {
        m_settings.portalToken = token;
        m_settingsFile->Save(m_settings, {SettingKey::PortalToken});
    }
    if (!m_startWhenShared)
        return;
    // Cleared before the attempt, so one request gives one start and a later share does not begin
    // another unasked.
    m_startWhenShared = false;
    // A failed start finishes the command line's run only if it has a time limit: with
    // stopAfterSeconds at 10 it finishes with 1, with 0 this step is skipped.
    if (!m_recorder->Start(MakeRequest()) && m_commandLineRecording && m_options.stopAfterSeconds)
        FinishCommandLine(1, wxString());
}

void Controle::OnPortalFailed(bool missing, const wxString& why)
{
    if (missing)
    {
        // An XWayland window is still better than nothing.
        wxLogWarning(_("The desktop portal cannot share the screen (%s): Tarvion reads the X11 "
                       "screen instead, which shows only the windows running through XWayland."),
                     why);
        wxLogMessage("%s", m_recorder->CaptureDescription());
        // A waiting Start still goes ahead here, on the X11 screen, unlike after a refusal, which
        // drops it.
        if (m_startWhenShared)
        {
            m_startWhenShared = false;
            if (!m_recorder->Start(MakeRequest()) && m_commandLineRecording &&
                m_options.stopAfterSeconds)
                FinishCommandLine(1, wxString());
        }
        return;
    }
    wxLogError(_("The desktop shared no screen or window (%s): nothing is recorded."), why);
    const bool waited = m_startWhenShared;
    m_startWhenShared = false;
    if (waited && m_commandLineRecording && m_options.stopAfterSeconds)
        FinishCommandLine(1, wxString());
}

void Controle::OnPortalEnded(const wxString& why)
{
    // Read before Stop(), so the message reflects the state when the sharing ended.
    const bool recording = m_recorder->CanStop();
    wxLogWarning(recording ? _("The screen sharing ended (%s): the recording stops.")
                           : _("The screen sharing ended (%s)."),
                 why);
    m_recorder->Stop();
}
