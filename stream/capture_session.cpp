#include "capture_session.h"

#include "capture/frame_bytes.h"
#include "capture/frame_source.h"
#include "lang/translate.h"
#include "socket_write.h"

#include <wx/log.h>
#include <wx/socket.h>

#include <sys/socket.h>

namespace
{
constexpr int kSessionSocketId = 101;
}

CaptureSession::CaptureSession(FrameSource& grabber, Callbacks callbacks)
    : m_grabber(grabber), m_callbacks(std::move(callbacks)), m_timer(this)
{
    Bind(wxEVT_TIMER, &CaptureSession::OnTimer, this);
    Bind(wxEVT_SOCKET, &CaptureSession::OnSocketEvent, this, kSessionSocketId);
}

CaptureSession::~CaptureSession()
{
    m_callbacks = Callbacks();
    if (m_sock)
        Close();
}

bool CaptureSession::Begin(wxSocketBase* sock, const CaptureRequest& capture,
                           std::optional<Clock::time_point> frameZero)
{
    // The first grab at a size sets up the grabber's buffers, which costs far
    // more than a grab; done now, it does not hold up the first tick. A
    // region too large for the memory at hand ends here.
    m_grabber.SetShowPointer(capture.showPointer);
    if (!m_grabber.Grab(capture.origin, capture.size))
        return false;

    m_sock = sock;
    m_capture = capture;
    m_stream.Reset();
    m_pacer = PacerAt(capture.framesPerSecond);
    if (frameZero)
        m_pacer.Start(*frameZero);
    m_stats = CaptureStats(FramePeriod(capture.framesPerSecond));
    // The grab timer ticks once a frame period, rounded up to its whole
    // milliseconds; each tick then aims the next at the next frame's due
    // time.
    m_timerMs = static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(FramePeriod(capture.framesPerSecond))
            .count());
    m_started = Clock::now();
    m_framesWritten = 0;
    m_finishing = false;
    m_owedQueued = false;
    m_owed = 0;

    m_sock->SetEventHandler(*this, kSessionSocketId);
    // Writes never wait: what the connection does not take at once is
    // written when it reports that it can take more.
    m_sock->SetFlags(wxSOCKET_NOWAIT_WRITE);
    m_sock->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG | wxSOCKET_OUTPUT_FLAG);
    m_sock->Notify(true);

    // A send buffer that holds a whole frame lets the kernel take each frame
    // in one write, where the system allows a buffer that large.
    const int sendBuffer = SendBufferFor(FrameBytes(capture.size), SystemSendBufferLimit());
    if (sendBuffer > 0)
        m_sock->SetOption(SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);

    m_timer.Start(m_timerMs, wxTIMER_CONTINUOUS);
    return true;
}

void CaptureSession::Finish()
{
    if (!m_sock || m_finishing)
        return;
    m_finishing = true;
    const auto now = Clock::now();
    m_finishBy = now + kFinishBound;
    // The frames owed are counted at the moment of the stop: the time the
    // stop takes is not part of the recording.
    m_owed = m_sock->IsConnected() ? m_pacer.FramesOwed(now) : 0;
    TellGivenUp();
    m_timer.Start(m_timerMs, wxTIMER_CONTINUOUS);
    ContinueFinishing();
}

void CaptureSession::Pause(Clock::time_point now)
{
    if (!m_sock || m_finishing || m_pacer.IsPaused())
        return;
    // The frames due before the pause show the screen before it: sent now,
    // as copies of the frame still being written if there is one, so that
    // nothing grabbed during the pause or after it stands in for them.
    const int owed = m_sock->IsConnected() ? m_pacer.FramesOwed(now) : 0;
    TellGivenUp();
    m_pacer.Pause(now);
    if (owed <= 0)
        return;
    if (m_stream.IsPending())
    {
        m_stream.AddCopies(owed);
        m_pacer.Sent(owed);
    }
    else
    {
        SendGrab(owed);
    }
}

void CaptureSession::Resume(Clock::time_point now)
{
    if (!m_sock || !m_pacer.IsPaused())
        return;
    m_pacer.Resume(now);
    // The next frame is due within a period of the resume.
    m_pacer.FramesOwed(now);
    TellGivenUp();
    KeepTimerInStep(now);
}

void CaptureSession::End()
{
    if (m_sock)
        Close();
}

long CaptureSession::ElapsedSeconds() const
{
    if (!m_sock)
        return -1;
    const auto now = Clock::now();
    const auto recorded = now - m_started - m_pacer.PausedFor(now);
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(recorded).count());
}

std::optional<CaptureSession::Clock::time_point> CaptureSession::TimeLineSettled(
    Clock::time_point now) const
{
    if (!m_pacer.IsStarted())
        return std::nullopt;
    // Frames still being written may never reach the encoder (a stop's
    // bound runs out, the connection goes): only those written count.
    if (!m_sock || m_stream.IsPending())
        return TimeLineWritten();
    // Frames given up always start at the next frame's time, so nothing
    // before it can still be left out.
    const auto next = m_pacer.NextFrameTime();
    return m_pacer.IsPaused() ? std::max(next, now) : next;
}

void CaptureSession::TellGivenUp()
{
    for (const FramePacer::Stretch& stretch : m_pacer.TakeGivenUp())
    {
        if (m_callbacks.givenUp)
            m_callbacks.givenUp(stretch.from, stretch.to);
    }
}

