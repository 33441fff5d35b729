#include "desktop_notifications.h"

#include "glib/bus_connection_attempt.h"
#include "glib/glib_errors.h"
#include "glib/session_bus.h"

#include <gio/gio.h>

#include <map>
#include <utility>
#include <vector>

namespace
{
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kActionKey = "open";

constexpr const char* kFileManager = "org.freedesktop.FileManager1";
constexpr const char* kFileManagerPath = "/org/freedesktop/FileManager1";

// Urgency levels of the notification hints.
constexpr guchar kNormal = 1, kCritical = 2;

// Services that read markup in the body would take a file name's '&' or
// '<' for some; quotes mean nothing there and stay as they are.
std::string EscapeMarkup(const std::string& text)
{
    std::string escaped;
    for (const char c : text)
    {
        switch (c)
        {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

constexpr GDBusConnectionFlags kBusFlags = kSessionBusFlags;

// The bus is given up when a connection has waited this long, and what
// waited for it is dropped.
constexpr guint kConnectLimitSeconds = 5;
// A service that never answers: the call ends as failed.
constexpr gint kCallLimitMs = 10000;
// The program is ending: what has not reached the bus yet gets this long,
// and the program ends whatever the bus does.
constexpr guint kExitLimitMs = 2000;

// How long the bus gets to complete a connection before the toolkit starts.
constexpr guint kProbeLimitMs = 3000;

// Runs a main context of its own until one asynchronous step has answered,
// for the program's last sends; the step's cancellable is cancelled when
// the limit passes, so that the answer always comes.
class BoundedWait
{
public:
    explicit BoundedWait(guint limitMs) : m_timer(g_timeout_source_new(limitMs))
    {
        g_source_set_callback(m_timer, &BoundedWait::OnLimit, m_limit, nullptr);
        g_source_attach(m_timer, m_context);
    }
    ~BoundedWait()
    {
        g_source_destroy(m_timer);
        g_source_unref(m_timer);
        g_main_context_unref(m_context);
        g_object_unref(m_limit);
    }
    BoundedWait(const BoundedWait&) = delete;
    BoundedWait& operator=(const BoundedWait&) = delete;

    // `start` begins the step with the cancellable and this wait's callback
    // and data; the callback's result is handed to `finish`.
    template <class Start, class Finish>
    void Run(Start start, Finish finish)
    {
        struct Step
        {
            Finish finish;
            bool done = false;
        } step{std::move(finish)};
        const auto answered = [](GObject* source, GAsyncResult* result, gpointer data) {
            auto* s = static_cast<Step*>(data);
            s->finish(source, result);
            s->done = true;
        };
        g_main_context_push_thread_default(m_context);
        start(m_limit, +answered, &step);
        while (!step.done)
            g_main_context_iteration(m_context, TRUE);
        g_main_context_pop_thread_default(m_context);
    }

private:
    static gboolean OnLimit(gpointer limit)
    {
        g_cancellable_cancel(G_CANCELLABLE(limit));
        return G_SOURCE_REMOVE;
    }

    GSource* m_timer;
    GMainContext* m_context = g_main_context_new();
    GCancellable* m_limit = g_cancellable_new();
};
}

struct DesktopNotifications::State
{
    GCancellable* cancellable = g_cancellable_new();
    std::string address = SessionBusAddress();
    GDBusConnection* bus = nullptr;
    bool connecting = false;
    std::unique_ptr<BusConnectionAttempt> attempt;
    // Shown once the bus is reached.
    std::vector<DesktopNotification> waiting;
    // The actions of the notifications on show, by the service's id.
    std::map<guint32, std::function<void()>> actions;
    guint actionSignal = 0;
    guint closedSignal = 0;

    // One call's own data, which outlives the state when the call is
    // cancelled.
    struct Shown
    {
        State* state;
        std::function<void()> onAction;
    };
    struct FileShown
    {
        std::function<void()> fallback;
    };

    ~State()
    {
        attempt.reset();
        g_cancellable_cancel(cancellable);
        if (bus)
        {
            g_dbus_connection_signal_unsubscribe(bus, actionSignal);
            g_dbus_connection_signal_unsubscribe(bus, closedSignal);
            g_object_unref(bus);
        }
        g_object_unref(cancellable);
    }

    void Connect()
    {
        connecting = true;
        attempt = std::make_unique<BusConnectionAttempt>(
            address, kConnectLimitSeconds, [this](GDBusConnection* connection) {
                if (!connection)
                {
                    GiveUpBus();
                    return;
                }
                connecting = false;
                Use(connection);
                SendWaiting();
            });
    }

    // No bus: nothing can be shown, now or later.
    void GiveUpBus()
    {
        connecting = false;
        address.clear();
        waiting.clear();
    }

    void Use(GDBusConnection* connection)
    {
        bus = connection;
        actionSignal = g_dbus_connection_signal_subscribe(
            bus, nullptr, kService, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            &State::OnActionInvoked, this, nullptr);
        closedSignal = g_dbus_connection_signal_subscribe(
            bus, nullptr, kService, "NotificationClosed", kPath, nullptr,
            G_DBUS_SIGNAL_FLAGS_NONE, &State::OnClosed, this, nullptr);
    }

    // `answered` false as the program ends: no answer would be read, and no
    // action could run.
    void SendWaiting(bool answered = true)
    {
        for (DesktopNotification& notification : waiting)
            Send(std::move(notification), answered);
        waiting.clear();
    }

    void Send(DesktopNotification notification, bool answered = true)
    {
        GVariantBuilder actionList;
        g_variant_builder_init(&actionList, G_VARIANT_TYPE("as"));
        const bool withAction = !notification.actionLabel.empty();
        if (withAction)
        {
            g_variant_builder_add(&actionList, "s", kActionKey);
            g_variant_builder_add(&actionList, "s", notification.actionLabel.c_str());
        }
        GVariantBuilder hints;
        g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string("tarvion"));
        g_variant_builder_add(&hints, "{sv}", "urgency",
                              g_variant_new_byte(notification.critical ? kCritical : kNormal));
        const std::string body = EscapeMarkup(notification.body);
        GVariant* parameters =
            g_variant_new("(susssasa{sv}i)", "Tarvion", 0u, "tarvion",
                          notification.summary.c_str(), body.c_str(), &actionList, &hints, -1);
        if (!answered)
        {
            g_dbus_connection_call(bus, kService, kPath, kService, "Notify", parameters, nullptr,
                                   G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
            return;
        }
        auto* shown =
            new Shown{this, withAction ? std::move(notification.onAction) : std::function<void()>()};
        g_dbus_connection_call(bus, kService, kPath, kService, "Notify", parameters,
                               G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kCallLimitMs,
                               cancellable, &State::OnNotified, shown);
    }

    static void OnNotified(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Shown> shown(static_cast<Shown*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (WasCancelled(error))
            return;
        // No service, or one that refused: the pane has said it all.
        if (!reply)
            return;
        guint32 id = 0;
        g_variant_get(reply, "(u)", &id);
        if (shown->onAction)
            shown->state->actions[id] = std::move(shown->onAction);
    }

    static void OnActionInvoked(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parameters, gpointer data)
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)")))
            return;
        auto* state = static_cast<State*>(data);
        guint32 id = 0;
        const gchar* key = nullptr;
        g_variant_get(parameters, "(u&s)", &id, &key);
        const auto found = state->actions.find(id);
        if (found == state->actions.end() || g_strcmp0(key, kActionKey) != 0)
            return;
        // A copy: the action may show another notification.
        const std::function<void()> action = found->second;
        action();
    }

    static void OnClosed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                         const gchar*, GVariant* parameters, gpointer data)
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")))
            return;
        guint32 id = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &id, &reason);
        static_cast<State*>(data)->actions.erase(id);
    }

    static void OnFileShown(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<FileShown> shown(static_cast<FileShown*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (WasCancelled(error) || reply)
            return;
        shown->fallback();
    }
};

