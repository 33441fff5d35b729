/*
 * Records one libpulse stream per requested source over a single connection, and hands each piece
 * of sound to one handler with its source's index and capture time. The constructor lists the
 * streams and then connects; once the server is ready, OpenStreams opens them, and OnStreamState,
 * OnTimingUpdate and OnRead then run on libpulse's thread with the loop's lock held. Other threads
 * see the results through WaitUntilRecording and Stalled, which take that lock, and Ended, which
 * does not. The handler runs under the lock too, so it must not call Stalled.
 */
#include "sound_capture.h"

#include "capture_timing.h"
#include "pulse_connection.h"

#include <pulse/stream.h>

#include <atomic>

struct SoundCapture::State
{
    // Held by pointer in the list because libpulse keeps this address as the callbacks' userdata:
    // it must not move while the stream lives.
    struct Stream
    {
        State* state = nullptr;
        int index = 0;
        std::string name;
        pa_stream* stream = nullptr;
        // Set with the lock held but read by Ended without it, hence atomic.
        std::atomic<bool> ended{false};
        bool recording = false;
        std::vector<float> silence;
        DeliveryWatch delivery{SoundClock::now()};
    };

    ChunkHandler onChunk;
    std::vector<std::unique_ptr<Stream>> streams;
    // Last, so that it goes first: its thread, which calls into the streams
    // and onChunk, has stopped before they are freed.
    PulseConnection connection{{[this](pa_context* context) { OpenStreams(context); },
                                [this] { EndAll(); }}};

    // Settled means recording or ended, so a refused source does not hold up the wait until its
    // deadline. With no sources it is true at once.
    bool AllSettled() const
    {
        if (connection.Failed())
            return true;
        for (const auto& s : streams)
        {
            if (!s->recording && !s->ended)
                return false;
        }
        return true;
    }

    // The server's timing of the stream as of its last update; none before
    // the server has timed it.
    static std::optional<StreamTiming> TimingOf(pa_stream* stream)
    {
        const pa_timing_info* info = pa_stream_get_timing_info(stream);
        if (!info)
            return std::nullopt;
        StreamTiming timing;
        timing.sourceHolds = std::chrono::microseconds(static_cast<long long>(info->source_usec));
        timing.sinkAhead = std::chrono::microseconds(static_cast<long long>(info->sink_usec));
        return timing;
    }

    static void OnTimingUpdate(pa_stream* stream, void* userdata)
    {
        auto* s = static_cast<Stream*>(userdata);
        if (const auto timing = TimingOf(stream))
            s->delivery.Timed(SoundClock::now(), *timing);
    }

    static void OnRead(pa_stream* stream, size_t, void* userdata)
    {
        auto* s = static_cast<Stream*>(userdata);
        // All that waits is read at once and placed back from now (see
        // FirstCaptured), the chunks by their count.
        const size_t waiting = pa_stream_readable_size(stream);
        // The size -1 is libpulse's error value; taken as a count, it would place the first frame
        // absurdly far back.
        if (waiting == 0 || waiting == static_cast<size_t>(-1))
            return;
        const auto now = SoundClock::now();
        const auto first =
            FirstCaptured(now, waiting / (sizeof(float) * kSoundChannels), TimingOf(stream));

        size_t framesRead = 0;
        const void* data = nullptr;
        size_t bytes = 0;
        while (pa_stream_readable_size(stream) > 0)
        {
            // Zero bytes means that nothing is left, and there is then nothing to drop. A hole
            // differs: its data is null but it has a length.
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                break;
            const size_t frames = bytes / (sizeof(float) * kSoundChannels);
            // If the first piece read holds 480 frames, the second is stamped the length of 480
            // frames after first.
            const auto captured = first + FramesDuration(framesRead);
            // A hole (data null) is time the source did not deliver: handed
            // on as silence, so that the count of samples stays the
            // source's clock.
            if (!data)
            {
                s->silence.assign(frames * kSoundChannels, 0.0f);
                data = s->silence.data();
            }
            if (frames > 0)
                s->state->onChunk(s->index, static_cast<const float*>(data), frames, captured);
            framesRead += frames;
            // Only after the handler, since dropping invalidates the data it was given: a handler
            // that needs the samples later must copy them. Holes are dropped too, or the next peek
            // would return the same one.
            pa_stream_drop(stream);
        }
        s->delivery.Delivered(first, framesRead);
    }

