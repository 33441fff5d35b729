// One stream on its own, fed by a test pattern over a real loopback
// connection, with the base library's event loop and no display: an
// unchanged region sends its last frame again at the same rate, an encoder
// that stops reading holds up nothing and a stop ends at its bound, an
// encoder gone mid-frame ends the stream once, and a stall beyond what may
// be owed is given up, on a moving screen as on a still one.
#include "pattern_source.h"

#include "capture/frame_bytes.h"
#include "stream/capture_session.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/apptrait.h>
#include <wx/evtloop.h>
#include <wx/socket.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

// Runs the event loop until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& cond,
             std::chrono::milliseconds timeout = std::chrono::seconds(20))
{
    const auto end = Clock::now() + timeout;
    while (!cond())
    {
        if (Clock::now() > end)
            return false;
        wxEventLoopBase::GetActive()->DispatchTimeout(5);
        wxAppConsole::GetInstance()->ProcessPendingEvents();
        wxAppConsole::GetInstance()->ProcessIdle();
    }
    return true;
}

void PumpFor(std::chrono::milliseconds duration)
{
    WaitFor([] { return false; }, duration);
}

// The encoder's end: a plain socket connected to a listener of the
// toolkit's, whose accepted connection the session takes. It reads when
// asked, never waiting, and keeps the frames whole.
class Encoder
{
public:
    explicit Encoder(size_t frameBytes) : m_frameBytes(frameBytes)
    {
        wxIPV4address address;
        address.Hostname("127.0.0.1");
        address.Service(0);
        m_server = new wxSocketServer(address, wxSOCKET_REUSEADDR);
        wxIPV4address bound;
        m_server->GetLocal(bound);
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in peer{};
        peer.sin_family = AF_INET;
        peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        peer.sin_port = htons(bound.Service());
        connect(m_fd, reinterpret_cast<sockaddr*>(&peer), sizeof peer);
        WaitFor([&] { return (m_accepted = m_server->Accept(false)) != nullptr; },
                std::chrono::seconds(10));
    }
    ~Encoder()
    {
        Close();
        m_server->Destroy();
    }
    wxSocketBase* Accepted() const { return m_accepted; }

    // Reads what has come, up to `limit` bytes in all; false once the
    // connection has ended.
    bool Read(size_t limit = SIZE_MAX)
    {
        unsigned char buffer[65536];
        while (m_fd >= 0 && m_bytes < limit)
        {
            const ssize_t got =
                recv(m_fd, buffer, std::min(sizeof buffer, limit - m_bytes), MSG_DONTWAIT);
            if (got == 0)
                return false;
            if (got < 0)
                return true;
            for (ssize_t i = 0; i < got; ++i)
            {
                if ((m_bytes + i) % m_frameBytes == 0)
                    m_firstBytes.push_back(buffer[i]);
                if ((m_bytes + i) % m_frameBytes == m_frameBytes - 1)
                    m_lastBytes.push_back(buffer[i]);
            }
            m_bytes += static_cast<size_t>(got);
        }
        return m_fd >= 0;
    }
    void Close()
    {
        if (m_fd >= 0)
            close(m_fd);
        m_fd = -1;
    }
    size_t Bytes() const { return m_bytes; }
    size_t WholeFrames() const { return m_bytes / m_frameBytes; }
    // The first byte of each frame that began: the pattern's brightness,
    // which tells one grab from another.
    const std::vector<unsigned char>& FirstBytes() const { return m_firstBytes; }
    // The last byte of each frame read whole: a colour plane's.
    const std::vector<unsigned char>& LastBytes() const { return m_lastBytes; }

private:
    size_t m_frameBytes;
    wxSocketServer* m_server = nullptr;
    wxSocketBase* m_accepted = nullptr;
    int m_fd = -1;
    size_t m_bytes = 0;
    std::vector<unsigned char> m_firstBytes;
    std::vector<unsigned char> m_lastBytes;
};

