#include "status_notifier_item.h"

#include "glib/bus_connection_attempt.h"
#include "glib/glib_errors.h"
#include "glib/session_bus.h"

#include <gio/gio.h>

#include <unistd.h>

namespace
{
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

// The bus is given up when the connection has waited this long.
constexpr guint kConnectLimitSeconds = 5;
// A watcher that never answers: the call ends as failed.
constexpr gint kCallLimitMs = 10000;

constexpr const char* kIntrospection = R"xml(
<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <method name="ContextMenu"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="Activate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg type="i" direction="in"/><arg type="i" direction="in"/></method>
    <method name="Scroll"><arg type="i" direction="in"/><arg type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg type="s"/></signal>
  </interface>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" direction="in"/><arg type="i" direction="in"/><arg type="as" direction="in"/>
      <arg type="u" direction="out"/><arg type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" direction="in"/><arg type="as" direction="in"/>
      <arg type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" direction="in"/><arg type="s" direction="in"/><arg type="v" direction="in"/>
      <arg type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" direction="in"/><arg type="ai" direction="out"/>
    </method>
    <method name="AboutToShow"><arg type="i" direction="in"/><arg type="b" direction="out"/></method>
    <method name="AboutToShowGroup">
      <arg type="ai" direction="in"/><arg type="ai" direction="out"/><arg type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated"><arg type="a(ia{sv})"/><arg type="a(ias)"/></signal>
    <signal name="LayoutUpdated"><arg type="u"/><arg type="i"/></signal>
    <signal name="ItemActivationRequested"><arg type="i"/><arg type="u"/></signal>
  </interface>
</node>)xml";

GVariant* Pixmaps(const std::vector<StatusNotifierPixmap>& pixmaps)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    for (const StatusNotifierPixmap& pixmap : pixmaps)
    {
        GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, pixmap.argb.data(),
                                                    pixmap.argb.size(), 1);
        g_variant_builder_add(&builder, "(ii@ay)", pixmap.width, pixmap.height, bytes);
    }
    return g_variant_builder_end(&builder);
}

// dbusmenu reads an underscore as the mark of a mnemonic.
std::string MenuLabel(const std::string& label)
{
    std::string escaped;
    for (const char c : label)
    {
        if (c == '_')
            escaped += '_';
        escaped += c;
    }
    return escaped;
}

GVariant* EntryProperties(const StatusNotifierMenuEntry& entry)
{
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    if (entry.separator)
    {
        g_variant_builder_add(&builder, "{sv}", "type", g_variant_new_string("separator"));
    }
    else
    {
        g_variant_builder_add(&builder, "{sv}", "label",
                              g_variant_new_string(MenuLabel(entry.label).c_str()));
        g_variant_builder_add(&builder, "{sv}", "enabled", g_variant_new_boolean(entry.enabled));
    }
    g_variant_builder_add(&builder, "{sv}", "visible", g_variant_new_boolean(TRUE));
    return g_variant_builder_end(&builder);
}

GVariant* EntryLayout(const StatusNotifierMenuEntry& entry)
{
    return g_variant_new("(i@a{sv}@av)", entry.id, EntryProperties(entry),
                         g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
}

bool SameEntry(const StatusNotifierMenuEntry& a, const StatusNotifierMenuEntry& b)
{
    return a.id == b.id && a.label == b.label && a.enabled == b.enabled &&
           a.separator == b.separator;
}

bool SamePixmaps(const std::vector<StatusNotifierPixmap>& a,
                 const std::vector<StatusNotifierPixmap>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t n = 0; n < a.size(); ++n)
    {
        if (a[n].width != b[n].width || a[n].height != b[n].height || a[n].argb != b[n].argb)
            return false;
    }
    return true;
}
}

struct StatusNotifierItem::State
{
    std::string id;
    StatusNotifierLook look;
    Callbacks callbacks;
    std::string busName =
        "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";

