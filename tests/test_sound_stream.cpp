// The sound's writer and the writes that never wait: the made sound over a
// connection that takes a few bytes at a time, takes nothing for a while,
// then fails; and the encoder's sound connection on a real loopback socket
// whose reader is slow, stops reading, or goes away.
#include "loopback.h"
#include "wait_until.h"

#include "sound/made_sound.h"
#include "stream/pcm_writer.h"
#include "stream/socket_write.h"
#include "stream/sound_stream.h"

#include <gtest/gtest.h>

#include <wx/init.h>
#include <wx/socket.h>

#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
// A connection that answers each write from a script, over and over: n > 0
// takes at most n bytes, 0 takes nothing (it would block); once it has
// taken `failAfter` bytes (when not negative) every write fails.
struct ScriptedConnection
{
    ScriptedConnection(std::vector<long> steps, long failAt)
        : script(std::move(steps)), failAfter(failAt)
    {
    }

    std::vector<long> script;
    long failAfter = -1;
    size_t call = 0;
    int failures = 0;
    std::vector<unsigned char> received;

    long Write(const unsigned char* data, size_t size)
    {
        if (failAfter >= 0 && static_cast<long>(received.size()) >= failAfter)
        {
            ++failures;
            return -1;
        }
        const long step = script[call++ % script.size()];
        if (step == 0)
            return 0;
        size_t n = std::min(size, static_cast<size_t>(step));
        if (failAfter >= 0)
            n = std::min(n, static_cast<size_t>(failAfter) - received.size());
        received.insert(received.end(), data, data + n);
        return static_cast<long>(n);
    }
    ByteWriter Writer()
    {
        return [this](const unsigned char* data, size_t size) { return Write(data, size); };
    }
};

// Samples that tell their place: the n-th made is n (modulo 2^16), so that
// a byte lost, repeated or out of order shows.
void Make(MadeSound& sound, size_t& next, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        sound.Samples().push_back(static_cast<int16_t>(next++ & 0xffff));
}

// The bytes of the first `count` samples made.
std::vector<unsigned char> BytesOf(size_t count)
{
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = static_cast<int16_t>(i & 0xffff);
    std::vector<unsigned char> bytes(count * sizeof(int16_t));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Bytes made and not yet on the connection: the samples still made, less
// the part of the first one already written.
size_t Unsent(const MadeSound& sound, const PcmWriter& writer)
{
    return sound.Samples().size() * sizeof(int16_t) - writer.WrittenOfFirstSample();
}
}  // namespace

TEST(WriteWhatFits, WritesUntilTheConnectionTakesNothingOrFails)
{
    const struct
    {
        const char* what;
        std::vector<long> script;
        long failAfter;
        size_t size;
        size_t taken;
        bool failed;
        size_t calls;
    } cases[] = {
        {"all at once", {1000}, -1, 100, 100, false, 1},
        {"in pieces", {3, 5, 1}, -1, 9, 9, false, 3},
        {"until it would block", {3, 5, 0}, -1, 100, 8, false, 3},
        {"nothing at all", {0}, -1, 100, 0, false, 1},
        {"a failure after some", {4}, 6, 100, 6, true, 3},
    };
    for (const auto& c : cases)
    {
        ScriptedConnection connection(c.script, c.failAfter);
        const std::vector<unsigned char> data = BytesOf(c.size / 2 + 1);
        const WriteOutcome outcome = WriteWhatFits(connection.Writer(), data.data(), c.size);
        EXPECT_EQ(outcome.taken, c.taken) << c.what;
        EXPECT_EQ(outcome.failed, c.failed) << c.what;
        EXPECT_EQ(connection.call + static_cast<size_t>(connection.failures), c.calls) << c.what;
        EXPECT_TRUE(std::equal(connection.received.begin(), connection.received.end(),
                               data.begin()))
            << c.what;
    }
}

