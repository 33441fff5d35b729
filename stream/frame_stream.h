// Writes frames whole over a connection that takes only what fits at the
// moment. The connection never blocks the program: what it does not take
// now is written when it can take more, and the next frame starts only when
// the previous one is fully written.
#ifndef TARVION_FRAME_STREAM_H
#define TARVION_FRAME_STREAM_H

#include "capture/frame_bytes.h"
#include "socket_write.h"

#include <cstddef>

class FrameStream
{
public:
    // Writes up to size bytes; returns how many it took, 0 when the
    // connection cannot take anything now, or -1 when it failed.
    using Writer = ByteWriter;

    enum class Result
    {
        Done,     // every queued copy is written
        Pending,  // more to write once the connection can take it
        Failed    // the connection failed; the stream is reset
    };

    // Queues copies of a frame. The bytes must stay valid and unchanged
    // until the stream is no longer pending.
    void Queue(const unsigned char* frame, size_t size, int copies);

    // More copies of the frame being written, sent after it; none when no
    // frame is pending.
    void AddCopies(int copies)
    {
        if (m_copies > 0 && copies > 0)
            m_copies += copies;
    }

    // Writes as much as the connection takes now.
    Result Pump(const Writer& write);

    bool IsPending() const { return m_copies > 0; }
    void Reset();

    // Frames written completely since the last reset.
    long FramesWritten() const { return m_written; }

private:
    const unsigned char* m_frame = nullptr;
    size_t m_size = 0;
    size_t m_offset = 0;
    int m_copies = 0;
    long m_written = 0;
};

// The send buffer to ask for so that the kernel takes a whole frame in one
// write, or 0 to leave the buffer to the kernel: when the system's limit
// (net.core.wmem_max) is below one frame, a fixed buffer could not hold a
// frame anyway and would only stop the kernel from growing it on its own.
int SendBufferFor(size_t frameBytes, long systemLimit);

// The system's limit on a socket's send buffer, or 0 when unknown.
long SystemSendBufferLimit();

#endif