    GCancellable* cancellable = g_cancellable_new();
    std::unique_ptr<BusConnectionAttempt> connecting;
    GDBusConnection* bus = nullptr;
    GDBusNodeInfo* introspection = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
    guint itemObject = 0;
    guint menuObject = 0;
    guint nameOwner = 0;
    guint watcherWatch = 0;
    // Settled once the name is owned, or could not be: the item is then
    // registered under its unique name.
    bool nameSettled = false;
    bool nameOwned = false;
    bool watcherPresent = false;
    bool registered = false;
    // Registrations asked for; an answer to an older one is stale.
    unsigned registration = 0;
    guint32 revision = 1;

    ~State()
    {
        connecting.reset();
        g_cancellable_cancel(cancellable);
        if (watcherWatch)
            g_bus_unwatch_name(watcherWatch);
        if (nameOwner)
            g_bus_unown_name(nameOwner);
        if (bus)
        {
            if (itemObject)
                g_dbus_connection_unregister_object(bus, itemObject);
            if (menuObject)
                g_dbus_connection_unregister_object(bus, menuObject);
            // The bus drops the name and the item with the connection; the
            // close is not waited for.
            g_dbus_connection_close(bus, nullptr, nullptr, nullptr);
            g_object_unref(bus);
        }
        g_dbus_node_info_unref(introspection);
        g_object_unref(cancellable);
    }

    // Without an answer in time there is no tray to show in.
    void Connect(const std::string& address)
    {
        connecting = std::make_unique<BusConnectionAttempt>(
            address, kConnectLimitSeconds, [this](GDBusConnection* connection) {
                if (connection)
                    Use(connection);
            });
    }

    void Use(GDBusConnection* connection)
    {
        bus = connection;
        static const GDBusInterfaceVTable itemTable = {&State::OnItemCall, &State::OnItemProperty,
                                                       nullptr, {}};
        static const GDBusInterfaceVTable menuTable = {&State::OnMenuCall, &State::OnMenuProperty,
                                                       nullptr, {}};
        itemObject = g_dbus_connection_register_object(
            bus, kItemPath, g_dbus_node_info_lookup_interface(introspection, kItemInterface),
            &itemTable, this, nullptr, nullptr);
        menuObject = g_dbus_connection_register_object(
            bus, kMenuPath, g_dbus_node_info_lookup_interface(introspection, kMenuInterface),
            &menuTable, this, nullptr, nullptr);
        nameOwner = g_bus_own_name_on_connection(bus, busName.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                                 &State::OnNameAcquired, &State::OnNameLost, this,
                                                 nullptr);
        watcherWatch = g_bus_watch_name_on_connection(bus, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                      &State::OnWatcherAppeared,
                                                      &State::OnWatcherVanished, this, nullptr);
    }

    static void OnNameAcquired(GDBusConnection*, const gchar*, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        state->nameOwned = true;
        state->nameSettled = true;
        state->Register();
    }

    // Another owner, or a bus that refuses the name: the watcher takes the
    // item under the connection's own name.
    static void OnNameLost(GDBusConnection*, const gchar*, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        const bool firstAnswer = !state->nameSettled;
        state->nameOwned = false;
        state->nameSettled = true;
        if (firstAnswer)
            state->Register();
    }

