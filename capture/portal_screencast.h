// The conversation with the desktop portal's ScreenCast interface on the
// session bus, which asks the user which monitor or window to share and
// hands back a PipeWire stream of it. Every call returns at once; the
// answers come as Response signals on the GLib main loop the toolkit runs,
// so the window never waits for the user's choice.
#ifndef TARVION_PORTAL_SCREENCAST_H
#define TARVION_PORTAL_SCREENCAST_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// What the portal shares once the user agreed.
struct PortalShare
{
    int remoteFd = -1;  // PipeWire remote the portal opened for us
    uint32_t node = 0;  // the stream's node on it
    int width = 0;      // the stream's size as the portal tells it; 0 if not
    int height = 0;
    std::string restoreToken;  // empty when the portal gave none
    bool window = false;       // one window, not a monitor, was picked
};

enum class PortalFailure
{
    Missing,  // no portal, or one without ScreenCast: another way may serve
    Refused,  // the user said no or closed the dialog
    Failed    // the portal or the desktop could not share
};

struct PortalRequest
{
    bool showPointer = false;
    std::string restoreToken;  // the last share's, to be asked nothing again
};

class PortalScreenCast
{
public:
    struct Callbacks
    {
        std::function<void(PortalShare share)> shared;
        // The reason in English, as the portal or the bus gave it.
        std::function<void(PortalFailure failure, const std::string& why)> failed;
        // The desktop closed the session after it was shared (the user
        // stopped sharing from its indicator).
        std::function<void()> closed;
    };

    explicit PortalScreenCast(Callbacks callbacks);
    // Closes the session, which ends the share on the desktop's side.
    ~PortalScreenCast();
    PortalScreenCast(const PortalScreenCast&) = delete;
    PortalScreenCast& operator=(const PortalScreenCast&) = delete;

    // Starts the conversation; one of the callbacks answers later.
    void Ask(const PortalRequest& request);

    // The interface version the portal offers; 0 before it was read.
    unsigned Version() const;

    struct State;

private:
    std::shared_ptr<State> m_state;
};

#endif
