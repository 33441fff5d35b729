/*
 * Passes frames from the window's thread to a sending thread through a queue of slot numbers and
 * copy counts. FreeSlot lends a slot, Hand queues it, and a write to an eventfd wakes Run from its
 * poll. Run sends the front entry without holding the mutex and takes a copy off only afterwards,
 * so the slot stays reserved during the send. The two functions at the end choose a socket's send
 * buffer from the kernel's limit.
 */
#include "frame_writer.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <fstream>
#include <new>
#include <system_error>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

FrameWriter::FrameWriter(int fd, size_t frameBytes)
    : m_fd(fcntl(fd, F_DUPFD_CLOEXEC, 0)), m_frameBytes(frameBytes)
{
    // Each early return leaves the thread unstarted, which is what Ok() reports; the destructor
    // still closes whatever was opened.
    if (m_fd < 0)
        return;
    // Plain memory, left unwritten: each frame is converted straight into it.
    for (int i = 0; i < kSlots; ++i)
    {
        m_slots.emplace_back(new (std::nothrow) unsigned char[frameBytes > 0 ? frameBytes : 1]);
        if (!m_slots.back())
            return;
    }
    m_wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wake < 0)
        return;
    // The thread takes no signal: they stay with the window's thread, as
    // they were before the thread existed (the toolkit's child-process
    // handling among them), and never cut a send short.
    sigset_t all, before;
    sigfillset(&all);
    // A new thread inherits its creator's signal mask, so everything is blocked just around the
    // creation.
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try
    {
        m_thread = std::thread(&FrameWriter::Run, this);
    }
    catch (const std::system_error&)
    {
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

FrameWriter::~FrameWriter()
{
    Stop();
    // Only here, once the thread is gone.
    if (m_wake >= 0)
        close(m_wake);
    if (m_fd >= 0)
        close(m_fd);
}

// The flag is set before the wake-up, so the woken thread finds it, even one waiting for room in
// mid-frame. After the join the thread is no longer joinable, and a second call returns at once.
void FrameWriter::Stop()
{
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    Wake();
    m_thread.join();
}

// Call with the mutex held. The latest slot counts as used even when fully sent, because AddCopies
// may queue it again.
bool FrameWriter::InUse(int slot) const
{
    if (slot == m_latest)
        return true;
    for (const Queued& q : m_queue)
    {
        if (q.slot == slot)
            return true;
    }
    return false;
}

unsigned char* FrameWriter::FreeSlot()
{
    if (!Ok())
        return nullptr;
    if (m_free < 0)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With the latest in slot 1 the order is 2, 0, 1; before any frame m_latest is -1 and it
        // starts at 0.
        for (int i = 0; i < kSlots && m_free < 0; ++i)
        {
            // The slot after the latest first, round the ring.
            const int slot = (m_latest + 1 + i) % kSlots;
            if (!InUse(slot))
                m_free = slot;
        }
    }
    return m_free >= 0 ? m_slots[m_free].get() : nullptr;
}

void FrameWriter::Hand(int copies)
{
    // When copies is 0 or less the slot stays lent, and FreeSlot gives it again.
    if (m_free < 0 || copies <= 0 || Failed())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back({m_free, copies});
    }
    m_latest = m_free;
    m_free = -1;
    m_handed += copies;
    Wake();
}

bool FrameWriter::AddCopies(int copies)
{
    if (m_latest < 0 || Failed())
        return false;
    if (copies <= 0)
        return true;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The entry may be the one being sent: Run counts down in the queue itself, so 2 copies
        // left plus 3 more become 5.
        if (!m_queue.empty() && m_queue.back().slot == m_latest)
            m_queue.back().copies += copies;
        else
            m_queue.push_back({m_latest, copies});
    }
    m_handed += copies;
    Wake();
    return true;
}

void FrameWriter::Wake()
{
    const uint64_t one = 1;
    // Never waits: the counter is far from its limit.
    [[maybe_unused]] const ssize_t written = write(m_wake, &one, sizeof one);
}

void FrameWriter::Run()
{
    for (;;)
    {
        const unsigned char* frame = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping)
                return;
            if (!m_queue.empty())
                frame = m_slots[m_queue.front().slot].get();
        }
        if (!frame)
        {
            // A wake-up given since the mutex was released stays in the eventfd's counter, so this
            // poll returns at once.
            if (!WaitForWake(false))
                return;
            continue;
        }
        if (!SendWhole(frame))
        {
            // SendWhole also returns false for a stop, which must not be reported as a failed
            // connection.
            bool stopping;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                stopping = m_stopping;
            }
            if (!stopping)
                m_failed.store(true, std::memory_order_release);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (--m_queue.front().copies == 0)
                m_queue.pop_front();
        }
        m_sent.fetch_add(1, std::memory_order_release);
    }
}

// False when the connection failed or a stop came first.
bool FrameWriter::SendWhole(const unsigned char* frame)
{
    size_t sent = 0;
    while (sent < m_frameBytes)
    {
        m_sendCalls.fetch_add(1, std::memory_order_relaxed);
        // If 600 of 1000 bytes are taken, the next call offers the remaining 400. MSG_NOSIGNAL
        // makes a vanished peer an error instead of a SIGPIPE.
        const ssize_t taken =
            send(m_fd, frame + sent, m_frameBytes - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (taken > 0)
        {
            sent += static_cast<size_t>(taken);
            continue;
        }
        if (taken < 0 && errno == EINTR)
            continue;
        if (taken == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        if (!WaitForWake(true))
            return false;
        // The wake-up may only mean another frame was queued; without a stop, the send is tried
        // again.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping)
            return false;
    }
    return true;
}

// Waits for a wake-up (or, when `writable`, for room on the connection as
// well); false when waiting itself failed.
bool FrameWriter::WaitForWake(bool writable)
{
    // The connection is polled only while bytes are stuck: an idle one usually has room and would
    // keep poll from sleeping.
    pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_fd, POLLOUT, 0}};
    int ready;
    do
        ready = poll(fds, writable ? 2 : 1, -1);
    while (ready < 0 && errno == EINTR);
    if (ready < 0)
        return false;
    // Reading resets the counter, or the next poll would return at once. An error on the
    // connection is left for the next send to report.
    if (fds[0].revents & POLLIN)
    {
        uint64_t count;
        [[maybe_unused]] const ssize_t got = read(m_wake, &count, sizeof count);
    }
    return true;
}

int SendBufferFor(size_t frameBytes, long systemLimit)
{
    // The limit's sign is checked before the cast, which would turn a negative one into a huge
    // size.
    if (frameBytes == 0 || systemLimit <= 0 || frameBytes > static_cast<size_t>(systemLimit) ||
        frameBytes > INT_MAX)
        return 0;
    return static_cast<int>(frameBytes);
}

long SystemSendBufferLimit()
{
    std::ifstream file("/proc/sys/net/core/wmem_max");
    long limit = 0;
    return file >> limit ? limit : 0;
}
