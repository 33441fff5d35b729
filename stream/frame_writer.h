// Sends a connection's frames from a thread of its own, so that the window's
// thread never waits on the encoder nor runs the toolkit's socket machinery
// for each piece of a frame. The window's thread converts each picture
// straight into a free slot of a small ring and hands it over with the
// number of times it stands in the stream; the thread sends each frame whole
// from its slot, in the order handed over. Nothing is copied between the
// converted picture and the socket but the kernel's own copy.
//
// Only one thread (the window's) calls the members; the writer's own thread
// reads the slots it was handed and the socket. A mutex guards the ring's
// bookkeeping alone, never a send or a conversion.
#ifndef TARVION_FRAME_WRITER_H
#define TARVION_FRAME_WRITER_H

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class FrameWriter
{
public:
    // The latest frame, which may have to go out again, one being converted
    // and one waiting behind the frame being sent.
    static constexpr int kSlots = 3;

    // Sends frames of frameBytes each over the connected socket fd, through
    // a descriptor of its own for the same connection, closed when the
    // writer goes: the owner's fd stays the owner's, and the toolkit that
    // owns it may close it at any moment (it does as soon as it sees the
    // peer gone), when its number may go to anything opened next. The
    // connection ends once both are closed.
    FrameWriter(int fd, size_t frameBytes);
    // Stops the thread; frames not sent by then are not sent.
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Whether the ring's memory, the descriptor and the thread could be had.
    bool Ok() const { return m_thread.joinable(); }
    size_t FrameBytes() const { return m_frameBytes; }

    // A slot to convert the next picture into: neither the latest frame nor
    // one still to be sent. Null while every slot waits for the connection.
    // The same slot until it is handed over.
    unsigned char* FreeSlot();
    // Hands over the slot FreeSlot gave, written whole, to go out `copies`
    // times after the frames handed before it; it becomes the latest frame.
    void Hand(int copies);
    // The latest frame again, `copies` more times after everything handed
    // so far, whether or not it has gone out already. False when no frame
    // was handed yet, or after a failure.
    bool AddCopies(int copies);
    bool HasLatest() const { return m_latest >= 0; }

    // Frames handed over (copies counted), and sent whole to the
    // connection. The difference is what is still in flight.
    long FramesHanded() const { return m_handed; }
    long FramesSent() const { return m_sent.load(std::memory_order_acquire); }
    long InFlight() const { return FramesHanded() - FramesSent(); }
    // send calls made, whole or partial.
    long SendCalls() const { return m_sendCalls.load(std::memory_order_relaxed); }
    // The connection failed (the peer went, mid-frame or not): nothing more
    // is sent, and what is handed over is ignored.
    bool Failed() const { return m_failed.load(std::memory_order_acquire); }

    // Stops the thread at once, mid-frame if it is sending, and waits for it
    // to end; after it the connection is no longer written. Idempotent.
    void Stop();

private:
    struct Queued
    {
        int slot;
        int copies;
    };

    void Run();
    bool SendWhole(const unsigned char* frame);
    bool WaitForWake(bool writable);
    void Wake();
    bool InUse(int slot) const;

    const int m_fd;  // the writer's own
    const size_t m_frameBytes;
    int m_wake = -1;  // an eventfd: frames handed over, or a stop
    std::vector<std::unique_ptr<unsigned char[]>> m_slots;

    mutable std::mutex m_mutex;
    std::deque<Queued> m_queue;  // its front is being sent
    bool m_stopping = false;

    // The window's thread's own.
    int m_latest = -1;
    int m_free = -1;
    long m_handed = 0;

    std::atomic<long> m_sent{0};
    std::atomic<long> m_sendCalls{0};
    std::atomic<bool> m_failed{false};
    std::thread m_thread;
};

// The send buffer to ask for so that the kernel takes a whole frame in one
// write, or 0 to leave the buffer to the kernel: when the system's limit
// (net.core.wmem_max) is below one frame, a fixed buffer could not hold a
// frame anyway and would only stop the kernel from growing it on its own.
int SendBufferFor(size_t frameBytes, long systemLimit);

// The system's limit on a socket's send buffer, or 0 when unknown.
long SystemSendBufferLimit();

#endif