struct Told
{
    int ended = 0;
    int sourceEnded = 0;
    wxString sourceEndedWhy;
    long givenUpFrames = 0;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> stretches;
};

CaptureSession::Callbacks CallbacksInto(Told& told, Clock::duration period)
{
    return CaptureSession::Callbacks{
        {},
        [&told] { ++told.ended; },
        [&told, period](Clock::time_point from, Clock::time_point to) {
            told.stretches.emplace_back(from, to);
            told.givenUpFrames += static_cast<long>((to - from) / period);
        },
        [&told](const wxString& why) {
            ++told.sourceEnded;
            told.sourceEndedWhy = why;
        }};
}

CaptureRequest Region(const wxSize& size)
{
    CaptureRequest request;
    request.size = size;
    request.framesPerSecond = 20;
    return request;
}
}  // namespace

// A region that does not change goes on at the frame rate with its last
// picture, without a grab; once it changes, fresh pictures follow.
TEST(CaptureSession, AnUnchangedRegionSendsTheLastFrameAgain)
{
    const CaptureRequest capture = Region(wxSize(160, 120));
    const size_t frameBytes = FrameBytes(capture.size);
    PatternSource source;
    Told told;
    Encoder encoder(frameBytes);
    ASSERT_NE(encoder.Accepted(), nullptr);
    CaptureSession session(source, CallbacksInto(told, FramePeriod(20)));
    ASSERT_TRUE(session.Begin(encoder.Accepted(), capture));

    ASSERT_TRUE(WaitFor([&] { return encoder.Read() && encoder.WholeFrames() >= 5; }));
    source.HoldStill(true);
    const long grabs = source.Grabs();
    const size_t before = encoder.WholeFrames();
    ASSERT_TRUE(WaitFor([&] { return encoder.Read() && encoder.WholeFrames() >= before + 20; }));
    source.HoldStill(false);
    ASSERT_TRUE(WaitFor([&] { return encoder.Read() && source.Grabs() >= grabs + 3; }));
    ASSERT_TRUE(WaitFor([&] {
        encoder.Read();
        return session.FramesWritten() == static_cast<long>(encoder.WholeFrames()) &&
               encoder.FirstBytes().back() == PatternSource::LeftLuma(source.Grabs() - 1);
    }));

    EXPECT_GE(source.UnchangedGrabs(), 15);
    EXPECT_EQ(session.Stats().unchanged, source.UnchangedGrabs());
    // The frames of the still stretch are the last grab's picture, whole;
    // the frames after it fresh ones again.
    const std::vector<unsigned char>& first = encoder.FirstBytes();
    const unsigned char still = PatternSource::LeftLuma(grabs - 1);
    size_t stillFrames = 0;
    for (size_t i = before; i < first.size(); ++i)
        stillFrames += first[i] == still;
    EXPECT_GE(stillFrames, 20u);
    EXPECT_EQ(first.back(), PatternSource::LeftLuma(source.Grabs() - 1));
    for (unsigned char last : encoder.LastBytes())
        ASSERT_EQ(last, 128);
    // Every frame the clock asked for went out or is on its way: the rate
    // stayed what it was.
    const CaptureStats stats = session.Stats();
    EXPECT_GE(stats.framesSent + CaptureSession::kMaxInFlight + 4, stats.framesDue);
    EXPECT_EQ(stats.framesGivenUp, 0);

    session.Finish();
    ASSERT_TRUE(WaitFor([&] {
        encoder.Read();
        return !session.IsActive();
    }));
    EXPECT_EQ(told.ended, 1);
    ASSERT_TRUE(WaitFor([&] { return !encoder.Read(); }));
    EXPECT_EQ(encoder.Bytes() % frameBytes, 0u);
    EXPECT_EQ(static_cast<long>(encoder.WholeFrames()), session.FramesWritten());
}

