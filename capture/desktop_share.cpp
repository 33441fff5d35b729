/*
 * Gets the picture for recordings from the desktop portal on a Wayland session and reports the
 * result through callbacks. Begin, or a Start after a refused or ended share, goes through Ask,
 * and the portal answers later into OnSharing, OnFailed or OnEnded. A Start that has to wait is
 * kept as a flag, which the next OnSharing or OnFailed takes. Outside Wayland, Begin creates no
 * portal, so Start lets the recording go ahead at once.
 */
#include "desktop_share.h"

#include "portal_capture.h"
#include "session_type.h"
#include "lang/translate.h"

#include <wx/log.h>

DesktopShare::DesktopShare(Callbacks callbacks) : m_callbacks(std::move(callbacks)) {}

DesktopShare::~DesktopShare() = default;

void DesktopShare::Begin(const Request& request)
{
    if (IsWaylandSession())
        Ask(request);
    else
        wxLogMessage("%s", m_callbacks.captureDescription());
}

void DesktopShare::Ask(const Request& request)
{
    if (!m_portal)
    {
        m_portal = std::make_unique<PortalCapture>(PortalCapture::Callbacks{
            [this] { OnSharing(); },
            [this](PortalFailure failure, const std::string& why) {
                OnFailed(failure, wxString::FromUTF8(why));
            },
            [this](const std::string& why) { OnEnded(wxString::FromUTF8(why)); }});
    }
    // Kept so that OnSharing can tell whether the portal handed back a different token from the
    // one sent here.
    m_askedToken = request.restoreToken;
    wxLogMessage(_("Screen capture: asking the desktop which screen or window to share..."));
    m_portal->Ask({request.showPointer, std::string(request.restoreToken.utf8_str())});
}

// Now lets the caller record at once. Waiting promises a later startDue or startFailed, unless the
// start is taken back. Refused means startFailed has already been called.
DesktopShare::StartAnswer DesktopShare::Start(const Request& request)
{
    if (!m_portal)
        return StartAnswer::Now;
    switch (m_portal->GetPhase())
    {
        case PortalCapture::Phase::Asking:
            m_startWhenShared = true;
            wxLogMessage(_("The recording starts once the desktop shares a screen or window."));
            return StartAnswer::Waiting;
        case PortalCapture::Phase::Refused:
        case PortalCapture::Phase::Ended:
            // The user may have changed their mind: the desktop asks again.
            m_startWhenShared = true;
            // The flag is set first, so that even an answer arriving during this call would find
            // the waiting start.
            Ask(request);
            return StartAnswer::Waiting;
        case PortalCapture::Phase::Missing:
            // Filled only when the portal is missing and the X11 screen cannot be read either;
            // while it is empty, the recording falls back to that screen.
            if (!m_unreadableScreen.empty())
            {
                RefuseUnreadableScreen();
                return StartAnswer::Refused;
            }
            break;
        case PortalCapture::Phase::Idle:
        case PortalCapture::Phase::Sharing:
            break;
    }
    return StartAnswer::Now;
}

// Withdraws only the start: the request to the portal goes on, and a later share is still
// reported, without startDue.
bool DesktopShare::TakeBackWaitingStart()
{
    if (!TakeWaitingStart())
        return false;
    wxLogMessage(_("The recording that waited for the desktop's answer will not start."));
    return true;
}

// Reads and clears the flag together, so that one waiting start is answered at most once.
bool DesktopShare::TakeWaitingStart()
{
    const bool waited = m_startWhenShared;
    m_startWhenShared = false;
    return waited;
}

void DesktopShare::OnSharing()
{
    m_unreadableScreen.clear();
    // The frames are handed over before startDue below, so that a waiting recording has them when
    // it begins.
    m_callbacks.shared(m_portal->Frames(), wxString::FromUTF8(m_portal->StreamText()));
    wxLogMessage("%s", m_callbacks.captureDescription());
    const wxString token = wxString::FromUTF8(m_portal->RestoreToken());
    // Asked with "a" and given "a", nothing is reported; given "b", or an empty token, the
    // callback runs and the new value becomes the one to compare with.
    if (token != m_askedToken)
    {
        m_askedToken = token;
        m_callbacks.tokenChanged(token);
    }
    if (TakeWaitingStart())
        m_callbacks.startDue();
}

// A Start with no screen to read: the toolkit's screen context on a Wayland
// display would record black pictures. Said as other refused Starts are.
void DesktopShare::RefuseUnreadableScreen()
{
    wxLogError("%s", m_unreadableScreen);
    m_callbacks.startFailed(m_unreadableScreen);
}

void DesktopShare::OnFailed(PortalFailure failure, const wxString& why)
{
    const bool missing = failure == PortalFailure::Missing;
    if (missing && !m_callbacks.canReadScreen())
    {
        // Kept beyond this call, so that each later Start can be refused with the same reason.
        m_unreadableScreen = wxString::Format(
            _("Nothing can be recorded: the desktop portal cannot share the screen (%s), and "
              "Tarvion does not run on an X11 screen that it could read instead."),
            why);
        // One line either way: the waiting Start's refusal, or this.
        if (TakeWaitingStart())
            RefuseUnreadableScreen();
        else
            wxLogError("%s", m_unreadableScreen);
        return;
    }
    if (missing)
    {
        // An XWayland window is still better than nothing.
        wxLogWarning(_("The desktop portal cannot share the screen (%s): Tarvion reads the X11 "
                       "screen instead, which shows only the windows running through XWayland."),
                     why);
        wxLogMessage("%s", m_callbacks.captureDescription());
        if (TakeWaitingStart())
            m_callbacks.startDue();
        return;
    }
    wxLogError(_("The desktop shared no screen or window (%s): nothing is recorded."), why);
    // The text is empty because the reason has just been logged.
    if (TakeWaitingStart())
        m_callbacks.startFailed(wxString());
}

void DesktopShare::OnEnded(const wxString& why)
{
    // A window's share ends when the window is closed, as well as from the
    // desktop's indicator.
    if (m_portal && m_portal->SharesWindow())
        wxLogWarning(m_callbacks.recording()
                         ? _("The window shared ended (%s: closed, or no longer shared): the "
                             "recording stops.")
                         : _("The window shared ended (%s: closed, or no longer shared)."),
                     why);
    else
        wxLogWarning(m_callbacks.recording()
                         ? _("The screen sharing ended (%s): the recording stops.")
                         : _("The screen sharing ended (%s)."),
                     why);
    // Comes last, since the wording above depends on recording(), which may change once the owner
    // reacts.
    m_callbacks.ended();
}
