// One connection to the sound server through libpulse: a main loop on a
// thread of libpulse's own and a context on it, connected to the server the
// environment names (PULSE_SERVER, or the user's own), never starting one.
// The capture, the list of sources and the watch of a source each hold one.
//
// libpulse calls back on its thread with the loop's lock held; the owner
// calls into the context holding the same lock, which the connection gives as
// a standard lockable:
//
//     std::unique_lock<PulseConnection> lock(connection);
//     connection.WaitUntil(lock, deadline, [&] { return answered; });
#ifndef TARVION_SOUND_PULSE_CONNECTION_H
#define TARVION_SOUND_PULSE_CONNECTION_H

#include "sound_format.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

struct pa_context;
struct pa_threaded_mainloop;

class PulseConnection
{
public:
    // Both are called with the lock held, on libpulse's thread, but for a
    // failure that Connect meets at once, which is told on the caller's.
    struct Handlers
    {
        // The context is ready for questions and streams.
        std::function<void(pa_context*)> onReady;
        // It never will be, or no longer is: the server refused, failed or
        // went away. Told once.
        std::function<void()> onFailed;
    };

    // Makes the loop and the context; nothing runs before Connect, so that
    // the owner can keep a reference to the connection where its callbacks
    // find it.
    explicit PulseConnection(Handlers handlers);
    // Disconnects, then stops the loop's thread (joining it) before anything
    // is freed: no handler, and no callback the owner set on the context or
    // its streams, runs once this has returned. Not with the lock held.
    ~PulseConnection();

    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    // Starts connecting and returns at once; the answer comes through the
    // handlers.
    void Connect();

    // The loop's lock, named as the standard library's lockables are so that
    // std::unique_lock and std::lock_guard take it. Never from a callback:
    // those run with it held already.
    void lock();
    void unlock();

    // With the lock held.
    pa_context* Context() const { return m_context; }
    bool Ready() const { return m_phase == Phase::Ready; }
    bool Failed() const { return m_phase == Phase::Failed; }
    // libpulse's words for the failure; empty when it failed before
    // libpulse had a say (its loop could not be made or started).
    const std::string& Error() const { return m_error; }

    // Waits, with the lock held but let go meanwhile, until the condition
    // holds or the deadline passes; whether it holds. The condition is
    // looked at again whenever the connection changes state or Wake is
    // called.
    template <class Condition>
    bool WaitUntil(std::unique_lock<PulseConnection>& lock, SoundClock::time_point deadline,
                   Condition condition)
    {
        return m_wake.wait_until(lock, deadline, condition);
    }

    // Until ready or failed, or the deadline: whether it is ready.
    bool WaitUntilSettled(std::unique_lock<PulseConnection>& lock, SoundClock::time_point deadline);

    // Wakes whoever waits; for the owner's callbacks, with the lock held.
    void Wake() { m_wake.notify_all(); }

    // With the lock held: neither handler is called from now on, for an
    // owner that takes its streams down before the connection goes.
    void StopHandlers() { m_handlers = Handlers(); }

private:
    enum class Phase
    {
        Connecting,
        Ready,
        Failed
    };

    static void OnState(pa_context* context, void* userdata);
    void Fail(std::string error);

    Handlers m_handlers;
    pa_threaded_mainloop* m_loop = nullptr;
    pa_context* m_context = nullptr;
    Phase m_phase = Phase::Connecting;
    std::string m_error;
    std::condition_variable_any m_wake;
};

#endif
