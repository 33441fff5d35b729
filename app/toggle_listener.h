// The instance's end of the toggle channel, on a thread of its own: it
// accepts clients and reads their requests side by side, so that neither a
// slow client nor many silent ones delay the others, and the window never
// waits on any of them.
#ifndef TARVION_TOGGLE_LISTENER_H
#define TARVION_TOGGLE_LISTENER_H

#include "toggle_channel.h"

#include <functional>
#include <string>
#include <thread>

// Listens at exactly that path, with a queue long enough for a burst of
// clients; -1 (errno set) when it cannot. A path too long for a Unix socket
// address is refused (ENAMETOOLONG): cut, it could become an abstract
// address, which any user reaches.
int ListenAt(const std::string& path);

class ToggleListener
{
public:
    // Called on the listener's own thread, once per request of a process of
    // this user, after its answer is written.
    using Handler = std::function<void(ToggleRequest)>;

    // Whether the instance can carry out the request now, asked on the
    // listener's own thread before the answer is written; a request it
    // cannot is answered so and not handed on.
    using Accepts = std::function<bool(ToggleRequest)>;

    // A client is given requestWaitMs in all from its acceptance to write
    // its whole request: one silent until then asks for the recording's
    // toggle; one still writing is closed without an answer. Without
    // `accepts`, every request is taken.
    ToggleListener(int listeningSocket, Handler handler, int requestWaitMs = 1000,
                   Accepts accepts = Accepts());
    // Stops the thread; clients not yet answered are dropped.
    ~ToggleListener();
    ToggleListener(const ToggleListener&) = delete;
    ToggleListener& operator=(const ToggleListener&) = delete;

private:
    void Run();

    int m_listening;
    Handler m_handler;
    int m_requestWaitMs;
    Accepts m_accepts;
    int m_wake[2] = {-1, -1};  // written once to stop the thread
    std::thread m_thread;
};

#endif
