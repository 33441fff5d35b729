/*
 * Carries out the ScreenCast conversation with the desktop portal over D-Bus, without blocking.
 * Each step starts the next from its answer: session bus, interface properties, CreateSession,
 * SelectSources, Start, then OpenPipeWireRemote, whose descriptor goes to the shared callback.
 * State holds what the steps pass on, and they reach it by raw pointer, so its destructor cancels
 * what is pending and each reply handler checks for cancellation before touching it. A step that
 * goes wrong ends in Fail; after a share, only the session's closing is told.
 */
#include "portal_screencast.h"

#include "glib/glib_errors.h"

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <algorithm>
#include <vector>

#include <unistd.h>

namespace
{
constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kScreenCast = "org.freedesktop.portal.ScreenCast";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kSession = "org.freedesktop.portal.Session";

// Source types and cursor modes of the interface.
constexpr guint32 kMonitor = 1, kWindow = 2;
constexpr guint32 kCursorHidden = 1, kCursorEmbedded = 2;
// Kept until the user revokes it: the restore token stays valid.
constexpr guint32 kPersistUntilRevoked = 2;
// The version from which the portal accepts persist_mode and restore_token.
constexpr guint32 kPersistVersion = 4;

// Tells a portal that is absent or lacks the call from one that failed at it: OnCalled reports the
// former as Missing, anything else as Failed. A null error matches none of these.
bool IsMissing(const GError* error)
{
    return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_INTERFACE) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS) ||
           g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY);
}
}

struct PortalScreenCast::State
{
    Callbacks callbacks;
    PortalRequest request;
    GCancellable* cancellable = g_cancellable_new();
    GDBusConnection* bus = nullptr;
    std::string sender;  // our unique name as request paths spell it
    std::string session;
    guint version = 0;
    // Assumed when the portal does not tell: g_variant_lookup leaves a value alone when its key is
    // absent, so both source types and a hidden cursor stand.
    guint sourceTypes = kMonitor | kWindow;
    guint cursorModes = kCursorHidden;
    unsigned tokens = 0;
    guint requestSignal = 0;
    guint closedSignal = 0;
    // The step that the pending request's Response continues with; Call sets it, OnResponse moves
    // it out.
    std::function<void(GVariant* results)> onResponse;
    bool answered = false;  // shared or failed: one answer only
    bool shared = false;
    PortalShare share;

    ~State()
    {
        // The handlers of cancelled calls still run later, when this State is gone, and know it by
        // the cancelled error. Signal handlers get no such mark, so they are unsubscribed below.
        g_cancellable_cancel(cancellable);
        if (bus)
        {
            Unsubscribe(&requestSignal);
            Unsubscribe(&closedSignal);
            // Empty before CreateSession's answer and again after OnClosed. Closing the session
            // ends the share on the desktop's side; no reply is asked for, since nobody is left to
            // take it.
            if (!session.empty())
                g_dbus_connection_call(bus, kPortalName, session.c_str(), kSession, "Close",
                                       nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                       nullptr, nullptr);
            g_object_unref(bus);
        }
        g_object_unref(cancellable);
    }

    void Unsubscribe(guint* id)
    {
        if (*id)
            g_dbus_connection_signal_unsubscribe(bus, *id);
        *id = 0;
    }

    void Fail(PortalFailure failure, const std::string& why)
    {
        // The first answer stands: when the desktop closes the session during a call, OnClosed
        // fails first and the call's own error is dropped here.
        if (answered)
            return;
        answered = true;
        if (share.remoteFd >= 0)
            close(share.remoteFd);
        share.remoteFd = -1;
        callbacks.failed(failure, why);
    }

    // Numbered, since a request's object path is made from its token and must be distinct:
    // CreateSession takes tarvion1 for its request and tarvion2 for the session, SelectSources
    // tarvion3, Start tarvion4.
    std::string NextToken() { return "tarvion" + std::to_string(++tokens); }

    // Calls a method whose answer comes as a Response signal on the request
    // object named after the token; `then` gets the answer's results.
    void Call(const char* method, GVariant* parameters, const std::string& token,
              std::function<void(GVariant*)> then)
    {
        // The portal's naming rule lets the path be known before the call: sender 1_42 and token
        // tarvion1 give /org/freedesktop/portal/desktop/request/1_42/tarvion1. The options must
        // carry the same token as handle_token, or the Response comes on another path.
        const std::string path = std::string(kPortalPath) + "/request/" + sender + "/" + token;
        Unsubscribe(&requestSignal);
        onResponse = std::move(then);
        // Subscribed before the call, so that a quick answer is not missed.
        requestSignal = g_dbus_connection_signal_subscribe(
            bus, kPortalName, kRequest, "Response", path.c_str(), nullptr,
            G_DBUS_SIGNAL_FLAGS_NO_MATCH_RULE, &State::OnResponse, this, nullptr);
        // The direct reply matters only when it is an error; the result comes later through
        // OnResponse. The default timeout (-1) therefore bounds this reply, not the time the user
        // takes in the dialog.
        g_dbus_connection_call(bus, kPortalName, kPortalPath, kScreenCast, method, parameters,
                               G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, cancellable,
                               &State::OnCalled, this);
    }

