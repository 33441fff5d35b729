#include "sound_sources.h"

#include <wx/translation.h>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <algorithm>
#include <climits>

namespace
{
// The name the server shows for this program's connections.
const char* const kClientName = "Tarvion";

const char* OrEmpty(const char* text)
{
    return text ? text : "";
}

struct Query
{
    SoundServer result;
    bool ready = false;
    bool failed = false;
    int pending = 0;  // answers still awaited once connected

    bool Finished() const { return failed || (ready && pending == 0); }
};

void OnServerInfo(pa_context*, const pa_server_info* info, void* userdata)
{
    auto* query = static_cast<Query*>(userdata);
    if (info)
        query->result.defaultSource = OrEmpty(info->default_source_name);
    --query->pending;
}

void OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* userdata)
{
    auto* query = static_cast<Query*>(userdata);
    if (eol != 0)
    {
        --query->pending;
        return;
    }
    query->result.sources.push_back(
        {OrEmpty(info->name), OrEmpty(info->description), info->monitor_of_sink != PA_INVALID_INDEX});
}

void OnQueryState(pa_context* context, void* userdata)
{
    auto* query = static_cast<Query*>(userdata);
    switch (pa_context_get_state(context))
    {
        case PA_CONTEXT_READY:
            query->ready = true;
            query->pending = 2;
            pa_operation_unref(pa_context_get_server_info(context, OnServerInfo, query));
            pa_operation_unref(pa_context_get_source_info_list(context, OnSourceInfo, query));
            break;
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            query->failed = true;
            query->result.error = pa_strerror(pa_context_errno(context));
            break;
        default:
            break;
    }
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
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;

    Query query;
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), kClientName);
    pa_context_set_state_callback(context, OnQueryState, &query);

    // Never start a server: asking which sources exist must not change that.
    if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
    {
        query.failed = true;
        query.result.error = pa_strerror(pa_context_errno(context));
    }

    // One poll at a time, each bounded by what is left of the time-out, so
    // a server that accepts the connection and then says nothing cannot hold
    // the caller.
    while (!query.Finished())
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now()).count();
        if (left <= 0)
        {
            query.failed = true;
            query.result.error = wxTRANSLATE("no answer in time");
            break;
        }
        if (pa_mainloop_prepare(loop, static_cast<int>(std::min<long long>(left, INT_MAX))) < 0 ||
            pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
        {
            query.failed = true;
            query.result.error = wxTRANSLATE("its connection failed");
            break;
        }
    }

    query.result.reachable = !query.failed;
    if (!query.result.reachable)
    {
        query.result.sources.clear();
        query.result.defaultSource.clear();
    }
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    pa_context_unref(context);
    pa_mainloop_free(loop);
    return query.result;
}

// Everything the watch's thread touches; its callbacks run with the loop's
// lock held, which the destructor takes too.
struct SoundSourceWatch::State
{
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    std::string source;
    uint32_t index = PA_INVALID_INDEX;
    std::function<void()> onLost;
    bool fired = false;
    bool stopping = false;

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

    static void OnState(pa_context* context, void* userdata)
    {
        auto* state = static_cast<State*>(userdata);
        switch (pa_context_get_state(context))
        {
            case PA_CONTEXT_READY:
            {
                pa_context_set_subscribe_callback(context, OnEvent, state);
                pa_operation_unref(
                    pa_context_subscribe(context, PA_SUBSCRIPTION_MASK_SOURCE, nullptr, nullptr));
                // Asked after subscribing: a removal that comes later is an
                // event, one that came earlier makes this lookup fail.
                const std::string name = state->source.empty() ? "@DEFAULT_SOURCE@" : state->source;
                pa_operation_unref(
                    pa_context_get_source_info_by_name(context, name.c_str(), OnInfo, state));
                break;
            }
            case PA_CONTEXT_FAILED:
            case PA_CONTEXT_TERMINATED:
                state->Lost();
                break;
            default:
                break;
        }
    }
};

SoundSourceWatch::SoundSourceWatch(const std::string& source, std::function<void()> onLost)
    : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    state.source = source;
    state.onLost = std::move(onLost);
    state.loop = pa_threaded_mainloop_new();
    state.context = pa_context_new(pa_threaded_mainloop_get_api(state.loop), kClientName);
    pa_context_set_state_callback(state.context, State::OnState, &state);

    pa_threaded_mainloop_lock(state.loop);
    if (pa_context_connect(state.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(state.loop) < 0)
    {
        state.Lost();
    }
    pa_threaded_mainloop_unlock(state.loop);
}

SoundSourceWatch::~SoundSourceWatch()
{
    State& state = *m_state;
    pa_threaded_mainloop_lock(state.loop);
    state.stopping = true;
    pa_context_set_state_callback(state.context, nullptr, nullptr);
    pa_context_set_subscribe_callback(state.context, nullptr, nullptr);
    pa_context_disconnect(state.context);
    pa_threaded_mainloop_unlock(state.loop);

    // Joins the thread: no callback runs once this returns.
    pa_threaded_mainloop_stop(state.loop);
    pa_context_unref(state.context);
    pa_threaded_mainloop_free(state.loop);
}
