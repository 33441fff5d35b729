#include "recording.h"

#include "encoder/finish_bound.h"
#include "encoder/process_tree.h"
#include "lang/translate.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/utils.h>

#include <algorithm>

RecordingInProgress::RecordingInProgress(const wxString& output, const CaptureRequest& capture,
                                         std::unique_ptr<SoundRecording> sound,
                                         EndedCallback ended)
    : m_output(output), m_capture(capture), m_sound(std::move(sound)), m_ended(std::move(ended))
{
}

RecordingInProgress::~RecordingInProgress()
{
    // A stream still open (its encoder ended before its connection was seen
    // to close) is closed without telling anyone: nothing of this recording
    // may be reached from it once this returns.
    m_stream = nullptr;
    m_session.reset();
    if (m_encoder)
        m_encoder->Forget();
}

int RecordingInProgress::Launch(const std::vector<wxString>& args, const wxString& workingFolder)
{
    m_encoder = new EncoderProcess(this);
    if (const int error = m_encoder->Launch(args, workingFolder))
    {
        delete m_encoder;
        m_encoder = nullptr;
        return error;
    }
    if (m_sound)
        m_frameZero = m_sound->FrameZero();
    return 0;
}

void RecordingInProgress::EndNow()
{
    if (!m_encoder)
        return;
    const long pid = m_encoder->Pid();
    m_encoder->Kill();
    m_encoder->Forget();
    m_encoder = nullptr;
    // Nothing it writes may come after its files are removed: its own
    // process is waited for, a moment at most.
    const auto until = Clock::now() + std::chrono::seconds(1);
    while (Clock::now() < until && ProcessRunning(pid))
        wxMilliSleep(5);
}

std::optional<WaitingConnection> RecordingInProgress::Waiting() const
{
    if (!m_encoder)
        return std::nullopt;
    if (!m_connected)
        return WaitingConnection{m_encoder->Pid(), WaitingConnection::Wants::Video, m_cancelled};
    if (m_stream && m_sound && m_sound->AwaitsConnection())
        return WaitingConnection{m_encoder->Pid(), WaitingConnection::Wants::Sound, false};
    return std::nullopt;
}

bool RecordingInProgress::BeginStreaming(FrameSource& frames, wxSocketBase* sock,
                                         StreamEvents events)
{
    m_connected = true;
    m_streamEvents = std::move(events);
    m_session = std::make_unique<CaptureSession>(
        frames, CaptureSession::Callbacks{[this](const wxString& line) {
                                              if (m_streamEvents.eventLine)
                                                  m_streamEvents.eventLine(line);
                                          },
                                          [this] { StreamEnded(); },
                                          [this](auto from, auto to) { LeaveOut(from, to); },
                                          [this](const wxString& why) {
                                              if (m_streamEvents.sourceEnded)
                                                  m_streamEvents.sourceEnded(why);
                                          }});
    if (!m_session->Begin(sock, m_capture, m_frameZero))
        return false;
    CaptureSession& stream = *m_session;
    m_stream = &stream;
    // The sound is made only as far as the frames have settled their time
    // line, so that it can leave out what they give up.
    if (m_sound)
        m_sound->FollowFrames([&stream, zero = m_sound->FrameZero()] {
            return stream.TimeLineSettled(Clock::now()).value_or(zero);
        });
    return true;
}

void RecordingInProgress::TakeSoundConnection(wxSocketBase* sock)
{
    m_soundStream = std::make_unique<SoundStream>(m_sound->Made(), sock);
}

void RecordingInProgress::Pause(Clock::time_point now)
{
    if (!m_stream)
        return;
    m_stream->Pause(now);
    if (m_sound)
        m_sound->Pause(now);
}

void RecordingInProgress::Resume(Clock::time_point now)
{
    if (!m_stream)
        return;
    m_stream->Resume(now);
    if (m_sound)
        m_sound->Resume(now);
}

void RecordingInProgress::LeaveOut(Clock::time_point from, Clock::time_point to)
{
    if (m_sound && m_stream)
        m_sound->LeaveOut(from, to);
}

// From Stop on, the encoder fed by the stream has a bounded time to complete
// its file, scaled to what it was sent.
void RecordingInProgress::Finish()
{
    if (!m_stream)
        return;
    if (!m_finishBy)
    {
        const int rate = std::max(1, m_capture.framesPerSecond);
        const std::chrono::milliseconds recorded(m_stream->FramesWritten() * 1000 / rate);
        m_finishBound = ::FinishBound(recorded);
        m_finishBy = Clock::now() + m_finishBound;
    }
    if (m_stream->IsActive())
        FinishSound(std::nullopt);
}

