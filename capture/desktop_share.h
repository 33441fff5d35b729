// The screen as a Wayland desktop lets the program read it: the desktop
// portal's share, asked for at start-up and again when a Start finds it
// refused or ended, and what a Start does meanwhile. It tells the user in
// the log what the desktop decided, and its owner through callbacks, on the
// main loop's thread. On an X11 session it asks nothing, and every Start
// runs at once.
#ifndef TARVION_DESKTOP_SHARE_H
#define TARVION_DESKTOP_SHARE_H

#include "portal_screencast.h"
#include "stream_frames.h"

#include <wx/string.h>

#include <functional>
#include <memory>

class PortalCapture;

class DesktopShare
{
public:
    // What a Start does.
    enum class StartAnswer
    {
        Now,      // the screen can be read: start
        Waiting,  // the desktop has not answered yet; startDue or startFailed follows
        Refused   // nothing can be read; startFailed has been told
    };

    // What the desktop is asked for.
    struct Request
    {
        bool showPointer = false;
        wxString restoreToken;  // the last share's, so that the user is asked nothing
    };

    struct Callbacks
    {
        // The desktop shares a screen or window: its stream and how to name
        // it, for whoever reads the screen.
        std::function<void(std::shared_ptr<StreamFrames> frames, const wxString& what)> shared;
        // The portal handed back another token than the one asked with:
        // kept, the user is not asked again next time.
        std::function<void(const wxString& token)> tokenChanged;
        // The Start that waited for the desktop's answer can run now.
        std::function<void()> startDue;
        // A Start will not run. The notice is what to tell the user beside
        // the log, empty when the log's line is all.
        std::function<void(const wxString& notice)> startFailed;
        // The share ended: whatever records it stops.
        std::function<void()> ended;

        // Whether the screen can be read without the portal (an X11 screen).
        std::function<bool()> canReadScreen;
        // Whether a recording runs now.
        std::function<bool()> recording;
        // How the screen is read, for the log.
        std::function<wxString()> captureDescription;
    };

    explicit DesktopShare(Callbacks callbacks);
    ~DesktopShare();
    DesktopShare(const DesktopShare&) = delete;
    DesktopShare& operator=(const DesktopShare&) = delete;

    // At start-up: on Wayland asks the desktop for a share, elsewhere logs
    // how the screen is read.
    void Begin(const Request& request);
    // What a Start does now; the request is asked with when the desktop is
    // asked again.
    StartAnswer Start(const Request& request);
    // A second toggle while a Start waits for the desktop takes that Start
    // back; returns whether one waited.
    bool TakeBackWaitingStart();

private:
    void Ask(const Request& request);
    void OnSharing();
    void OnFailed(PortalFailure failure, const wxString& why);
    void OnEnded(const wxString& why);
    void RefuseUnreadableScreen();
    bool TakeWaitingStart();

    Callbacks m_callbacks;
    std::unique_ptr<PortalCapture> m_portal;  // once asked, on Wayland only
    wxString m_askedToken;                    // the token the portal last got or gave
    bool m_startWhenShared = false;           // a Start waits for the desktop's answer
    // Why nothing can be recorded when neither the portal nor an X11 screen
    // can be read; empty otherwise.
    wxString m_unreadableScreen;
};

#endif
