/*
 * Connects to a PipeWire node and keeps a copy of the last complete picture it delivered. Open
 * builds the loop, context, core, registry and stream in that order, and starts the thread last;
 * Close takes them down again. From then on PipeWire's thread drives the object: OnFormat records
 * the agreed size and layout, OnProcess copies a picture into m_latest, and errors or a vanished
 * node lead to Ended. Readers on other threads share the picture and its measures with that thread
 * under m_lock.
 */
#include "pipewire_stream.h"

#include <pipewire/pipewire.h>
#include <spa/debug/types.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/video/type-info.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace
{
// The layouts whose colour bytes the frame conversion can pick out.
bool LayoutOf(uint32_t format, PixelLayout* layout)
{
    // The variants with alpha and with an unused byte share a layout, as PixelLayout has no field
    // for the fourth byte. BGRx has blue at byte 0 and red at byte 2, RGBx the other way round.
    switch (format)
    {
        case SPA_VIDEO_FORMAT_BGRx:
        case SPA_VIDEO_FORMAT_BGRA:
            *layout = PixelLayout{4, 2, 1, 0};
            return true;
        case SPA_VIDEO_FORMAT_RGBx:
        case SPA_VIDEO_FORMAT_RGBA:
            *layout = PixelLayout{4, 0, 1, 2};
            return true;
        default:
            return false;
    }
}

// The static's initialiser runs once in the process, even when two threads arrive together, so
// Open can call this each time.
void InitPipeWire()
{
    // pw_init may be called more than once; it counts.
    static const bool done = [] {
        pw_init(nullptr, nullptr);
        return true;
    }();
    (void)done;
}
}

// PipeWire keeps pointers to these hooks and event tables instead of copying them, so they must
// stay at one address for as long as the stream, core and registry exist. Close therefore leaves
// them allocated, and they go with the object.
struct PipeWireStream::Listeners
{
    spa_hook stream{};
    spa_hook core{};
    spa_hook registry{};
    pw_stream_events streamEvents{};
    pw_core_events coreEvents{};
    pw_registry_events registryEvents{};
};

PipeWireStream::PipeWireStream() = default;

PipeWireStream::~PipeWireStream()
{
    Close();
}

