#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

// A connection to a message bus on its way, which never waits for good: a
// bus that takes the connection and never speaks (a stopped daemon, a stale
// socket) is given up once the time limit has passed. The answer comes on
// the main context the attempt was made in.
class BusConnectionAttempt
{
public:
    // `done` is called once: with the connection, which it then owns, or
    // with none when the bus refused or did not answer in time. Nothing is
    // called once the attempt is dropped; `done` must not drop it.
    BusConnectionAttempt(const std::string& address, guint limitSeconds,
                         std::function<void(GDBusConnection*)> done);
    ~BusConnectionAttempt();
    BusConnectionAttempt(const BusConnectionAttempt&) = delete;
    BusConnectionAttempt& operator=(const BusConnectionAttempt&) = delete;

private:
    static void OnConnected(GObject* source, GAsyncResult* result, gpointer data);
    static gboolean OnLimit(gpointer data);

    std::function<void(GDBusConnection*)> m_done;
    GCancellable* m_cancellable = g_cancellable_new();
    guint m_timer = 0;
};
