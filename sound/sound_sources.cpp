#include "sound_sources.h"

#include "pulse_connection.h"

#include <wx/translation.h>

#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <algorithm>

namespace
{
const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

// What the answers fill in, on libpulse's thread.
struct Query
{
    PulseConnection* connection = nullptr;
    SoundServer result;
    int pending = 2;  // answers still awaited once connected

    void Answered()
    {
        --pending;
        connection->Wake();
    }
    bool Complete() const { return pending == 0; }
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* query = static_cast<Query*>(userdata);
    if (info)
        query->result.defaultSource = OrEmpty(info->default_source_name);
    query->Answered();
}

void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* query = static_cast<Query*>(userdata);
    if (eol != 0)
    {
        query->Answered();
        return;
    }
    query->result.sources.push_back(
        {OrEmpty(info->name), OrEmpty(info->description), info->monitor_of_sink != PA_INVALID_INDEX});
}
}

const SoundSource* SoundServer::Find(const std::string& name) const
{
    const std::string& wanted = name.empty() ? defaultSource : name;
    const auto found = std::find_if(sources.begin(), sources.end(),
                                    [&](const SoundSource& s) { return s.name == wanted; });
    return found == sources.end() ? nullptr : &*found;
}

SoundServer QuerySoundServer(std::chrono::milliseconds timeout)
{
    const auto deadline = SoundClock::now() + timeout;

    Query query;
    PulseConnection connection({[&](pa_context* context) {
                                    pa_operation_unref(
                                        pa_context_get_server_info(context, OnServerInfo, &query));
                                    pa_operation_unref(pa_context_get_source_info_list(
                                        context, OnSourceInfo, &query));
                                },
                                {}});
    query.connection = &connection;
    connection.Connect();

    // Bounded by what is left of the time-out, so that a server that accepts
    // the connection and then says nothing cannot hold the caller.
    std::unique_lock<PulseConnection> lock(connection);
    connection.WaitUntil(lock, deadline, [&] { return query.Complete() || connection.Failed(); });

    // A copy: answers that come after the time-out still write into query
    // until the connection has gone.
    SoundServer result = query.result;
    if (!query.Complete() && connection.Failed())
        result.error = connection.Error().empty() ? wxTRANSLATE("its connection failed")
                                                  : connection.Error();
    else if (!query.Complete())
        result.error = wxTRANSLATE("no answer in time");
    result.reachable = result.error.empty();
    if (!result.reachable)
    {
        result.sources.clear();
        result.defaultSource.clear();
    }
    return result;
}

// Everything the watch's thread touches; its callbacks run with the
// connection's lock held, which the destructor takes too.
struct SoundSourceWatch::State
{
    std::string source;
    uint32_t index = PA_INVALID_INDEX;
    std::function<void()> onLost;
    bool fired = false;
    bool stopping = false;
    // Last, so that it goes first: its thread has stopped before the rest is
    // freed.
    PulseConnection connection{{[this](pa_context* context) { Watch(context); },
                                [this] { Lost(); }}};

    void Lost()
    {
        if (fired || stopping)
            return;
        fired = true;
        onLost();
    }

    static void OnInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
    {
        auto* state = static_cast<State*>(userdata);
        if (eol < 0)
            state->Lost();  // gone already, between the check and now
        else if (info)
            state->index = info->index;
    }

    static void OnEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index,
                        void* userdata)
    {
        auto* state = static_cast<State*>(userdata);
        const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SOURCE && kind == PA_SUBSCRIPTION_EVENT_REMOVE &&
            index == state->index)
        {
            state->Lost();
        }
    }

    void Watch(pa_context* context)
    {
        pa_context_set_subscribe_callback(context, OnEvent, this);
        pa_operation_unref(
            pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr));
        // Asked after subscribing: a removal that comes later is an event,
        // one that came earlier makes this lookup fail.
        const std::string name = source.empty() ? "@DEFAULT_SOURCE@" : source;
        pa_operation_unref(pa_context_get_source_info_by_name(context, name.c_str(), OnInfo, this));
    }
};

SoundSourceWatch::SoundSourceWatch(const std::string& source, std::function<void()> onLost)
    : m_state(std::make_unique<State>())
{
    m_state->source = source;
    m_state->onLost = std::move(onLost);
    m_state->connection.Connect();
}

SoundSourceWatch::~SoundSourceWatch()
{
    PulseConnection& connection = m_state->connection;
    std::lock_guard<PulseConnection> lock(connection);
    m_state->stopping = true;
    connection.StopHandlers();
    if (connection.Context())
        pa_context_set_subscribe_callback(connection.Context(), nullptr, nullptr);
    // The connection goes with m_state, once the lock is let go.
}