    static void OnStreamState(pa_stream* stream, void* userdata)
    {
        auto* s = static_cast<Stream*>(userdata);
        switch (pa_stream_get_state(stream))
        {
            case PA_STREAM_READY:
                s->recording = true;
                // Delivery is awaited from the moment the stream records.
                s->delivery = DeliveryWatch(SoundClock::now());
                break;
            case PA_STREAM_FAILED:
            case PA_STREAM_TERMINATED:
                s->ended = true;
                break;
            default:
                break;
        }
        s->state->connection.Wake();
    }

    void OpenStreams(pa_context* context)
    {
        const pa_sample_spec format{PA_SAMPLE_FLOAT32LE, kSoundRate, kSoundChannels};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(
            std::chrono::duration_cast<std::chrono::microseconds>(kSoundFragment).count(), &format));
        // These fields concern playback only; -1 leaves them at the server's default.
        attr.tlength = attr.prebuf = attr.minreq = static_cast<uint32_t>(-1);
        // The automatic updates keep TimingOf supplied between reads and lead to OnTimingUpdate.
        const auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE);
        for (auto& s : streams)
        {
            s->stream = pa_stream_new(context, "Tarvion recording", &format, nullptr);
            if (!s->stream)
            {
                s->ended = true;
                continue;
            }
            pa_stream_set_state_callback(s->stream, OnStreamState, s.get());
            pa_stream_set_read_callback(s->stream, OnRead, s.get());
            pa_stream_set_latency_update_callback(s->stream, OnTimingUpdate, s.get());
            // An empty name becomes null, which asks for the server's default source. A stream
            // refused here stays in the list, to be released by CloseStreams.
            if (pa_stream_connect_record(s->stream, s->name.empty() ? nullptr : s->name.c_str(),
                                         &attr, flags) < 0)
                s->ended = true;
        }
    }

    void EndAll()
    {
        for (auto& s : streams)
            s->ended = true;
    }

    // With the connection's lock held: no callback reaches a stream after.
    void CloseStreams()
    {
        // Before the streams go, so that a context that becomes ready late cannot open new ones
        // through OpenStreams.
        connection.StopHandlers();
        for (auto& s : streams)
        {
            if (!s->stream)
                continue;
            pa_stream_set_read_callback(s->stream, nullptr, nullptr);
            pa_stream_set_latency_update_callback(s->stream, nullptr, nullptr);
            pa_stream_set_state_callback(s->stream, nullptr, nullptr);
            pa_stream_disconnect(s->stream);
            pa_stream_unref(s->stream);
            s->stream = nullptr;
        }
    }
};

SoundCapture::SoundCapture(const std::vector<std::string>& sources, ChunkHandler onChunk)
    : m_state(std::make_unique<State>())
{
    State& state = *m_state;
    state.onChunk = std::move(onChunk);
    for (size_t i = 0; i < sources.size(); ++i)
    {
        auto stream = std::make_unique<State::Stream>();
        stream->state = &state;
        stream->index = static_cast<int>(i);
        stream->name = sources[i];
        state.streams.push_back(std::move(stream));
    }
    // Last, because a failure met at once calls EndAll on this very thread, and that can mark only
    // the streams already listed.
    state.connection.Connect();
}

SoundCapture::~SoundCapture()
{
    std::lock_guard<PulseConnection> lock(m_state->connection);
    m_state->CloseStreams();
    // The connection itself goes with m_state, once the lock is let go.
}

void SoundCapture::WaitUntilRecording(SoundClock::time_point deadline)
{
    State& state = *m_state;
    std::unique_lock<PulseConnection> lock(state.connection);
    // The result is dropped: this returns at the deadline as well, and a settled source may have
    // ended, which Ended tells.
    state.connection.WaitUntil(lock, deadline, [&] { return state.AllSettled(); });
}

bool SoundCapture::Ended(int source) const
{
    return source >= 0 && static_cast<size_t>(source) < m_state->streams.size() &&
           m_state->streams[static_cast<size_t>(source)]->ended;
}

bool SoundCapture::Stalled(int source, SoundClock::time_point now, SoundClock::duration after) const
{
    if (source < 0 || static_cast<size_t>(source) >= m_state->streams.size())
        return false;
    std::lock_guard<PulseConnection> lock(m_state->connection);
    return m_state->streams[static_cast<size_t>(source)]->delivery.Stalled(now, after);
}