    static void OnWatcherAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        state->watcherPresent = true;
        state->Register();
    }

    static void OnWatcherVanished(GDBusConnection*, const gchar*, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        state->watcherPresent = false;
        state->registered = false;
    }

    struct Registration
    {
        State* state;
        unsigned number;
    };

    // Once the name is settled and a watcher is there; again whenever a
    // watcher comes back.
    void Register()
    {
        if (!bus || !nameSettled || !watcherPresent)
            return;
        const char* service =
            nameOwned ? busName.c_str() : g_dbus_connection_get_unique_name(bus);
        g_dbus_connection_call(bus, kWatcher, kWatcherPath, kWatcher,
                               "RegisterStatusNotifierItem", g_variant_new("(s)", service),
                               nullptr, G_DBUS_CALL_FLAGS_NONE, kCallLimitMs, cancellable,
                               &State::OnRegistered, new Registration{this, ++registration});
    }

    static void OnRegistered(GObject* source, GAsyncResult* result, gpointer data)
    {
        std::unique_ptr<Registration> asked(static_cast<Registration*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply =
            g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (WasCancelled(error))
            return;
        State& state = *asked->state;
        // A watcher that refused, or went, shows nothing: it will be asked
        // again when one comes.
        if (asked->number == state.registration)
            state.registered = reply != nullptr && state.watcherPresent;
    }

    const StatusNotifierMenuEntry* Entry(int id) const
    {
        for (const StatusNotifierMenuEntry& entry : look.menu)
        {
            if (entry.id == id)
                return &entry;
        }
        return nullptr;
    }

    GVariant* ToolTip() const
    {
        return g_variant_new("(s@a(iiay)ss)", look.iconName.c_str(), Pixmaps({}),
                             look.tooltipTitle.c_str(), look.tooltipBody.c_str());
    }

    static GVariant* OnItemProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* name, GError** error, gpointer data)
    {
        const State& state = *static_cast<State*>(data);
        const StatusNotifierLook& look = state.look;
        const std::string property = name;
        if (property == "Category")
            return g_variant_new_string("ApplicationStatus");
        if (property == "Id")
            return g_variant_new_string(state.id.c_str());
        if (property == "Title")
            return g_variant_new_string(look.title.c_str());
        if (property == "Status")
            return g_variant_new_string(look.status.c_str());
        if (property == "WindowId")
            return g_variant_new_int32(0);
        if (property == "IconThemePath")
            return g_variant_new_string(look.iconThemePath.c_str());
        if (property == "Menu")
            return g_variant_new_object_path(kMenuPath);
        if (property == "ItemIsMenu")
            return g_variant_new_boolean(FALSE);
        // While the item asks for attention, desktops show its attention
        // icon: the same as its icon, so that both say where it stands.
        if (property == "IconName" || property == "AttentionIconName")
            return g_variant_new_string(look.iconName.c_str());
        if (property == "IconPixmap" || property == "AttentionIconPixmap")
            return Pixmaps(look.pixmaps);
        if (property == "OverlayIconName" || property == "AttentionMovieName")
            return g_variant_new_string("");
        if (property == "OverlayIconPixmap")
            return Pixmaps({});
        if (property == "ToolTip")
            return state.ToolTip();
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
        return nullptr;
    }

    static void OnItemCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant*, GDBusMethodInvocation* invocation,
                           gpointer data)
    {
        auto* state = static_cast<State*>(data);
        g_dbus_method_invocation_return_value(invocation, nullptr);
        // The answer is on its way before the window acts on the click.
        if (g_strcmp0(method, "Activate") == 0 && state->callbacks.activated)
            state->callbacks.activated();
    }

    static GVariant* OnMenuProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                    const gchar* name, GError** error, gpointer)
    {
        const std::string property = name;
        if (property == "Version")
            return g_variant_new_uint32(3);
        if (property == "TextDirection")
            return g_variant_new_string("ltr");
        if (property == "Status")
            return g_variant_new_string("normal");
        if (property == "IconThemePath")
            return g_variant_new_strv(nullptr, 0);
        g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", name);
        return nullptr;
    }

    GVariant* MenuLayout() const
    {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&properties, "{sv}", "children-display",
                              g_variant_new_string("submenu"));
        GVariantBuilder children;
        g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
        for (const StatusNotifierMenuEntry& entry : look.menu)
            g_variant_builder_add(&children, "v", EntryLayout(entry));
        return g_variant_new("(ia{sv}av)", 0, &properties, &children);
    }

    // A click on an entry; anything else (hovered, opened, closed) asks
    // nothing. False for an entry that does not exist.
    bool Event(int id, const char* kind)
    {
        const StatusNotifierMenuEntry* entry = Entry(id);
        if (!entry)
            return id == 0;
        if (g_strcmp0(kind, "clicked") == 0 && entry->enabled && !entry->separator &&
            callbacks.chosen)
            pendingChoices.push_back(id);
        return true;
    }

    // Chosen entries act once the answer is on its way.
    std::vector<int> pendingChoices;
    void ActOnChoices()
    {
        std::vector<int> choices;
        choices.swap(pendingChoices);
        for (const int id : choices)
            callbacks.chosen(id);
    }

    static void OnMenuCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                           const gchar* method, GVariant* parameters,
                           GDBusMethodInvocation* invocation, gpointer data)
    {
        auto* state = static_cast<State*>(data);
        const std::string name = method;
        if (name == "GetLayout")
        {
            gint32 parent = 0, depth = 0;
            g_variant_get(parameters, "(ii@as)", &parent, &depth, nullptr);
            if (parent == 0)
            {
                g_dbus_method_invocation_return_value(
                    invocation, g_variant_new("(u@(ia{sv}av))", state->revision, state->MenuLayout()));
                return;
            }
            if (const StatusNotifierMenuEntry* entry = state->Entry(parent))
            {
                g_dbus_method_invocation_return_value(
                    invocation, g_variant_new("(u@(ia{sv}av))", state->revision, EntryLayout(*entry)));
                return;
            }
            g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                  G_DBUS_ERROR_INVALID_ARGS, "No entry %d", parent);
            return;
        }
        if (name == "GetGroupProperties")
        {
            g_autoptr(GVariant) ids = nullptr;
            g_variant_get(parameters, "(@ai@as)", &ids, nullptr);
            gsize count = 0;
            const gint32* asked =
                static_cast<const gint32*>(g_variant_get_fixed_array(ids, &count, sizeof(gint32)));
            GVariantBuilder result;
            g_variant_builder_init(&result, G_VARIANT_TYPE("a(ia{sv})"));
            for (const StatusNotifierMenuEntry& entry : state->look.menu)
            {
                bool wanted = count == 0;
                for (gsize n = 0; n < count && !wanted; ++n)
                    wanted = asked[n] == entry.id;
                if (wanted)
                    g_variant_builder_add(&result, "(i@a{sv})", entry.id, EntryProperties(entry));
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(a(ia{sv}))", &result));
            return;
        }
        if (name == "GetProperty")
        {
            gint32 id = 0;
            const gchar* property = nullptr;
            g_variant_get(parameters, "(i&s)", &id, &property);
            const StatusNotifierMenuEntry* entry = state->Entry(id);
            g_autoptr(GVariant) properties = entry ? g_variant_ref_sink(EntryProperties(*entry)) : nullptr;
            GVariant* value = properties ? g_variant_lookup_value(properties, property, nullptr) : nullptr;
            if (!value)
            {
                g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                      G_DBUS_ERROR_INVALID_ARGS, "No property");
                return;
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
            g_variant_unref(value);
            return;
        }
        if (name == "Event")
        {
            gint32 id = 0;
            const gchar* kind = nullptr;
            g_variant_get(parameters, "(i&svu)", &id, &kind, nullptr, nullptr);
            if (!state->Event(id, kind))
            {
                g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                                      G_DBUS_ERROR_INVALID_ARGS, "No entry %d", id);
                return;
            }
            g_dbus_method_invocation_return_value(invocation, nullptr);
            state->ActOnChoices();
            return;
        }
        if (name == "EventGroup")
        {
            g_autoptr(GVariantIter) events = nullptr;
            g_variant_get(parameters, "(a(isvu))", &events);
            GVariantBuilder errors;
            g_variant_builder_init(&errors, G_VARIANT_TYPE("ai"));
            gint32 id = 0;
            const gchar* kind = nullptr;
            while (g_variant_iter_loop(events, "(i&svu)", &id, &kind, nullptr, nullptr))
            {
                if (!state->Event(id, kind))
                    g_variant_builder_add(&errors, "i", id);
            }
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(ai)", &errors));
            state->ActOnChoices();
            return;
        }
        if (name == "AboutToShow")
        {
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
            return;
        }
        if (name == "AboutToShowGroup")
        {
            g_dbus_method_invocation_return_value(
                invocation, g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                          g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
            return;
        }
        g_dbus_method_invocation_return_error(invocation, G_DBUS_ERROR,
                                              G_DBUS_ERROR_UNKNOWN_METHOD, "No method %s", method);
    }

    void Emit(const char* path, const char* interface, const char* signal, GVariant* parameters)
    {
        g_dbus_connection_emit_signal(bus, nullptr, path, interface, signal, parameters, nullptr);
    }

    void Update(StatusNotifierLook next)
    {
        const StatusNotifierLook before = std::move(look);
        look = std::move(next);
        if (!bus)
            return;
        if (look.title != before.title)
            Emit(kItemPath, kItemInterface, "NewTitle", nullptr);
        if (look.iconName != before.iconName || !SamePixmaps(look.pixmaps, before.pixmaps) ||
            look.iconThemePath != before.iconThemePath)
        {
            Emit(kItemPath, kItemInterface, "NewIcon", nullptr);
            Emit(kItemPath, kItemInterface, "NewAttentionIcon", nullptr);
        }
        if (look.tooltipTitle != before.tooltipTitle || look.tooltipBody != before.tooltipBody ||
            look.iconName != before.iconName)
            Emit(kItemPath, kItemInterface, "NewToolTip", nullptr);
        if (look.status != before.status)
            Emit(kItemPath, kItemInterface, "NewStatus", g_variant_new("(s)", look.status.c_str()));
        UpdateMenu(before.menu);
    }

    // The entries whose label or state changed are told; a menu of other
    // entries is laid out anew.
    void UpdateMenu(const std::vector<StatusNotifierMenuEntry>& before)
    {
        bool sameIds = before.size() == look.menu.size();
        GVariantBuilder changed;
        g_variant_builder_init(&changed, G_VARIANT_TYPE("a(ia{sv})"));
        bool anyChanged = false;
        for (size_t n = 0; sameIds && n < look.menu.size(); ++n)
        {
            sameIds = before[n].id == look.menu[n].id;
            if (sameIds && !SameEntry(before[n], look.menu[n]))
            {
                g_variant_builder_add(&changed, "(i@a{sv})", look.menu[n].id,
                                      EntryProperties(look.menu[n]));
                anyChanged = true;
            }
        }
        if (!sameIds)
        {
            g_variant_builder_clear(&changed);
            ++revision;
            Emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", revision, 0));
            return;
        }
        if (!anyChanged)
        {
            g_variant_builder_clear(&changed);
            return;
        }
        ++revision;
        Emit(kMenuPath, kMenuInterface, "ItemsPropertiesUpdated",
             g_variant_new("(a(ia{sv})@a(ias))", &changed,
                           g_variant_new_array(G_VARIANT_TYPE("(ias)"), nullptr, 0)));
        Emit(kMenuPath, kMenuInterface, "LayoutUpdated", g_variant_new("(ui)", revision, 0));
    }
};

StatusNotifierItem::StatusNotifierItem(std::string id, StatusNotifierLook look, Callbacks callbacks)
    : m_state(std::make_unique<State>())
{
    m_state->id = std::move(id);
    m_state->look = std::move(look);
    m_state->callbacks = std::move(callbacks);
    const std::string address = SessionBusAddress();
    if (!address.empty())
        m_state->Connect(address);
}

StatusNotifierItem::~StatusNotifierItem() = default;

void StatusNotifierItem::Update(StatusNotifierLook look)
{
    m_state->Update(std::move(look));
}

bool StatusNotifierItem::IsRegistered() const
{
    return m_state->registered;
}