CaptureStats CaptureSession::Stats() const
{
    CaptureStats stats = m_stats;
    stats.started = m_pacer.StartTime();
    stats.framesDue = m_pacer.FramesExpected();
    stats.framesSent = m_pacer.FramesSent();
    stats.framesGivenUp = m_pacer.FramesGivenUp();
    return stats;
}

void CaptureSession::OnTimer(wxTimerEvent& WXUNUSED(event))
{
    if (!m_sock)
        return;
    if (m_finishing)
        ContinueFinishing();
    else
        Tick();
}

void CaptureSession::Tick()
{
    WorkTimer tick(m_stats);

    // The encoder is still reading the last frame: try to push more of it;
    // the missing frames are made up once it is through.
    if (m_stream.IsPending())
    {
        m_stats.Waiting();
        WriteFrames();
        return;
    }

    if (!m_sock->IsConnected())
    {
        Close();
        return;
    }

    // Paused: the connection stays open and idle; no frame falls due.
    if (m_pacer.IsPaused())
        return;

    const auto now = Clock::now();
    const int copies = m_pacer.FramesDue(now);
    TellGivenUp();
    KeepTimerInStep(now);
    if (copies > 0)
        SendGrab(copies);
    else
        m_stats.Early();
}

void CaptureSession::ContinueFinishing()
{
    if (Clock::now() > m_finishBy)
    {
        Close();
        return;
    }
    if (m_stream.IsPending())
    {
        WriteFrames();
        if (!m_sock || m_stream.IsPending())
            return;
    }
    if (!m_owedQueued)
    {
        m_owedQueued = true;
        if (m_owed > 0 && m_sock->IsConnected() && !SendGrab(m_owed))
            return;
        if (!m_sock || m_stream.IsPending())
            return;
    }
    Close();
}

// Grabs the screen once and sends the picture as that many frames.
bool CaptureSession::SendGrab(int copies)
{
    m_stats.Grabbed(copies);
    const unsigned char* frame = m_grabber.Grab(m_capture.origin, m_capture.size);
    if (!frame)
    {
        wxLogError(_("There is not enough memory for the frames of %dx%d: the recording ends."),
                   m_capture.size.x, m_capture.size.y);
        Close();
        return false;
    }
    // The frame is the grabber's own buffer, written in place: it stays
    // unchanged until the stream is through with it, since no grab happens
    // while a frame is pending.
    m_stream.Queue(frame, FrameBytes(m_capture.size), copies);
    m_pacer.Sent(copies);
    WriteFrames();
    return m_sock != nullptr;
}

void CaptureSession::WriteFrames()
{
    wxSocketBase* sock = m_sock;
    const long before = m_stream.FramesWritten();
    const auto result = m_stream.Pump([this, sock](const unsigned char* data, size_t size) {
        ++m_stats.writeCalls;
        return WriteWithoutWaiting(*sock, data, size);
    });
    if (result == FrameStream::Result::Failed)
    {
        Close();
        return;
    }
    m_framesWritten += m_stream.FramesWritten() - before;
}

// The toolkit's timer counts each period from the moment its last tick was
// handled, so its ticks slip later and later behind the clock, and every so
// often a frame would go out as a copy of the one before. Aiming each period
// at the next frame's due time keeps the ticks in step.
void CaptureSession::KeepTimerInStep(Clock::time_point now)
{
    const int interval = m_pacer.MillisecondsToNextFrame(now);
    if (interval != m_timer.GetInterval())
        m_timer.Start(interval, wxTIMER_CONTINUOUS);
}

void CaptureSession::OnSocketEvent(wxSocketEvent& event)
{
    wxSocketBase* sock = event.GetSocket();

    // The connection can take more of the frame being written.
    if (event.GetSocketEvent() == wxSOCKET_OUTPUT)
    {
        if (sock == m_sock && m_stream.IsPending())
        {
            WorkTimer writing(m_stats);
            WriteFrames();
            if (m_sock && m_finishing)
                ContinueFinishing();
        }
        return;
    }

    wxString line = _("OnSocketEvent: ");
    switch (event.GetSocketEvent())
    {
        case wxSOCKET_INPUT:
            line += _("wxSOCKET_INPUT\n");
            break;
        case wxSOCKET_LOST:
            line += _("wxSOCKET_LOST\n");
            break;
        default:
            line += _("Unexpected event !\n");
            break;
    }
    if (m_callbacks.eventLine)
        m_callbacks.eventLine(line);

    if (event.GetSocketEvent() == wxSOCKET_LOST)
    {
        wxLogMessage("Deleting socket.");
        if (sock == m_sock)
            Close();
    }
}

void CaptureSession::Close()
{
    m_timer.Stop();
    // The stream's bytes written so far count, whatever is left pending.
    m_stream.Reset();
    wxSocketBase* sock = m_sock;
    m_sock = nullptr;
    m_finishing = false;
    // Destroyed later by the toolkit, once the events already queued for it
    // are handled; closing it ends the encoder's input.
    sock->Notify(false);
    sock->Destroy();
    // A large region's buffers are not kept for a recording that may never
    // come.
    m_grabber.Release();
    if (m_callbacks.ended)
        m_callbacks.ended();
}