bool PipeWireStream::Open(int remoteFd, uint32_t node, EndedFunction ended, std::string* why)
{
    InitPipeWire();
    // Stored before the thread starts, so that the callbacks find it in place.
    m_ended = std::move(ended);
    // The object must have no loop yet: the pointers set from here on are overwritten without
    // being closed first.
    m_loop = pw_thread_loop_new("tarvion-screen", nullptr);
    if (!m_loop)
    {
        // Open takes the descriptor even when it fails, so each way out before the connection
        // attempt has to close it here.
        if (remoteFd >= 0)
            close(remoteFd);
        *why = "PipeWire's thread could not be made";
        return false;
    }
    pw_thread_loop_lock(m_loop);
    m_context = pw_context_new(pw_thread_loop_get_loop(m_loop), nullptr, 0);
    if (m_context)
    {
        m_core = remoteFd >= 0 ? pw_context_connect_fd(m_context, remoteFd, nullptr, 0)
                               : pw_context_connect(m_context, nullptr, 0);
        remoteFd = -1;  // taken, connected or not
    }
    // Still set only if the context could not be made and nobody else took the descriptor.
    if (remoteFd >= 0)
        close(remoteFd);
    if (!m_core)
    {
        pw_thread_loop_unlock(m_loop);
        *why = std::string("PipeWire cannot be reached: ") + std::strerror(errno);
        // The loop's lock is released before Close, because Close stops the thread, and PipeWire
        // forbids stopping it with the lock held.
        Close();
        return false;
    }

    m_listeners = std::make_unique<Listeners>();
    m_listeners->coreEvents.version = PW_VERSION_CORE_EVENTS;
    // A broken pipe on the core itself means the connection to PipeWire is lost. Errors of other
    // objects, and other errors of the core, are passed over here. The lambda captures nothing, so
    // that it converts to the C function pointer; the object comes in through data.
    m_listeners->coreEvents.error = [](void* data, uint32_t id, int, int res, const char* message) {
        if (id == PW_ID_CORE && res == -EPIPE)
            static_cast<PipeWireStream*>(data)->Ended(message ? message : "PipeWire went away");
    };
    pw_core_add_listener(m_core, &m_listeners->core, &m_listeners->coreEvents, this);

    // A node that goes away (a monitor unplugged, a source that ended)
    // leaves the stream waiting without a word: the registry says it.
    m_node = node;
    m_registry = pw_core_get_registry(m_core, PW_VERSION_REGISTRY, 0);
    m_listeners->registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
    m_listeners->registryEvents.global_remove = [](void* data, uint32_t id) {
        auto* self = static_cast<PipeWireStream*>(data);
        if (id == self->m_node)
            self->Ended("the shared screen or window went away");
    };
    pw_registry_add_listener(m_registry, &m_listeners->registry, &m_listeners->registryEvents,
                             this);

    m_stream = pw_stream_new(m_core, "Tarvion",
                             pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                               "Capture", PW_KEY_MEDIA_ROLE, "Screen", nullptr));
    m_listeners->streamEvents.version = PW_VERSION_STREAM_EVENTS;
    m_listeners->streamEvents.state_changed = [](void* data, pw_stream_state, pw_stream_state state,
                                                 const char* error) {
        static_cast<PipeWireStream*>(data)->OnState(state, error);
    };
    m_listeners->streamEvents.param_changed = [](void* data, uint32_t id, const spa_pod* param) {
        if (id == SPA_PARAM_Format)
            static_cast<PipeWireStream*>(data)->OnFormat(param);
    };
    m_listeners->streamEvents.process = [](void* data) {
        static_cast<PipeWireStream*>(data)->OnProcess();
    };
    // The raw this handed over here and to the other listeners is why the class cannot be copied.
    pw_stream_add_listener(m_stream, &m_listeners->stream, &m_listeners->streamEvents, this);

    // The four 4-byte RGB layouts, any size, any rate.
    uint8_t buffer[1024];
    // The built format lies inside buffer and params points into it, so both must live until
    // pw_stream_connect has returned.
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_rectangle minSize = SPA_RECTANGLE(1, 1), maxSize = SPA_RECTANGLE(16384, 16384),
                        defSize = SPA_RECTANGLE(1920, 1080);
    const spa_fraction minRate = SPA_FRACTION(0, 1), maxRate = SPA_FRACTION(1000, 1),
                       defRate = SPA_FRACTION(30, 1);
    const spa_pod* params[1];
    // The enum choice counts 5 entries for four layouts because its first entry is the default, so
    // BGRx stands twice. The size and rate ranges likewise begin with their preferred value,
    // followed by the least and the greatest.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defRate, &minRate, &maxRate)));

    // Success means only that the connection was asked for: the format and the pictures arrive
    // later through the listeners. MAP_BUFFERS has PipeWire map memfd buffers, which gives
    // OnProcess a data pointer to read.
    const int result = pw_stream_connect(
        m_stream, PW_DIRECTION_INPUT, node,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
        params, 1);
    if (result < 0)
    {
        pw_thread_loop_unlock(m_loop);
        *why = std::string("the PipeWire stream cannot be connected: ") + std::strerror(-result);
        Close();
        return false;
    }
    pw_thread_loop_unlock(m_loop);
    // Started last, with the listeners in place and the lock released, so no callback meets a
    // half-built object.
    if (pw_thread_loop_start(m_loop) < 0)
    {
        *why = "PipeWire's thread could not be started";
        Close();
        return false;
    }
    return true;
}

// Called by the destructor and by Open's failures, so any pointer after m_loop may still be null.
// A second call finds m_loop null and does nothing.
void PipeWireStream::Close()
{
    if (!m_loop)
        return;
    // The thread stops first, so that it cannot run a callback while the objects are destroyed.
    // Then each goes before the one it was made from: stream and registry, core, context, loop.
    pw_thread_loop_stop(m_loop);
    if (m_stream)
        pw_stream_destroy(m_stream);
    if (m_registry)
        pw_proxy_destroy(reinterpret_cast<pw_proxy*>(m_registry));
    if (m_core)
        pw_core_disconnect(m_core);
    if (m_context)
        pw_context_destroy(m_context);
    pw_thread_loop_destroy(m_loop);
    m_stream = nullptr;
    m_registry = nullptr;
    m_core = nullptr;
    m_context = nullptr;
    m_loop = nullptr;
}

// The format agreed with the node: its size and layout, and the buffers we
// can read, memory the process can map.
void PipeWireStream::OnFormat(const spa_pod* param)
{
    // A null parameter clears the format; the last size and layout are kept.
    if (!param)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0)
        return;
    PixelLayout layout{};
    if (!LayoutOf(info.format, &layout))
    {
        Ended("the stream's pixel format cannot be read");
        return;
    }
    {
        // Only the size of pictures to come changes here. Width and Height go on giving the size
        // of the picture in m_latest until OnProcess replaces it.
        std::lock_guard<std::mutex> guard(m_lock);
        m_layout = layout;
        m_width = static_cast<int>(info.size.width);
        m_height = static_cast<int>(info.size.height);
    }
    uint8_t buffer[256];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof buffer);
    const spa_pod* params[1];
    // The data types are a bit mask, one bit for each kind of memory accepted. The node must
    // provide buffers of one of them, which OnProcess checks again for each picture.
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_dataType,
        SPA_POD_Int((1 << SPA_DATA_MemFd) | (1 << SPA_DATA_MemPtr))));
    pw_stream_update_params(m_stream, params, 1);
}

