// The frames' writer thread on real loopback connections: frames arrive
// whole and in order with their copies, through large buffers and small
// ones; a reader that stops reading holds up none of the writer's calls; a
// reader gone mid-frame is told once, and the socket stays its owner's to
// close, whose descriptor's number the writer never uses. And the send
// buffer asked for.
#include "loopback_connection.h"
#include "wait_until.h"

#include "stream/frame_writer.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// The byte at `offset` of frame number `id`: any byte out of place, a frame
// cut short or one out of order shows.
unsigned char PatternByte(int id, size_t offset)
{
    return static_cast<unsigned char>((id * 37 + offset * 7 + offset / 251) % 256);
}

void Paint(unsigned char* slot, size_t bytes, int id)
{
    for (size_t i = 0; i < bytes; ++i)
        slot[i] = PatternByte(id, i);
}

// Reads frames from the client's end on a thread of its own and tells which
// frame each was (-1 for one that is none of them), until the connection
// ends or `limit` bytes were read.
class FrameReader
{
public:
    FrameReader(int fd, size_t frameBytes, int ids, size_t limit = SIZE_MAX)
        : m_fd(fd), m_thread([=] { Read(fd, frameBytes, ids, limit); })
    {
    }
    // A test that failed half-way does not wait for ever.
    ~FrameReader()
    {
        if (m_thread.joinable())
            shutdown(m_fd, SHUT_RDWR);
        Join();
    }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    const std::vector<int>& Frames() const { return m_frames; }
    size_t Bytes() const { return m_bytes.load(); }

private:
    void Read(int fd, size_t frameBytes, int ids, size_t limit)
    {
        std::vector<unsigned char> frame(frameBytes);
        size_t have = 0;
        for (;;)
        {
            const size_t want = std::min(frameBytes - have, limit - m_bytes.load());
            if (want == 0)
                return;
            const ssize_t got = recv(fd, frame.data() + have, want, 0);
            if (got <= 0)
                return;
            have += static_cast<size_t>(got);
            m_bytes += static_cast<size_t>(got);
            if (have < frameBytes)
                continue;
            have = 0;
            int which = -1;
            for (int id = 0; id < ids && which < 0; ++id)
            {
                bool same = true;
                for (size_t i = 0; i < frameBytes && same; ++i)
                    same = frame[i] == PatternByte(id, i);
                if (same)
                    which = id;
            }
            m_frames.push_back(which);
        }
    }

    int m_fd;
    std::vector<int> m_frames;
    std::atomic<size_t> m_bytes{0};
    std::thread m_thread;
};

void SetBuffers(const LoopbackConnection& c, int bytes)
{
    setsockopt(c.server, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    setsockopt(c.client, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

bool IsOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}
}  // namespace

// Frames handed over as the window's thread would: each converted into a
// free slot, with copies, and copies of the latest added later, whether it
// has gone out already or not.
TEST(FrameWriter, FramesArriveWholeAndInOrderWithTheirCopies)
{
    const struct
    {
        const char* name;
        size_t frameBytes;
        int buffer;  // 0: the kernel's own
    } cases[] = {
        {"a small frame, the kernel's buffers", 57600, 0},
        {"a large frame, the kernel's buffers", 3110400, 0},
        {"through small buffers", 600000, 65536},
    };
    // Each step: a new frame with that many copies (id >= 0), or copies of
    // the latest (id -1).
    const struct
    {
        int id;
        int copies;
    } steps[] = {{0, 1}, {1, 3}, {-1, 2}, {2, 1}, {3, 1}, {-1, 1}, {-1, 4}, {4, 2}, {5, 1}, {-1, 1}};

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        LoopbackConnection connection;
        if (c.buffer)
            SetBuffers(connection, c.buffer);
        std::vector<int> expected;
        FrameWriter writer(connection.server, c.frameBytes);
        ASSERT_TRUE(writer.Ok());
        {
            FrameReader reader(connection.client, c.frameBytes, 6);
            int latest = -1;
            for (const auto& step : steps)
            {
                if (step.id >= 0)
                {
                    // The writer may still be sending: a slot frees up soon.
                    ASSERT_TRUE(WaitUntil([&] { return writer.FreeSlot() != nullptr; }));
                    Paint(writer.FreeSlot(), c.frameBytes, step.id);
                    writer.Hand(step.copies);
                    latest = step.id;
                }
                else
                {
                    ASSERT_TRUE(writer.AddCopies(step.copies));
                }
                expected.insert(expected.end(), step.copies, latest);
            }
            EXPECT_EQ(writer.FramesHanded(), static_cast<long>(expected.size()));
            ASSERT_TRUE(WaitUntil([&] { return writer.InFlight() == 0; }, std::chrono::seconds(30)));
            writer.Stop();
            shutdown(connection.server, SHUT_WR);
            reader.Join();
            EXPECT_EQ(reader.Frames(), expected);
        }
        EXPECT_EQ(writer.FramesSent(), static_cast<long>(expected.size()));
        EXPECT_FALSE(writer.Failed());
        if (c.buffer)
        {
            EXPECT_GT(writer.SendCalls(), writer.FramesSent()) << "the frames went in pieces";
        }
    }
}

