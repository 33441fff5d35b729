// The screen of a Wayland session: the desktop portal asked for a share,
// then the PipeWire stream it hands back, whose newest picture the capture
// tick reads. Its callbacks run on the window's thread.
#ifndef TARVION_PORTAL_CAPTURE_H
#define TARVION_PORTAL_CAPTURE_H

#include "portal_screencast.h"
#include "stream_frames.h"

#include <functional>
#include <memory>
#include <string>

class PipeWireStream;

class PortalCapture
{
public:
    enum class Phase
    {
        Idle,     // nothing asked yet
        Asking,   // the portal or the user has not answered
        Sharing,  // the stream is open
        Refused,  // the user or the desktop said no
        Missing,  // no portal with ScreenCast
        Ended     // the share ended after it had begun
    };

    struct Callbacks
    {
        std::function<void()> sharing;
        std::function<void(PortalFailure failure, const std::string& why)> failed;
        std::function<void(const std::string& why)> ended;
    };

    explicit PortalCapture(Callbacks callbacks);
    ~PortalCapture();
    PortalCapture(const PortalCapture&) = delete;
    PortalCapture& operator=(const PortalCapture&) = delete;

    // Asks the portal (again) for a share.
    void Ask(const PortalRequest& request);
    Phase GetPhase() const { return m_phase; }
    // The open stream; none before it is shared.
    std::shared_ptr<StreamFrames> Frames() const;
    // The token the portal gave with the share, to be sent back next time.
    const std::string& RestoreToken() const { return m_restoreToken; }
    // The node and size, for the log.
    std::string StreamText() const;
    // Whether the desktop shares one window (picked in its dialog) rather
    // than a monitor.
    bool SharesWindow() const { return m_share.window; }

private:
    void OnShared(PortalShare share);
    void OnFailed(PortalFailure failure, const std::string& why);
    void OnEnded(const std::string& why);

    Callbacks m_callbacks;
    Phase m_phase = Phase::Idle;
    std::unique_ptr<PortalScreenCast> m_portal;
    std::shared_ptr<PipeWireStream> m_stream;
    std::string m_restoreToken;
    PortalShare m_share;
    // Lets PipeWire's thread reach this object through the main loop only
    // while it lives.
    std::shared_ptr<PortalCapture*> m_alive;
};

#endif