// On PipeWire's thread: the newest picture replaces the one kept, under the
// lock the capture tick takes.
void PipeWireStream::OnProcess()
{
    pw_buffer* newest = nullptr;
    // Only the newest of the pictures waiting is worth a copy.
    while (pw_buffer* b = pw_stream_dequeue_buffer(m_stream))
    {
        // Each buffer taken from the stream goes back once: the older ones here, the newest after
        // its copy. One kept back would be lost to the node for further pictures.
        if (newest)
            pw_stream_queue_buffer(m_stream, newest);
        newest = b;
    }
    if (!newest)
        return;
    const spa_buffer* buffer = newest->buffer;
    const spa_data& data = buffer->datas[0];
    const bool mapped = (data.type == SPA_DATA_MemFd || data.type == SPA_DATA_MemPtr) && data.data;
    // A buffer without data, or with an empty chunk, brings no picture, and the one kept stays.
    if (mapped && data.chunk && data.chunk->size > 0)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // A missing or negative stride is taken as rows without padding, 7680 bytes for a width of
        // 1920.
        const size_t stride =
            data.chunk->stride > 0 ? static_cast<size_t>(data.chunk->stride) : static_cast<size_t>(m_width) * 4;
        // Whole rows present, at most the height. For 1920x1080 with a stride of 7680, 8294400
        // bytes give 1080 rows; one row less gives 1079, and the picture is dropped below. The
        // inner max avoids a division by zero while no width is known.
        const size_t rows = std::min<size_t>(m_height, data.chunk->size / std::max<size_t>(stride, 1));
        const auto* start = static_cast<const unsigned char*>(data.data) + data.chunk->offset;
        if (rows == static_cast<size_t>(m_height) && stride >= static_cast<size_t>(m_width) * 4)
        {
            // A copy, since the node may fill the buffer anew once it is queued again. Stride and
            // size change under the same lock as the bytes, so a reader never pairs them with
            // another picture.
            m_latest.assign(start, start + stride * rows);
            m_stride = stride;
            m_pictureWidth = m_width;
            m_pictureHeight = m_height;
            ++m_received;
        }
    }
    pw_stream_queue_buffer(m_stream, newest);
}

void PipeWireStream::OnState(int state, const char* error)
{
    switch (state)
    {
        case PW_STREAM_STATE_STREAMING:
            m_streamed = true;
            break;
        case PW_STREAM_STATE_ERROR:
            // An error can be followed by the unconnected state; Ended then passes on this first,
            // more telling reason.
            Ended(error ? error : "the stream failed");
            break;
        case PW_STREAM_STATE_UNCONNECTED:
            Ended("the stream was closed");
            break;
        case PW_STREAM_STATE_PAUSED:
            // A node that goes away leaves the stream paused without a
            // format after it has streamed.
            break;
        default:
            break;
    }
}

// The first reason wins and later ones are dropped, for the whole life of the object, as
// m_endedSaid is never cleared. The callers do not hold m_lock, so the callback may read the
// stream.
void PipeWireStream::Ended(const std::string& why)
{
    if (m_endedSaid)
        return;
    m_endedSaid = true;
    if (m_ended)
        m_ended(why);
}

int PipeWireStream::Width() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pictureWidth;
}

int PipeWireStream::Height() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pictureHeight;
}

long PipeWireStream::Received() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_received;
}

bool PipeWireStream::CopyVisible(const PixelRect& visible, unsigned char* frame, size_t frameStride)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // A region that reaches outside the picture, perhaps because the shared window shrank, is
    // refused whole and the frame is left untouched.
    if (m_latest.empty() || visible.x < 0 || visible.y < 0 ||
        visible.x + visible.width > m_pictureWidth || visible.y + visible.height > m_pictureHeight)
        return false;
    // With a stride of 7680, the corner x = 10, y = 2 lies at byte 2 * 7680 + 10 * 4 = 15400.
    const unsigned char* source = m_latest.data() + static_cast<size_t>(visible.y) * m_stride +
                                  static_cast<size_t>(visible.x) * 4;
    ConvertToPicture(source, m_stride, m_layout, visible.width, visible.height, frame, frameStride);
    return true;
}