// The ring: the latest frame keeps its slot once sent, for the copies that
// may follow; a slot still owed to the connection is never handed out; the
// slot handed out stays the same until it is handed over.
TEST(FrameWriter, NeverHandsOutASlotThatMayStillBeSent)
{
    LoopbackConnection connection;
    const size_t bytes = 4096;
    FrameWriter writer(connection.server, bytes);
    ASSERT_TRUE(writer.Ok());
    EXPECT_FALSE(writer.HasLatest());
    EXPECT_FALSE(writer.AddCopies(1)) << "no frame to copy yet";

    unsigned char* first = writer.FreeSlot();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(writer.FreeSlot(), first);
    Paint(first, bytes, 0);
    writer.Hand(1);
    ASSERT_TRUE(WaitUntil([&] { return writer.InFlight() == 0; }));
    // Sent, but the latest: not free.
    for (int round = 0; round < 5; ++round)
    {
        unsigned char* next = writer.FreeSlot();
        ASSERT_NE(next, nullptr);
        EXPECT_NE(next, first);
        Paint(next, bytes, round + 1);
        writer.Hand(1);
        ASSERT_TRUE(WaitUntil([&] { return writer.InFlight() == 0; }));
        first = next;
    }
    std::vector<unsigned char> received(6 * bytes);
    size_t have = 0;
    while (have < received.size())
    {
        const ssize_t got = recv(connection.client, received.data() + have, received.size() - have, 0);
        ASSERT_GT(got, 0);
        have += static_cast<size_t>(got);
    }
    for (int id = 0; id < 6; ++id)
        EXPECT_EQ(received[id * bytes + 1], PatternByte(id, 1)) << id;
}

// An encoder that stops reading: the window's thread goes on handing frames
// and copies over, finds no free slot once the ring is full, and a stop
// ends the thread mid-frame. The socket is never closed by the writer.
TEST(FrameWriter, AReaderThatStopsReadingHoldsUpNoCall)
{
    LoopbackConnection connection;
    SetBuffers(connection, 4096);
    // Far more than the connection's buffers hold.
    const size_t bytes = 4 * 1024 * 1024;
    auto writer = std::make_unique<FrameWriter>(connection.server, bytes);
    ASSERT_TRUE(writer->Ok());

    for (int id = 0; id < 3; ++id)
    {
        unsigned char* slot = writer->FreeSlot();
        ASSERT_NE(slot, nullptr) << id;
        Paint(slot, bytes, id);
        writer->Hand(2);
    }
    // Two frames owed and the latest: nothing free.
    EXPECT_EQ(writer->FreeSlot(), nullptr);
    EXPECT_TRUE(writer->AddCopies(5));
    EXPECT_EQ(writer->FramesHanded(), 11);
    ASSERT_TRUE(WaitUntil([&] { return writer->SendCalls() >= 2; }));
    EXPECT_EQ(writer->FramesSent(), 0);
    EXPECT_EQ(writer->InFlight(), 11);

    writer->Stop();
    EXPECT_FALSE(writer->Failed()) << "a stop is no failure";
    writer.reset();
    EXPECT_TRUE(IsOpen(connection.server));
}