DesktopNotifications::DesktopNotifications() : m_state(std::make_unique<State>())
{
    if (!m_state->address.empty())
        m_state->Connect();
}

DesktopNotifications::~DesktopNotifications()
{
    State& state = *m_state;
    // The program is ending: a notification still waiting for the bus is
    // sent now, the one time a wait is worth it (the window is gone), and
    // never longer than the exit's limit.
    BoundedWait wait(kExitLimitMs);
    if (!state.bus && !state.waiting.empty() && !state.address.empty())
    {
        GDBusConnection* connection = nullptr;
        wait.Run(
            [&](GCancellable* limit, GAsyncReadyCallback answered, gpointer data) {
                g_dbus_connection_new_for_address(state.address.c_str(), kBusFlags, nullptr,
                                                  limit, answered, data);
            },
            [&](GObject*, GAsyncResult* result) {
                connection = g_dbus_connection_new_for_address_finish(result, nullptr);
            });
        if (connection)
        {
            state.Use(connection);
            state.SendWaiting(false);
        }
    }
    if (state.bus)
    {
        wait.Run(
            [&](GCancellable* limit, GAsyncReadyCallback answered, gpointer data) {
                g_dbus_connection_flush(state.bus, limit, answered, data);
            },
            [&](GObject*, GAsyncResult* result) {
                g_dbus_connection_flush_finish(state.bus, result, nullptr);
            });
    }
}

void DesktopNotifications::Show(DesktopNotification notification)
{
    State& state = *m_state;
    if (state.bus)
        state.Send(std::move(notification));
    else if (state.connecting)
        state.waiting.push_back(std::move(notification));
}

void DesktopNotifications::ShowInFileManager(const std::string& path,
                                             std::function<void()> fallback)
{
    State& state = *m_state;
    g_autofree gchar* uri =
        state.bus ? g_filename_to_uri(path.c_str(), nullptr, nullptr) : nullptr;
    if (!uri)
    {
        fallback();
        return;
    }
    const gchar* uris[] = {uri, nullptr};
    g_dbus_connection_call(state.bus, kFileManager, kFileManagerPath, kFileManager, "ShowItems",
                           g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE,
                           kCallLimitMs, state.cancellable, &State::OnFileShown,
                           new State::FileShown{std::move(fallback)});
}

bool SessionBusIsSilent()
{
    const std::string address = SessionBusAddress();
    if (address.empty())
        return false;
    bool answered = false;
    bool timedOut = false;
    BoundedWait wait(kProbeLimitMs);
    wait.Run(
        [&](GCancellable* limit, GAsyncReadyCallback done, gpointer data) {
            g_dbus_connection_new_for_address(address.c_str(), kBusFlags, nullptr, limit, done,
                                              data);
        },
        [&](GObject*, GAsyncResult* result) {
            g_autoptr(GError) error = nullptr;
            if (GDBusConnection* connection =
                    g_dbus_connection_new_for_address_finish(result, &error))
            {
                answered = true;
                g_dbus_connection_close_sync(connection, nullptr, nullptr);
                g_object_unref(connection);
                return;
            }
            timedOut = WasCancelled(error);
        });
    return !answered && timedOut;
}
