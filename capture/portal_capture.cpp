/*
 * Turns a granted screen share into an open PipeWire stream and reports how the share goes. Ask
 * starts the talk with the portal; its answer comes back to OnShared, which opens the stream, or
 * to OnFailed. A share can end from two sides, the portal's session or the stream itself, and both
 * meet in OnEnded, the stream's word crossing from PipeWire's thread as an idle message.
 */
#include "portal_capture.h"

#include "pipewire_stream.h"

#include <glib.h>

namespace
{
// A stream's end, carried from PipeWire's thread to the main loop.
struct EndedMessage
{
    std::weak_ptr<PortalCapture*> target;
    std::string why;
    std::function<void(PortalCapture*, const std::string&)> deliver;
};

// Runs on the main loop and owns the message. The lock fails once the PortalCapture has dropped
// m_alive, and the message is then freed undelivered.
gboolean DeliverEnded(gpointer data)
{
    auto* message = static_cast<EndedMessage*>(data);
    if (auto target = message->target.lock())
        message->deliver(*target, message->why);
    delete message;
    return G_SOURCE_REMOVE;
}
}

PortalCapture::PortalCapture(Callbacks callbacks)
    : m_callbacks(std::move(callbacks)), m_alive(std::make_shared<PortalCapture*>(this))
{
}

PortalCapture::~PortalCapture()
{
    // Dropped first, so that an end still queued for the main loop finds no target.
    m_alive.reset();
    m_stream.reset();
    m_portal.reset();
}

void PortalCapture::Ask(const PortalRequest& request)
{
    m_stream.reset();
    m_portal = std::make_unique<PortalScreenCast>(PortalScreenCast::Callbacks{
        [this](PortalShare share) { OnShared(share); },
        [this](PortalFailure failure, const std::string& why) { OnFailed(failure, why); },
        [this] { OnEnded("the desktop stopped sharing"); }});
    m_phase = Phase::Asking;
    m_portal->Ask(request);
}

std::shared_ptr<StreamFrames> PortalCapture::Frames() const
{
    return m_stream;
}

std::string PortalCapture::StreamText() const
{
    std::string text = (m_share.window ? "window, node " : "node ") + std::to_string(m_share.node);
    if (m_share.width > 0 && m_share.height > 0)
        text += ", " + std::to_string(m_share.width) + "x" + std::to_string(m_share.height);
    return text;
}

void PortalCapture::OnShared(PortalShare share)
{
    m_share = share;
    if (!share.restoreToken.empty())
        m_restoreToken = share.restoreToken;
    auto stream = std::make_shared<PipeWireStream>();
    std::weak_ptr<PortalCapture*> alive = m_alive;
    std::string why;
    const bool open = stream->Open(
        share.remoteFd, share.node,
        [alive](const std::string& reason) {
            auto* message = new EndedMessage{alive, reason, [](PortalCapture* capture,
                                                                const std::string& text) {
                                                 capture->OnEnded(text);
                                             }};
            g_idle_add(&DeliverEnded, message);
        },
        &why);
    if (!open)
    {
        OnFailed(PortalFailure::Failed, why);
        return;
    }
    // Stored before the callback, so that it finds Frames() and the phase ready.
    m_stream = stream;
    m_phase = Phase::Sharing;
    m_callbacks.sharing();
}

void PortalCapture::OnFailed(PortalFailure failure, const std::string& why)
{
    m_phase = failure == PortalFailure::Missing ? Phase::Missing : Phase::Refused;
    m_callbacks.failed(failure, why);
}

void PortalCapture::OnEnded(const std::string& why)
{
    // Both sides may report the same end: the first moves the phase to Ended and the second stops
    // here, as does an end that arrives while a new Ask is pending.
    if (m_phase != Phase::Sharing)
        return;
    m_phase = Phase::Ended;
    m_callbacks.ended(why);
}
