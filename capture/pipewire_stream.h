// Reads a PipeWire video stream (the desktop portal's shared screen or
// window) on a thread of PipeWire's own and keeps its newest picture, which
// the capture tick copies under a lock. Only pictures in memory that can be
// mapped (memfd or plain memory) and in 4-byte RGB layouts are taken: a
// DMA-BUF from the graphics card is not offered and never read.
#ifndef TARVION_PIPEWIRE_STREAM_H
#define TARVION_PIPEWIRE_STREAM_H

#include "stream_frames.h"
#include "pixel_format.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pw_thread_loop;
struct pw_context;
struct pw_core;
struct pw_stream;
struct pw_registry;

class PipeWireStream : public StreamFrames
{
public:
    // Called on PipeWire's thread, once, when the stream ends or fails after
    // it was opened, with the reason in English.
    using EndedFunction = std::function<void(const std::string& why)>;

    PipeWireStream();
    ~PipeWireStream() override;
    PipeWireStream(const PipeWireStream&) = delete;
    PipeWireStream& operator=(const PipeWireStream&) = delete;

    // Connects through the remote's file descriptor (which it takes) or, for
    // remoteFd < 0, the user's PipeWire daemon, to the node. False with the
    // reason when PipeWire cannot be reached.
    bool Open(int remoteFd, uint32_t node, EndedFunction ended, std::string* why);

    int Width() const override;
    int Height() const override;
    bool CopyVisible(const PixelRect& visible, unsigned char* frame, size_t frameStride) override;
    // Pictures received so far.
    long Received() const;

private:
    struct Listeners;
    void OnFormat(const struct spa_pod* param);
    void OnProcess();
    void OnState(int state, const char* error);
    void Ended(const std::string& why);
    void Close();

    pw_thread_loop* m_loop = nullptr;
    pw_context* m_context = nullptr;
    pw_core* m_core = nullptr;
    pw_stream* m_stream = nullptr;
    pw_registry* m_registry = nullptr;  // tells when the node goes away
    uint32_t m_node = 0;
    std::unique_ptr<Listeners> m_listeners;
    EndedFunction m_ended;
    bool m_endedSaid = false;  // on PipeWire's thread
    bool m_streamed = false;

    mutable std::mutex m_lock;
    std::vector<unsigned char> m_latest;  // rows m_stride bytes apart
    int m_width = 0, m_height = 0;        // of the negotiated format
    int m_pictureWidth = 0, m_pictureHeight = 0;  // of m_latest
    size_t m_stride = 0;
    PixelLayout m_layout{4, 2, 1, 0};
    long m_received = 0;
};

#endif
