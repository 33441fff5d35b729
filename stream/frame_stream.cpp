/*
 * Sends one borrowed frame in whatever pieces the writer takes: Queue sets the bytes and the
 * number of copies, and repeated Pump calls carry the offset on until no copy is left.
 */
#include "frame_stream.h"

#include <climits>
#include <fstream>

void FrameStream::Queue(const unsigned char* frame, size_t size, int copies)
{
    m_frame = frame;
    m_size = size;
    m_offset = 0;
    // An empty frame queues nothing, so Pump answers Done at once instead of counting copies
    // without bytes.
    m_copies = size > 0 ? copies : 0;
}

FrameStream::Result FrameStream::Pump(const Writer& write)
{
    while (m_copies > 0)
    {
        const WriteOutcome outcome = WriteWhatFits(write, m_frame + m_offset, m_size - m_offset);
        if (outcome.failed)
        {
            Reset();
            return Result::Failed;
        }
        m_offset += outcome.taken;
        if (m_offset < m_size)
            return Result::Pending;
        m_offset = 0;
        --m_copies;
        ++m_written;
    }
    return Result::Done;
}

void FrameStream::Reset()
{
    m_frame = nullptr;
    m_size = 0;
    m_offset = 0;
    m_copies = 0;
    m_written = 0;
}

int SendBufferFor(size_t frameBytes, long systemLimit)
{
    // A frame exactly at the limit still fits: with a limit of 4096, 4096 bytes give 4096 and 4097
    // give 0.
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