void RecordingInProgress::StreamEnded()
{
    if (m_stream)
    {
        FinishSound(m_stream->TimeLineWritten());
        TakeFrameCounts();
    }
    if (m_streamEvents.ended)
        m_streamEvents.ended();
}

// What the encoder was sent is what it got, whether the stream or the
// encoder ended first.
void RecordingInProgress::TakeFrameCounts()
{
    m_framesStreamed = m_stream->FramesWritten();
    m_framesGivenUp = m_stream->FramesLeftOut();
    m_stream = nullptr;
}

// The sound ends where the frames do: after the frame due last, or once the
// stream has ended, after the last frame written. A stop while paused ends
// the pause first: the sound of the pause up to now is left out, as the
// frames' is.
void RecordingInProgress::FinishSound(std::optional<Clock::time_point> framesEnd)
{
    if (!m_sound || !m_stream)
        return;
    if (framesEnd)
    {
        m_sound->Finish(*framesEnd);
        // Nothing more is settled: the stream is over.
        m_sound->FollowFrames([end = *framesEnd] { return end; });
        return;
    }
    const auto period = FramePeriod(m_capture.framesPerSecond);
    const auto zero = m_sound->FrameZero();
    const auto now = Clock::now();
    m_sound->Resume(now);
    const auto paused = m_stream->PausedFor(now);
    const auto frames = (now - paused - zero) / period + 1;
    m_sound->Finish(zero + paused + frames * period);
}

wxString RecordingInProgress::SoundLevelText() const
{
    return m_sound && m_stream ? m_sound->LevelText() : wxString();
}

long RecordingInProgress::Cancel()
{
    m_soundStream.reset();
    m_sound.reset();
    m_cancelled = true;
    m_encoder->Terminate();
    // The encoder leads a process group of its own.
    return m_encoder->Pid();
}

bool RecordingInProgress::ConnectOverdue(Clock::time_point now, std::chrono::seconds bound) const
{
    return m_encoder && !m_connected && !m_cancelled && now - m_encoder->LaunchTime() >= bound;
}

void RecordingInProgress::GiveUpConnecting(std::chrono::seconds bound)
{
    const wxString line = wxString::Format(
        _("The encoder did not connect to Tarvion within %d seconds: it was stopped, "
          "with every process it had started. Nothing was recorded."),
        static_cast<int>(bound.count()));
    wxLogError("%s", line);
    m_cancelled = true;
    m_timedOut = true;
    m_reportedLine = line;
    m_encoder->Terminate();
}

void RecordingInProgress::KillIfStillThere(Clock::time_point now, std::chrono::seconds grace)
{
    if (m_encoder && m_encoder->TerminateTime() && !m_encoder->Killed() &&
        now - *m_encoder->TerminateTime() >= grace)
        m_encoder->Kill();
}

bool RecordingInProgress::FinishOverdue(Clock::time_point now) const
{
    return m_encoder && m_finishBy && !m_hung && now >= *m_finishBy;
}

// An encoder that has not completed its file within its bound after Stop (a
// stopped process, a disk that does not answer) would keep the recording,
// and a scripted run, waiting for ever.
void RecordingInProgress::EndHung()
{
    const wxString line = wxString::Format(
        _("The encoder did not complete %s within %d seconds of Stop: it was ended, with "
          "every process it had started, and the video may lack its end."),
        m_output, FinishBoundSeconds(m_finishBound));
    wxLogError("%s", line);
    m_hung = true;
    m_reportedLine = line;
    // SIGKILL reaches a stopped process too.
    m_encoder->Kill();
}

void RecordingInProgress::ReadEncoderOutput()
{
    if (m_encoder)
        m_encoder->ReadOutput();
}

void RecordingInProgress::OnEncoderEnded(EncoderProcess& encoder, int exitCode)
{
    // An encoder may end before its connection is seen to close: what it
    // was sent so far is what it got.
    if (m_stream)
        TakeFrameCounts();
    Ending ending = Conclude(encoder, exitCode);
    Tell(ending);
    if (m_gif && !ending.videoWritten)
        KeepWhatWasRecorded(ending);
    // The process deletes itself once this returns.
    m_encoder = nullptr;
    // May destroy this recording: nothing of it is touched after.
    m_ended(*this, ending);
}

