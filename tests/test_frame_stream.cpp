// Whole frames over a connection that takes only part of them at a time, and
// the send buffer asked for.
#include "stream/frame_stream.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>

namespace
{
// A connection that takes at most `chunk` bytes a call and, every other
// call, nothing at all, as a full socket buffer would.
struct SlowConnection
{
    size_t chunk;
    int calls = 0;
    std::vector<unsigned char> received;
    long failAfter = -1;

    long Write(const unsigned char* data, size_t size)
    {
        ++calls;
        if (failAfter >= 0 && static_cast<long>(received.size()) >= failAfter)
            return -1;
        if (calls % 2 == 0)
            return 0;
        const size_t n = std::min(size, chunk);
        received.insert(received.end(), data, data + n);
        return static_cast<long>(n);
    }
};
}

TEST(FrameStream, FramesArriveWholeAndInOrderThroughPartialWrites)
{
    std::vector<unsigned char> frame(FrameBytes(wxSize(64, 48)));
    std::iota(frame.begin(), frame.end(), 0);

    SlowConnection connection{1000, 0, {}, -1};
    FrameStream stream;
    stream.Queue(frame.data(), frame.size(), 3);
    const auto write = [&](const unsigned char* d, size_t n) { return connection.Write(d, n); };
    int pumps = 0;
    while (stream.Pump(write) == FrameStream::Result::Pending)
    {
        EXPECT_TRUE(stream.IsPending());
        ++pumps;
    }
    EXPECT_GT(pumps, 10);
    EXPECT_FALSE(stream.IsPending());
    EXPECT_EQ(stream.FramesWritten(), 3);
    ASSERT_EQ(connection.received.size(), frame.size() * 3);
    for (int copy = 0; copy < 3; ++copy)
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(),
                               connection.received.begin() + copy * frame.size()));
}

TEST(FrameStream, AFailedWriteResetsTheStream)
{
    std::vector<unsigned char> frame(30000, 7);
    SlowConnection connection{4096, 0, {}, -1};
    connection.failAfter = 10000;
    FrameStream stream;
    stream.Queue(frame.data(), frame.size(), 2);
    const auto write = [&](const unsigned char* d, size_t n) { return connection.Write(d, n); };
    FrameStream::Result result;
    while ((result = stream.Pump(write)) == FrameStream::Result::Pending)
    {
    }
    EXPECT_EQ(result, FrameStream::Result::Failed);
    EXPECT_FALSE(stream.IsPending());
}

TEST(FrameStream, TheSendBufferHoldsAWholeFrameWhereTheSystemAllows)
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
