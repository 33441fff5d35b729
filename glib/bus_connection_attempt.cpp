#include "bus_connection_attempt.h"

#include "glib_errors.h"
#include "session_bus.h"

BusConnectionAttempt::BusConnectionAttempt(const std::string& address, guint limitSeconds,
                                           std::function<void(GDBusConnection*)> done)
    : m_done(std::move(done))
{
    g_dbus_connection_new_for_address(address.c_str(), kSessionBusFlags, nullptr, m_cancellable,
                                      &BusConnectionAttempt::OnConnected, this);
    m_timer = g_timeout_add_seconds(limitSeconds, &BusConnectionAttempt::OnLimit, this);
}

BusConnectionAttempt::~BusConnectionAttempt()
{
    if (m_timer)
        g_source_remove(m_timer);
    g_cancellable_cancel(m_cancellable);
    g_object_unref(m_cancellable);
}

gboolean BusConnectionAttempt::OnLimit(gpointer data)
{
    auto* attempt = static_cast<BusConnectionAttempt*>(data);
    attempt->m_timer = 0;
    // The connection's own answer comes as cancelled, and is not told.
    g_cancellable_cancel(attempt->m_cancellable);
    attempt->m_done(nullptr);
    return G_SOURCE_REMOVE;
}

// Whoever cancelled the connection (its time limit, or the attempt going)
// has dealt with it already: the attempt may be gone.
void BusConnectionAttempt::OnConnected(GObject*, GAsyncResult* result, gpointer data)
{
    g_autoptr(GError) error = nullptr;
    GDBusConnection* connection = g_dbus_connection_new_for_address_finish(result, &error);
    if (WasCancelled(error))
        return;
    auto* attempt = static_cast<BusConnectionAttempt*>(data);
    if (attempt->m_timer)
        g_source_remove(attempt->m_timer);
    attempt->m_timer = 0;
    attempt->m_done(connection);
}