// The window a stream sends goes away: the session says so once, with the
// source's sentence, and goes on sending the last picture at the rate until
// it is stopped, then closes as a stop does.
TEST(CaptureSession, ASourceThatEndsIsToldOnceAndItsLastPictureGoesOn)
{
    CaptureRequest capture = Region(wxSize(96, 64));
    capture.window = 0x400007;
    const size_t frameBytes = FrameBytes(capture.size);
    PatternSource source;
    Told told;
    Encoder encoder(frameBytes);
    ASSERT_NE(encoder.Accepted(), nullptr);
    CaptureSession session(source, CallbacksInto(told, FramePeriod(20)));
    ASSERT_TRUE(session.Begin(encoder.Accepted(), capture));
    EXPECT_EQ(source.Window(), 0x400007u);

    ASSERT_TRUE(WaitFor([&] { return encoder.Read() && encoder.WholeFrames() >= 3; }));
    source.EndAfter(0);
    const long grabs = source.Grabs();
    ASSERT_TRUE(WaitFor([&] { return told.sourceEnded > 0; }));
    const size_t before = encoder.WholeFrames();
    ASSERT_TRUE(WaitFor([&] { return encoder.Read() && encoder.WholeFrames() >= before + 10; }));
    EXPECT_EQ(told.sourceEnded, 1);
    EXPECT_EQ(told.sourceEndedWhy, "The pattern's window is gone.");
    EXPECT_EQ(source.Grabs(), grabs);
    // The frames after the end are the last picture, whole.
    const unsigned char last = PatternSource::LeftLuma(grabs - 1);
    for (size_t i = before; i < encoder.FirstBytes().size(); ++i)
        ASSERT_EQ(encoder.FirstBytes()[i], last) << "frame " << i;

    session.Finish();
    ASSERT_TRUE(WaitFor([&] {
        encoder.Read();
        return !session.IsActive();
    }));
    EXPECT_EQ(told.ended, 1);
    EXPECT_EQ(told.sourceEnded, 1);
    ASSERT_TRUE(WaitFor([&] { return !encoder.Read(); }));
    EXPECT_EQ(encoder.Bytes() % frameBytes, 0u);
}

// An encoder that takes nothing: the ticks go on (waiting on it), and a
// stop closes the connection at its bound, with the frames owed left out.
TEST(CaptureSession, AnEncoderThatStopsReadingHoldsUpNothingAndAStopEndsAtItsBound)
{
    const CaptureRequest capture = Region(wxSize(1920, 1080));
    PatternSource source;
    Told told;
    Encoder encoder(FrameBytes(capture.size));
    ASSERT_NE(encoder.Accepted(), nullptr);
    CaptureSession session(source, CallbacksInto(told, FramePeriod(20)));
    ASSERT_TRUE(session.Begin(encoder.Accepted(), capture));

    ASSERT_TRUE(WaitFor([&] { return session.Stats().waitingOnEncoder >= 5; }));
    EXPECT_LE(session.Stats().framesSent - session.FramesWritten(), CaptureSession::kMaxInFlight);
    const auto stop = Clock::now();
    session.Finish();
    EXPECT_TRUE(session.IsFinishing());
    ASSERT_TRUE(WaitFor([&] { return !session.IsActive(); }));
    EXPECT_GE(Clock::now() - stop, CaptureSession::kFinishBound - std::chrono::milliseconds(20));
    EXPECT_EQ(told.ended, 1);
    EXPECT_GT(session.FramesLeftOut(), 0);
    EXPECT_EQ(source.Releases(), 1);
}

// The encoder goes in the middle of a frame: the stream ends, once.
TEST(CaptureSession, AnEncoderGoneMidFrameEndsTheStreamOnce)
{
    const CaptureRequest capture = Region(wxSize(1920, 1080));
    const size_t frameBytes = FrameBytes(capture.size);
    PatternSource source;
    Told told;
    auto encoder = std::make_unique<Encoder>(frameBytes);
    ASSERT_NE(encoder->Accepted(), nullptr);
    CaptureSession session(source, CallbacksInto(told, FramePeriod(20)));
    ASSERT_TRUE(session.Begin(encoder->Accepted(), capture));

    ASSERT_TRUE(WaitFor([&] {
        encoder->Read(frameBytes + frameBytes / 2);
        return encoder->Bytes() == frameBytes + frameBytes / 2;
    }));
    encoder->Close();
    ASSERT_TRUE(WaitFor([&] { return !session.IsActive(); }));
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(told.ended, 1);
    EXPECT_GE(session.FramesWritten(), 1);
    session.Finish();
    session.End();
    EXPECT_EQ(told.ended, 1);
}

