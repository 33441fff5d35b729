#include "capture_session.h"

#include "capture/frame_bytes.h"
#include "capture/frame_source.h"
#include "lang/translate.h"

#include <wx/log.h>
#include <wx/socket.h>

#include <algorithm>

#include <sys/socket.h>

namespace
{
constexpr int kSessionSocketId = 101;
constexpr int kFinishingCheckMs = 10;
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
    // The writer's ring holds the frames; the grabber's picture is set up
    // by a first grab, which costs far more than the next ones: done now,
    // it does not hold up the first tick. A region too large for the memory
    // at hand ends here.
    auto writer = std::make_unique<FrameWriter>(static_cast<int>(sock->GetSocket()),
                                                FrameBytes(capture.size));
    m_grabber.SetShowPointer(capture.showPointer);
    m_grabber.SetWindow(capture.window);
    if (!writer->Ok() || !writer->FreeSlot())
        return false;
    const auto first = m_grabber.GrabInto(capture.origin, capture.size, writer->FreeSlot(), false);
    if (first == FrameSource::GrabResult::Failed)
        return false;
    m_sourceEnded = false;

    m_sock = sock;
    m_writer = std::move(writer);
    m_capture = capture;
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
    m_sendCalls = 0;
    m_finishing = false;
    m_owedQueued = false;
    m_owed = 0;

    // The writer's thread sends; the toolkit tells of input and of the
    // connection's loss only.
    m_sock->SetEventHandler(*this, kSessionSocketId);
    m_sock->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
    m_sock->Notify(true);

    // A send buffer that holds a whole frame lets the kernel take each frame
    // in one send, where the system allows a buffer that large.
    const int sendBuffer = SendBufferFor(FrameBytes(capture.size), SystemSendBufferLimit());
    if (sendBuffer > 0)
        m_sock->SetOption(SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);

    m_timer.Start(m_timerMs, wxTIMER_CONTINUOUS);
    if (first == FrameSource::GrabResult::Ended)
        TellSourceEnded();
    return true;
}

void CaptureSession::TellSourceEnded()
{
    if (m_sourceEnded)
        return;
    m_sourceEnded = true;
    if (m_callbacks.sourceEnded)
        m_callbacks.sourceEnded(m_grabber.FailureText());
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
    // The writer's thread tells nobody when it is through: looked at often,
    // so that the connection closes soon after the last frame is sent.
    m_timer.Start(std::min(m_timerMs, kFinishingCheckMs), wxTIMER_CONTINUOUS);
    ContinueFinishing();
}

void CaptureSession::Pause(Clock::time_point now)
{
    if (!m_sock || m_finishing || m_pacer.IsPaused())
        return;
    // The frames due before the pause show the screen before it: sent now,
    // as copies of the frame still being sent if there is one, so that
    // nothing grabbed during the pause or after it stands in for them.
    const int owed = m_sock->IsConnected() ? m_pacer.FramesOwed(now) : 0;
    TellGivenUp();
    m_pacer.Pause(now);
    if (owed <= 0)
        return;
    if (InFlight() && m_writer->AddCopies(owed))
        m_pacer.Sent(owed);
    else
        SendGrab(owed);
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
    // Frames handed over and not sent yet may never reach the encoder (a
    // stop's bound runs out, the connection goes): only those sent count.
    if (!m_sock || InFlight())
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
    stats.writeCalls = m_writer ? m_writer->SendCalls() : m_sendCalls;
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

    // The encoder went, or the connection broke under the writer.
    if (m_writer->Failed() || !m_sock->IsConnected())
    {
        Close();
        return;
    }

    // Paused: the connection stays open and idle; no frame falls due.
    if (m_pacer.IsPaused())
        return;

    // The encoder is behind: the missing frames are made up once it has
    // taken those in flight, with the picture of that moment.
    const long inFlight = m_writer->InFlight();
    if (inFlight >= kMaxInFlight || !m_writer->FreeSlot())
    {
        m_stats.Waiting();
        return;
    }

    const auto now = Clock::now();
    const int copies =
        std::min(m_pacer.FramesDue(now), static_cast<int>(kMaxInFlight - inFlight));
    TellGivenUp();
    KeepTimerInStep(now);
    if (copies > 0)
        SendGrab(copies);
    else
        m_stats.Early();
}

void CaptureSession::ContinueFinishing()
{
    if (Clock::now() > m_finishBy || m_writer->Failed())
    {
        Close();
        return;
    }
    if (!m_owedQueued)
    {
        // The frames owed at the stop go out as one picture of the screen
        // now, once a slot is free for it.
        if (m_owed > 0 && m_sock->IsConnected() && !SendGrab(m_owed))
            return;
        m_owedQueued = true;
    }
    if (!InFlight())
        Close();
}

// Grabs the screen once, or finds it unchanged, and hands the picture to
// the writer as that many frames.
bool CaptureSession::SendGrab(int copies)
{
    // Every slot still owed to the connection: the frames stay owed.
    unsigned char* slot = m_writer->FreeSlot();
    if (!slot)
        return false;
    const auto result = m_grabber.GrabInto(m_capture.origin, m_capture.size, slot,
                                           m_writer->HasLatest());
    if (result == FrameSource::GrabResult::Failed)
    {
        wxLogError(_("There is not enough memory for the frames of %dx%d: the recording ends."),
                   m_capture.size.x, m_capture.size.y);
        Close();
        return false;
    }
    // A source that ended wrote the last picture only where none was held.
    const bool fresh = result == FrameSource::GrabResult::Written ||
                       (result == FrameSource::GrabResult::Ended && !m_writer->HasLatest());
    m_stats.Grabbed(copies, fresh);
    if (fresh)
        m_writer->Hand(copies);
    else
        m_writer->AddCopies(copies);
    m_pacer.Sent(copies);
    if (result == FrameSource::GrabResult::Ended)
        TellSourceEnded();
    return true;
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
    // The writer's thread ends, and its own descriptor of the connection
    // with it, before the toolkit's socket closes its one below: the
    // connection ends with the second.
    m_writer->Stop();
    m_framesWritten = m_writer->FramesSent();
    m_sendCalls = m_writer->SendCalls();
    m_writer.reset();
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