RecordingInProgress::Ending RecordingInProgress::Conclude(const EncoderProcess& encoder,
                                                          int exitCode) const
{
    Ending ending;
    EncoderEnd& end = ending.encoder;
    const wxFileName file(m_output);
    end.exitCode = exitCode;
    end.lastError = encoder.LastError();
    end.output = m_output;
    end.outputExists = file.FileExists();
    end.outputBytes = end.outputExists ? file.GetSize().GetValue() : 0;
    end.framesStreamed = m_framesStreamed;
    end.framesGivenUp = m_framesGivenUp;
    end.framesPerSecond = m_capture.framesPerSecond;
    ending.videoWritten = !m_replayBuffer && !m_hung && WroteVideo(end);
    ending.line = m_reportedLine ? *m_reportedLine : DescribeEncoderEnd(end);
    ending.lineOwed = !m_cancelled && !m_reportedLine;
    if (m_replayBuffer)
        return ConcludeReplayBuffer(ending);
    // The intermediate is no video of the user's: the GIF's making tells.
    if (m_gif && ending.videoWritten)
        ending.line.clear();
    // Told also when Stop came first: a scripted run that waits for its
    // recording's end would otherwise wait for ever.
    RecordingEnd told;
    told.videoWritten = ending.videoWritten;
    told.output = end.output;
    told.length = end.framesStreamed * std::chrono::milliseconds(1000) / end.framesPerSecond;
    told.stoppedBeforeStart = m_cancelled && !m_timedOut;
    if (!ending.videoWritten && !told.stoppedBeforeStart)
        told.failure = ending.line;
    ending.told = told;
    return ending;
}

// The buffer ended well when it was stopped and its encoder then completed
// its last piece; any other end lost it.
RecordingInProgress::Ending RecordingInProgress::ConcludeReplayBuffer(Ending ending) const
{
    const bool stopped = m_finishBy && ending.encoder.exitCode == 0 && !m_hung;
    RecordingEnd& told = ending.told;
    told = RecordingEnd();
    told.kind = RecordingEnd::Kind::ReplayBuffer;
    told.output = m_output;
    told.stoppedBeforeStart = m_cancelled && !m_timedOut;
    ending.failed = !stopped && !told.stoppedBeforeStart;
    if (stopped)
        ending.line = _("Replay buffer stopped.");
    else if (!m_reportedLine)
        ending.line = wxString::Format(_("The replay buffer has stopped. %s"),
                                       DescribeEncoderEnd(ending.encoder));
    if (ending.failed)
        told.failure = ending.line;
    return ending;
}

void RecordingInProgress::Tell(const Ending& ending) const
{
    const EncoderEnd& end = ending.encoder;
    if (m_replayBuffer)
    {
        if (ending.lineOwed && ending.failed)
            wxLogError("%s", ending.line);
        else if (ending.lineOwed)
            wxLogMessage("%s", ending.line);
        return;
    }
    if (ending.lineOwed)
    {
        if (ending.videoWritten)
        {
            if (!ending.line.empty())
                wxLogMessage("%s", ending.line);
            // Frames left out are a fault of their own: under a script it
            // goes to standard error, as other warnings do.
            if (end.framesGivenUp > 0)
                wxLogWarning("%s", DescribeFramesLeftOut(end));
        }
        else
        {
            wxLogError("%s", ending.line);
        }
    }
    // An empty file holds no picture worth keeping.
    if (!ending.videoWritten && end.framesStreamed == 0 && end.outputExists)
        wxRemoveFile(end.output);
}

// What the encoder wrote plays (the intermediate is a fragmented MP4) up to
// the last fragment before it ended: that stays for the user, as an MP4
// video does, and the private folder goes.
void RecordingInProgress::KeepWhatWasRecorded(Ending& ending) const
{
    const EncoderEnd& end = ending.encoder;
    if (end.framesStreamed > 0 && wxFileExists(end.output) && wxFileName::GetSize(end.output) > 0)
    {
        const wxString kept = KeepAsVideo(*m_gif, end.output);
        // Where it could not be moved, it stays where it is, and so does
        // its folder.
        const wxString line =
            kept.empty() ? wxString::Format(_("The recording stays in %s."), end.output)
                         : wxString::Format(_("The recording is kept as %s."), kept);
        wxLogError("%s", line);
        ending.told.failure += " " + line;
        if (kept.empty())
            return;
        ending.told.output = kept;
    }
    RemovePrivateFolder(*m_gif);
}