// The encoder takes nothing for longer than the stream may owe: the frames
// beyond the last two seconds are given up and told as the stretch they
// stood for, whether the screen moves or stands still (its copies count
// against the frames in flight like any other frame).
TEST(CaptureSession, AStallLongerThanMayBeOwedIsGivenUp)
{
    for (const bool still : {false, true})
    {
        SCOPED_TRACE(still ? "a still screen" : "a moving screen");
        const CaptureRequest capture = Region(wxSize(1920, 1080));
        const size_t frameBytes = FrameBytes(capture.size);
        PatternSource source;
        source.HoldStill(still);
        Told told;
        Encoder encoder(frameBytes);
        ASSERT_NE(encoder.Accepted(), nullptr);
        CaptureSession session(source, CallbacksInto(told, FramePeriod(20)));
        ASSERT_TRUE(session.Begin(encoder.Accepted(), capture));
        ASSERT_TRUE(WaitFor([&] { return encoder.Read() && encoder.WholeFrames() >= 10; }));

        // The stall: once the ticks wait on the encoder, four seconds more.
        const long waited = session.Stats().waitingOnEncoder;
        ASSERT_TRUE(WaitFor([&] { return session.Stats().waitingOnEncoder > waited; }));
        const auto stalled = Clock::now();
        ASSERT_TRUE(WaitFor([&] {
            EXPECT_LE(session.Stats().framesSent - session.FramesWritten(),
                      CaptureSession::kMaxInFlight);
            return Clock::now() - stalled > std::chrono::seconds(4);
        }, std::chrono::seconds(30)));
        // Reading again: the stream catches up, and gives up what lies
        // beyond the two seconds it may owe.
        ASSERT_TRUE(WaitFor([&] {
            encoder.Read();
            const CaptureStats stats = session.Stats();
            return stats.framesGivenUp > 0 &&
                   stats.framesSent + stats.framesGivenUp >= stats.framesDue;
        }, std::chrono::seconds(30)));

        EXPECT_GE(session.FramesGivenUp(), 20);
        EXPECT_EQ(told.givenUpFrames, session.FramesGivenUp());
        ASSERT_FALSE(told.stretches.empty());
        if (still)
        {
            // The one made as the stream began, and the one sent again and
            // again.
            EXPECT_EQ(source.Grabs(), 2);
        }
        session.Finish();
        ASSERT_TRUE(WaitFor([&] {
            encoder.Read();
            return !session.IsActive();
        }));
        ASSERT_TRUE(WaitFor([&] { return !encoder.Read(); }));
        EXPECT_EQ(encoder.Bytes() % frameBytes, 0u);
        EXPECT_EQ(static_cast<long>(encoder.WholeFrames()), session.FramesWritten());
        EXPECT_EQ(told.ended, 1);
    }
}

// The base library's application and event loop: no display is opened.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    wxAppConsole::SetInstance(new wxAppConsole);
    int wxArgc = 1;
    char* wxArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(wxArgc, wxArgv))
        return 1;
    wxAppConsole::GetInstance()->CallOnInit();
    wxSocketBase::Initialize();
    int result = 1;
    {
        std::unique_ptr<wxEventLoopBase> loop(
            wxAppConsole::GetInstance()->GetTraits()->CreateEventLoop());
        wxEventLoopActivator activate(loop.get());
        result = RUN_ALL_TESTS();
    }
    wxEntryCleanup();
    return result;
}