// The sound is made a little at a time, as the recording makes it, and
// written as far as the connection takes it after each making.
TEST(PcmWriter, BytesArriveWholeAndInOrderAndNoHalfSampleIsLost)
{
    const struct
    {
        const char* what;
        std::vector<long> script;
        long failAfter;
    } cases[] = {
        {"odd pieces and waits", {3, 0, 5, 1, 0, 0, 7}, -1},
        {"one byte at a time", {1}, -1},
        {"large takes, then nothing", {5001, 0, 0, 0}, -1},
        {"fails within a sample", {3, 0, 5}, 301},
        {"fails at once", {3}, 0},
    };
    for (const auto& c : cases)
    {
        ScriptedConnection connection(c.script, c.failAfter);
        MadeSound sound;
        PcmWriter writer;
        size_t next = 0;
        size_t made = 0;
        PcmWriter::Result result = PcmWriter::Result::Pending;
        for (int round = 0; round < 40 && result != PcmWriter::Result::Failed; ++round)
        {
            const size_t count = 17 + static_cast<size_t>(round % 5) * 30;
            Make(sound, next, count);
            made += count * sizeof(int16_t);
            result = writer.Pump(sound, connection.Writer());
            ASSERT_LT(writer.WrittenOfFirstSample(), sizeof(int16_t)) << c.what;
            // Every byte made is either on the connection or still waiting.
            ASSERT_EQ(connection.received.size() + Unsent(sound, writer), made)
                << c.what << ", round " << round;
        }
        if (c.failAfter >= 0)
        {
            EXPECT_EQ(result, PcmWriter::Result::Failed) << c.what;
            EXPECT_EQ(connection.failures, 1) << c.what;
            EXPECT_EQ(connection.received.size(), static_cast<size_t>(c.failAfter)) << c.what;
        }
        else
        {
            for (int pump = 0; pump < 100000 && result == PcmWriter::Result::Pending; ++pump)
                result = writer.Pump(sound, connection.Writer());
            EXPECT_EQ(result, PcmWriter::Result::Done) << c.what;
            EXPECT_TRUE(sound.Samples().empty()) << c.what;
            EXPECT_EQ(connection.received.size(), made) << c.what;
        }
        const std::vector<unsigned char> expected = BytesOf(next);
        ASSERT_LE(connection.received.size(), expected.size()) << c.what;
        EXPECT_TRUE(std::equal(connection.received.begin(), connection.received.end(),
                               expected.begin()))
            << c.what;
    }
}

TEST(MadeSound, IsOverOnceAllIsMadeAndTakenOrTheStopGivesUp)
{
    const struct
    {
        bool allMade;
        bool givenUp;
        size_t left;
        bool over;
    } cases[] = {
        {false, false, 0, false}, {true, false, 0, true}, {true, false, 3, false},
        {false, true, 3, true},   {true, true, 3, true},
    };
    for (const auto& c : cases)
    {
        MadeSound sound;
        sound.Samples().assign(c.left + 2, 1);
        sound.Taken(2);
        if (c.allMade)
            sound.SetAllMade();
        if (c.givenUp)
            sound.GiveUp();
        EXPECT_EQ(sound.Samples().size(), c.left);
        EXPECT_EQ(sound.Over(), c.over) << c.allMade << c.givenUp << c.left;
    }
}

namespace
{
// The toolkit's sockets on a real loopback connection: the writer's end a
// wxSocketClient set as the encoder's connections are, the reader's end a
// plain socket the test reads as a slow encoder would, with small buffers so
// that a few kilobytes fill them.
class LoopbackConnection : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_listener.Ok());
        wxIPV4address address;
        address.Hostname("127.0.0.1");
        address.Service(static_cast<unsigned short>(m_listener.Port()));
        m_client = new wxSocketClient(wxSOCKET_BLOCK);
        ASSERT_TRUE(m_client->Connect(address, true));
        m_reader = accept(m_listener.Fd(), nullptr, nullptr);
        ASSERT_GE(m_reader, 0);
        const int small = 4096;
        m_client->SetOption(SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        setsockopt(m_reader, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        fcntl(m_reader, F_SETFL, fcntl(m_reader, F_GETFL) | O_NONBLOCK);
        m_client->SetFlags(wxSOCKET_NOWAIT_WRITE);
        m_client->Notify(false);
    }
    void TearDown() override
    {
        if (m_client)
            m_client->Destroy();
        if (m_reader >= 0)
            close(m_reader);
    }

    // Reads what has arrived, at most `limit` bytes in pieces of `piece`;
    // false once the writer's end is closed.
    bool Read(size_t limit = 1 << 30, size_t piece = 7)
    {
        unsigned char buffer[4096];
        size_t read = 0;
        while (read < limit)
        {
            const ssize_t n = recv(m_reader, buffer, std::min({piece, limit - read, sizeof buffer}), 0);
            if (n == 0)
                return false;
            if (n < 0)
                return true;
            m_received.insert(m_received.end(), buffer, buffer + n);
            read += static_cast<size_t>(n);
        }
        return true;
    }

    // The reader goes away with bytes unread: the writer's next writes fail.
    void ResetReader()
    {
        const linger abort{1, 0};
        setsockopt(m_reader, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close(m_reader);
        m_reader = -1;
    }

    wxInitializer m_toolkit;
    LoopbackListener m_listener;
    wxSocketClient* m_client = nullptr;
    int m_reader = -1;
    std::vector<unsigned char> m_received;
};
}  // namespace