    static void OnCalled(GObject* source, GAsyncResult* result, gpointer data)
    {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (WasCancelled(error))
            return;
        auto* state = static_cast<State*>(data);
        if (!reply)
            state->Fail(IsMissing(error) ? PortalFailure::Missing : PortalFailure::Failed,
                        ErrorText(error));
    }

    static void OnResponse(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar*, GVariant* parameters, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        state->Unsubscribe(&state->requestSignal);
        guint32 code = 2;
        g_autoptr(GVariant) results = nullptr;
        g_variant_get(parameters, "(u@a{sv})", &code, &results);
        if (code == 0)
        {
            // Moved out before it runs, because a step may use Call, which assigns onResponse anew
            // and would destroy the function while it executes.
            auto then = std::move(state->onResponse);
            then(results);
        }
        else if (code == 1)
        {
            state->Fail(PortalFailure::Refused, "the user cancelled the screen sharing");
        }
        else
        {
            state->Fail(PortalFailure::Refused, "the desktop did not share a screen or window");
        }
    }

    static void OnBus(GObject*, GAsyncResult* result, gpointer data)
    {
        g_autoptr(GError) error = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &error);
        if (WasCancelled(error))
            return;
        auto* state = static_cast<State*>(data);
        if (!bus)
        {
            state->Fail(PortalFailure::Missing,
                        "no session bus (" + ErrorText(error) + ")");
            return;
        }
        state->bus = bus;
        // A unique name such as :1.42 becomes 1_42: the + 1 skips the colon, and an object path
        // allows no dots.
        std::string name = g_dbus_connection_get_unique_name(bus) + 1;
        std::replace(name.begin(), name.end(), '.', '_');
        state->sender = name;
        g_dbus_connection_call(bus, kPortalName, kPortalPath, "org.freedesktop.DBus.Properties",
                               "GetAll", g_variant_new("(s)", kScreenCast),
                               G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NONE, -1,
                               state->cancellable, &State::OnProperties, state);
    }

    static void OnProperties(GObject* source, GAsyncResult* result, gpointer data)
    {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (WasCancelled(error))
            return;
        auto* state = static_cast<State*>(data);
        if (!reply)
        {
            state->Fail(PortalFailure::Missing,
                        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
                            ? std::string("no desktop portal on the session bus")
                            : "no ScreenCast in the desktop portal (" + ErrorText(error) + ")");
            return;
        }
        g_autoptr(GVariant) properties = g_variant_get_child_value(reply, 0);
        // The version is the one property that must be there: a reply without it counts as no
        // ScreenCast, while the other two fall back to State's defaults.
        const bool known = g_variant_lookup(properties, "version", "u", &state->version);
        g_variant_lookup(properties, "AvailableSourceTypes", "u", &state->sourceTypes);
        g_variant_lookup(properties, "AvailableCursorModes", "u", &state->cursorModes);
        if (!known)
        {
            state->Fail(PortalFailure::Missing, "no ScreenCast in the desktop portal");
            return;
        }
        state->CreateSession();
    }

    void CreateSession()
    {
        const std::string token = NextToken();
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        g_variant_builder_add(&options, "{sv}", "session_handle_token",
                              g_variant_new_string(NextToken().c_str()));
        // g_variant_new consumes the builder and the call takes the floating parameters, so
        // neither is freed here.
        Call("CreateSession", g_variant_new("(a{sv})", &options), token, [this](GVariant* results) {
            const gchar* handle = nullptr;
            if (!g_variant_lookup(results, "session_handle", "&s", &handle))
            {
                Fail(PortalFailure::Failed, "the portal opened no session");
                return;
            }
            session = handle;
            // Watched before the user is asked, so that a session the desktop closes during the
            // dialog still brings an answer, through OnClosed.
            closedSignal = g_dbus_connection_signal_subscribe(
                bus, kPortalName, kSession, "Closed", session.c_str(), nullptr,
                G_DBUS_SIGNAL_FLAGS_NONE, &State::OnClosed, this, nullptr);
            SelectSources();
        });
    }

    void SelectSources()
    {
        const std::string token = NextToken();
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        // Only what the portal offers of the two: an offer of 7 gives 3, both, while an offer of 4
        // alone gives 0 and is replaced by kMonitor, so that types is never sent as 0.
        const guint32 types = (kMonitor | kWindow) & sourceTypes;
        g_variant_builder_add(&options, "{sv}", "types",
                              g_variant_new_uint32(types ? types : kMonitor));
        g_variant_builder_add(&options, "{sv}", "multiple", g_variant_new_boolean(FALSE));
        // The pointer is embedded only when asked for and offered: cursorModes 3 with showPointer
        // sends 2, cursorModes 1 sends 1 whatever was asked. The option is left out when the
        // portal offers neither mode.
        const bool embedded = request.showPointer && (cursorModes & kCursorEmbedded);
        if (cursorModes & (kCursorHidden | kCursorEmbedded))
            g_variant_builder_add(&options, "{sv}", "cursor_mode",
                                  g_variant_new_uint32(embedded ? kCursorEmbedded : kCursorHidden));
        if (version >= kPersistVersion)
        {
            // Sent even when there is no token yet, since it is what lets the portal return one
            // from Start.
            g_variant_builder_add(&options, "{sv}", "persist_mode",
                                  g_variant_new_uint32(kPersistUntilRevoked));
            if (!request.restoreToken.empty())
                g_variant_builder_add(&options, "{sv}", "restore_token",
                                      g_variant_new_string(request.restoreToken.c_str()));
        }
        Call("SelectSources", g_variant_new("(oa{sv})", session.c_str(), &options), token,
             [this](GVariant*) { Start(); });
    }

    void Start()
    {
        const std::string token = NextToken();
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
        Call("Start", g_variant_new("(osa{sv})", session.c_str(), "", &options), token,
             [this](GVariant* results) {
                 g_autoptr(GVariant) streams = g_variant_lookup_value(
                     results, "streams", G_VARIANT_TYPE("a(ua{sv})"));
                 if (!streams || g_variant_n_children(streams) == 0)
                 {
                     Fail(PortalFailure::Refused, "the desktop shared no screen or window");
                     return;
                 }
                 g_autoptr(GVariant) properties = nullptr;
                 // The first stream is the one taken, as SelectSources asked for no multiple
                 // choice. Its size and source type are optional: an absent key leaves the share's
                 // field as it was.
                 g_variant_get_child(streams, 0, "(u@a{sv})", &share.node, &properties);
                 g_variant_lookup(properties, "size", "(ii)", &share.width, &share.height);
                 guint32 sourceType = 0;
                 if (g_variant_lookup(properties, "source_type", "u", &sourceType))
                     share.window = sourceType == kWindow;
                 const gchar* restore = nullptr;
                 if (g_variant_lookup(results, "restore_token", "&s", &restore))
                     share.restoreToken = restore;
                 OpenRemote();
             });
    }

    // Not made through Call: this method answers in its own reply, with a file descriptor that
    // travels beside the message, instead of through a request's Response.
    void OpenRemote()
    {
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        g_dbus_connection_call_with_unix_fd_list(
            bus, kPortalName, kPortalPath, kScreenCast, "OpenPipeWireRemote",
            g_variant_new("(oa{sv})", session.c_str(), &options), G_VARIANT_TYPE("(h)"),
            G_DBUS_CALL_FLAGS_NONE, -1, nullptr, cancellable, &State::OnRemote, this);
    }

    static void OnRemote(GObject* source, GAsyncResult* result, gpointer data)
    {
        g_autoptr(GError) error = nullptr;
        g_autoptr(GUnixFDList) fds = nullptr;
        g_autoptr(GVariant) reply = g_dbus_connection_call_with_unix_fd_list_finish(
            G_DBUS_CONNECTION(source), &fds, result, &error);
        if (WasCancelled(error))
            return;
        auto* state = static_cast<State*>(data);
        if (!reply)
        {
            state->Fail(PortalFailure::Failed,
                        "the portal gave no PipeWire remote (" + ErrorText(error) + ")");
            return;
        }
        // The reply holds an index into the descriptor list, not a descriptor. g_unix_fd_list_get
        // returns a duplicate that the caller owns, or -1 when it fails, the same value as for a
        // missing list.
        gint32 index = -1;
        g_variant_get(reply, "(h)", &index);
        const int fd = fds ? g_unix_fd_list_get(fds, index, nullptr) : -1;
        g_clear_object(&fds);  // its copy of the remote closes before the share is handed on
        if (fd < 0)
        {
            state->Fail(PortalFailure::Failed, "the portal gave no PipeWire remote");
            return;
        }
        state->share.remoteFd = fd;
        // Both flags are set before the callback: answered silences a later Fail, and shared makes
        // OnClosed report an end instead of a refusal.
        state->answered = true;
        state->shared = true;
        PortalShare share = state->share;
        state->share.remoteFd = -1;  // the receiver owns it
        state->callbacks.shared(share);
    }

    static void OnClosed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant*, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        state->Unsubscribe(&state->closedSignal);
        state->session.clear();  // closed already: nothing to close
        if (state->shared)
            state->callbacks.closed();
        else
            state->Fail(PortalFailure::Refused, "the desktop closed the screen-sharing session");
    }
};

PortalScreenCast::PortalScreenCast(Callbacks callbacks) : m_state(std::make_shared<State>())
{
    m_state->callbacks = std::move(callbacks);
}

// Dropping m_state runs ~State, which cancels the pending calls and closes the session.
PortalScreenCast::~PortalScreenCast() = default;

void PortalScreenCast::Ask(const PortalRequest& request)
{
    // Kept for SelectSources, which runs only after several replies.
    m_state->request = request;
    g_bus_get(G_BUS_TYPE_SESSION, m_state->cancellable, &State::OnBus, m_state.get());
}

unsigned PortalScreenCast::Version() const
{
    // 0 until OnProperties has read it from the portal.
    return m_state->version;
}
