#include "pulse_connection.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/thread-mainloop.h>

namespace
{
// The name the server shows for this program's connections.
const char* const kClientName = "Tarvion";
}

PulseConnection::PulseConnection(Handlers handlers) : m_handlers(std::move(handlers))
{
    // Either can fail when the process has no file descriptor left: the
    // connection then fails in Connect rather than the program aborting.
    m_loop = pa_threaded_mainloop_new();
    pa_proplist* properties = pa_proplist_new();
    if (m_loop && properties)
    {
        // No memory shared with the server: the sound goes over the socket
        // instead, a few hundred kilobytes a second. With shared memory the
        // server hands over a ring buffer once the connection is set up, and
        // libpulse 16 spins for ever on its own thread when the server dies
        // before that hand-over completes; whoever takes the loop's lock
        // then (the window, as a recording ends) would hang with it.
        pa_proplist_sets(properties, PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "yes");
        m_context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(m_loop),
                                                 kClientName, properties);
    }
    if (properties)
        pa_proplist_free(properties);
    if (m_context)
        pa_context_set_state_callback(m_context, OnState, this);
}

PulseConnection::~PulseConnection()
{
    if (m_context)
    {
        lock();
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        unlock();
    }
    if (m_loop)
        pa_threaded_mainloop_stop(m_loop);
    if (m_context)
        pa_context_unref(m_context);
    if (m_loop)
        pa_threaded_mainloop_free(m_loop);
}

void PulseConnection::Connect()
{
    std::lock_guard<PulseConnection> hold(*this);
    if (!m_context)
    {
        Fail("");
        return;
    }
    // Never start a server: asking which sources exist, or recording from
    // one, must not change whether one runs.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    {
        Fail(pa_strerror(pa_context_errno(m_context)));
        return;
    }
    if (pa_threaded_mainloop_start(m_loop) < 0)
        Fail("");
}

void PulseConnection::lock()
{
    if (m_loop)
        pa_threaded_mainloop_lock(m_loop);
}

void PulseConnection::unlock()
{
    if (m_loop)
        pa_threaded_mainloop_unlock(m_loop);
}

bool PulseConnection::WaitUntilSettled(std::unique_lock<PulseConnection>& lock,
                                       SoundClock::time_point deadline)
{
    WaitUntil(lock, deadline, [this] { return m_phase != Phase::Connecting; });
    return Ready();
}

void PulseConnection::Fail(std::string error)
{
    // A refused connection goes through the state callback and then makes
    // pa_context_connect fail as well: told once.
    if (m_phase == Phase::Failed)
        return;
    m_phase = Phase::Failed;
    m_error = std::move(error);
    if (m_handlers.onFailed)
        m_handlers.onFailed();
    Wake();
}

void PulseConnection::OnState(pa_context* context, void* userdata)
{
    auto* connection = static_cast<PulseConnection*>(userdata);
    switch (pa_context_get_state(context))
    {
        case PA_CONTEXT_READY:
            connection->m_phase = Phase::Ready;
            if (connection->m_handlers.onReady)
                connection->m_handlers.onReady(context);
            connection->Wake();
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            connection->Fail(pa_strerror(pa_context_errno(context)));
            break;
        default:
            break;
    }
}