// The reader goes away in the middle of a frame: the writer says so once
// and for good, sends nothing more, ignores what it is handed after, and
// leaves the socket open for its owner to close.
TEST(FrameWriter, AReaderGoneMidFrameIsToldOnce)
{
    LoopbackConnection connection;
    SetBuffers(connection, 65536);
    // Far more than the connection's buffers hold: the writer is mid-frame
    // when the reader goes.
    const size_t bytes = 4 * 1024 * 1024;
    FrameWriter writer(connection.server, bytes);
    ASSERT_TRUE(writer.Ok());
    {
        FrameReader reader(connection.client, bytes, 1, bytes + bytes / 2);
        Paint(writer.FreeSlot(), bytes, 0);
        writer.Hand(8);
        reader.Join();
        EXPECT_EQ(reader.Frames(), std::vector<int>{0});
    }
    close(connection.client);
    connection.client = -1;
    ASSERT_TRUE(WaitUntil([&] { return writer.Failed(); }));
    EXPECT_LT(writer.FramesSent(), 8);
    const long sent = writer.FramesSent();

    EXPECT_FALSE(writer.AddCopies(2));
    if (writer.FreeSlot())
        writer.Hand(1);
    EXPECT_EQ(writer.FramesHanded(), 8);
    EXPECT_TRUE(writer.Failed());
    EXPECT_EQ(writer.FramesSent(), sent);
    writer.Stop();
    EXPECT_TRUE(IsOpen(connection.server));
}

// The toolkit closes a connection's descriptor the moment it sees the peer
// gone, before its owner hears of it, and the next descriptor made takes
// the number: here another connection's. The writer, mid-frame, sends
// nothing into that one and tells the loss of its own.
TEST(FrameWriter, ADescriptorClosedAndReusedUnderTheWriterGetsNothing)
{
    LoopbackConnection encoder;
    SetBuffers(encoder, 4096);
    const size_t bytes = 4 * 1024 * 1024;
    FrameWriter writer(encoder.server, bytes);
    ASSERT_TRUE(writer.Ok());
    Paint(writer.FreeSlot(), bytes, 0);
    writer.Hand(1);
    ASSERT_TRUE(WaitUntil([&] { return writer.SendCalls() >= 2; }));

    LoopbackConnection other;
    ASSERT_EQ(dup2(other.server, encoder.server), encoder.server);
    close(encoder.client);
    encoder.client = -1;
    EXPECT_TRUE(WaitUntil([&] { return writer.Failed(); }));
    writer.Stop();
    unsigned char byte;
    EXPECT_EQ(recv(other.client, &byte, 1, MSG_DONTWAIT), -1) << "frame bytes in another connection";
}

TEST(FrameWriter, TheSendBufferHoldsAWholeFrameWhereTheSystemAllows)
{
    const struct
    {
        size_t frameBytes;
        long systemLimit;
        int expected;
    } cases[] = {
        {1920 * 1080 * 3, 4194304, 0},        // larger than the limit: left to the kernel
        {1280 * 960 * 3, 4194304, 3686400},   // fits
        {640 * 480 * 3, 212992, 0},           // Debian's default limit
        {160 * 120 * 3, 212992, 57600},
        {160 * 120 * 3, 0, 0},                // limit unknown
        {0, 212992, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SendBufferFor(c.frameBytes, c.systemLimit), c.expected)
            << c.frameBytes << " " << c.systemLimit;
}