TEST_F(LoopbackConnection, AWriteTakesWhatFitsWouldBlockWhenFullAndFailsOnceTheReaderIsGone)
{
    const std::vector<unsigned char> data = BytesOf(1 << 20);
    // Nobody reads: the buffers fill, and the write says so at once.
    size_t written = 0;
    long taken = 0;
    while ((taken = WriteWithoutWaiting(*m_client, data.data() + written, 4096)) > 0)
        written += static_cast<size_t>(taken);
    EXPECT_EQ(taken, 0);
    EXPECT_GT(written, 0u);
    // Read, and it takes more.
    ASSERT_TRUE(WaitUntil([&] {
        Read();
        return m_received.size() == written;
    }));
    EXPECT_GT(WriteWithoutWaiting(*m_client, data.data() + written, 4096), 0);
    EXPECT_TRUE(std::equal(m_received.begin(), m_received.end(), data.begin()));

    ResetReader();
    EXPECT_TRUE(WaitUntil([&] { return WriteWithoutWaiting(*m_client, data.data(), 4096) < 0; }));
}

TEST_F(LoopbackConnection, TheSoundArrivesWholeAndInOrderThenTheConnectionCloses)
{
    MadeSound sound;
    size_t next = 0;
    // Made before the connection came: sent first.
    Make(sound, next, 3000);
    auto* client = m_client;
    m_client = nullptr;
    SoundStream stream(sound, client);
    EXPECT_TRUE(sound.HasTaker());
    // The recording makes some every round and tells the writer; the reader
    // takes a few bytes at a time, sometimes nothing.
    for (int round = 0; round < 200; ++round)
    {
        Make(sound, next, 50 + static_cast<size_t>(round % 7) * 40);
        sound.TellTaker();
        ASSERT_TRUE(stream.IsOpen());
        if (round % 3 != 0)
            Read(200, 7);
    }
    // A full connection leaves the sound waiting, nothing lost.
    EXPECT_FALSE(sound.Samples().empty());
    sound.SetAllMade();
    bool open = true;
    ASSERT_TRUE(WaitUntil([&] {
        sound.TellTaker();
        open = Read();
        return !open;
    }));
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_TRUE(sound.Samples().empty());
    EXPECT_FALSE(sound.Failed());
    EXPECT_EQ(m_received, BytesOf(next));
}

TEST_F(LoopbackConnection, TheStopsBoundClosesTheConnectionWithSoundLeft)
{
    MadeSound sound;
    size_t next = 0;
    auto* client = m_client;
    m_client = nullptr;
    SoundStream stream(sound, client);
    for (int round = 0; round < 100; ++round)
    {
        Make(sound, next, 2000);
        sound.TellTaker();
    }
    ASSERT_FALSE(sound.Samples().empty());
    sound.GiveUp();
    sound.TellTaker();
    EXPECT_FALSE(stream.IsOpen());
    EXPECT_FALSE(sound.Failed());
    // What was written arrives, in order, then the end.
    ASSERT_TRUE(WaitUntil([&] { return !Read(); }));
    EXPECT_LT(m_received.size(), next * sizeof(int16_t));
    const auto expected = BytesOf(next);
    EXPECT_TRUE(std::equal(m_received.begin(), m_received.end(), expected.begin()));
}

TEST_F(LoopbackConnection, AFailedConnectionIsClosedAndTheSoundToldOnce)
{
    MadeSound sound;
    size_t next = 0;
    auto* client = m_client;
    m_client = nullptr;
    SoundStream stream(sound, client);
    Make(sound, next, 20000);
    sound.TellTaker();
    ResetReader();
    // The reader's going is seen at the next writes.
    ASSERT_TRUE(WaitUntil([&] {
        Make(sound, next, 100);
        sound.TellTaker();
        return !stream.IsOpen();
    }));
    EXPECT_TRUE(sound.Failed());
    // Told once: later makings write nothing and change nothing.
    const size_t left = sound.Samples().size();
    Make(sound, next, 100);
    sound.TellTaker();
    EXPECT_EQ(sound.Samples().size(), left + 100);
    EXPECT_FALSE(stream.IsOpen());
}
