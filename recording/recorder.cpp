#include "recorder.h"

#include "encoder/finish_bound.h"
#include "encoder/launcher.h"
#include "sound/sound_launch.h"
#include "lang/translate.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/socket.h>

#include <algorithm>
#include <cerrno>

namespace
{
// Encoder output, the elapsed time and the file sync run on this clock, not
// on the capture tick, so that none of them waits for the other.
constexpr int kHousekeepingMs = 250;

// An encoder gets this long to connect; one that has not by then (a wrapper
// that never starts it, an encoder waiting on something else) would keep
// the recording starting for ever.
constexpr auto kConnectBound = std::chrono::seconds(10);
// An encoder asked to end that is still there this long after is killed.
constexpr auto kEndGrace = std::chrono::seconds(3);
}

Recorder::Recorder(RecorderObserver& observer, FrameSource& frames)
    : m_observer(observer),
      m_grabber(frames),
      m_server({[this](const wxString& line) { OnEventLine(line); },
                [this](wxSocketBase* sock) { OnConnection(sock); }}),
      m_session(m_grabber, {[this](const wxString& line) { OnEventLine(line); },
                            [this] { OnStreamEnded(); },
                            [this](auto from, auto to) { OnFramesGivenUp(from, to); }}),
      m_housekeeping(this)
{
    Bind(wxEVT_TIMER, &Recorder::OnHousekeeping, this);
}

Recorder::~Recorder()
{
    // Nothing may reach the window once it is going: no line, no change.
    m_observing = false;
    m_housekeeping.Stop();
    m_session.End();
    // Encoders still running finish their files on their own.
    for (EncoderProcess* encoder : m_encoders)
        encoder->Forget();
}

bool Recorder::Listen(int port)
{
    m_triedPort = port;
    const bool listening = m_server.Listen(port);
    m_everListened = m_everListened || listening;
    Changed();
    return listening;
}

void Recorder::ListenOn(int port)
{
    const RecorderState state = State();
    if (state != RecorderState::Idle && state != RecorderState::NotListening)
    {
        m_pendingPort = port;
        return;
    }
    m_pendingPort.reset();
    if (IsListening() && port == ListeningPort())
        return;

    const int previous = ListeningPort();
    if (!Listen(port) && previous)
    {
        wxLogWarning(_("Port %d cannot be opened: Tarvion goes on listening on port %d, and "
                       "the encoder is told that one."),
                     port, previous);
    }
}

RecorderState Recorder::State() const
{
    if (m_session.IsFinishing())
        return RecorderState::Stopping;
    if (m_session.IsActive())
        return RecorderState::Streaming;
    for (const EncoderProcess* encoder : m_encoders)
    {
        if (!encoder->connected && !encoder->cancelled)
            return RecorderState::Starting;
    }
    return IsListening() ? RecorderState::Idle : RecorderState::NotListening;
}

bool Recorder::CanStart() const
{
    const RecorderState state = State();
    return state == RecorderState::Idle || state == RecorderState::NotListening;
}

bool Recorder::CanStop() const
{
    return !CanStart();
}

std::optional<int> Recorder::RecordingsAccepted() const
{
    if (!m_everListened)
        return std::nullopt;
    return m_accepted;
}

bool Recorder::Start(const RecordingRequest& request)
{
    switch (State())
    {
        case RecorderState::Streaming:
        case RecorderState::Stopping:
            wxLogMessage(_("A recording is already running: Start recording does nothing until "
                           "it is stopped."));
            return false;
        case RecorderState::Starting:
            wxLogMessage(_("The encoder is still starting: its recording begins as soon as it "
                           "connects."));
            return false;
        case RecorderState::NotListening:
        {
            // The program that held the port may have ended since.
            if (Listen(m_triedPort))
                break;
            const wxString why = wxString::Format(
                _("Nothing can be recorded: port %d cannot be opened, so the encoder could not "
                  "reach Tarvion. Choose another port under Video > Settings."),
                m_triedPort);
            wxLogError("%s", why);
            NotStarted(why);
            return false;
        }
        case RecorderState::Idle:
            break;
    }

    if (!request.folder.empty() && !wxDirExists(request.folder))
    {
        const wxString why =
            wxString::Format(_("The destination folder \"%s\" does not exist."), request.folder);
        wxLogError("%s", why);
        NotStarted(why);
        return false;
    }

    // The pane names the file by its full path, wherever the folder setting
    // is relative to.
    wxString folder = request.folder;
    if (!wxFileName(folder).IsAbsolute())
        folder = wxFileName::DirName(folder).GetAbsolutePath();
    const ClaimedPath claim =
        ClaimRecordingPath(folder, RecordingTimestamp(wxDateTime::Now()),
                           [this](const wxString& path) { return NameTaken(path); });
    const wxString& output = claim.path;
    const auto args = EncoderArguments(request.encoderPath, request.capture.size, ListeningPort(),
                                       output, request.capture.framesPerSecond, request.quality);
    // No encoder will write over the claimed file: give the name back.
    const auto unclaim = [&] {
        if (claim.claimed)
            wxRemoveFile(output);
    };

    // The toolkit cannot tell on this system that the program failed to
    // start: check first. The encoder and the reason are what the user
    // needs, not the whole command.
    if (const int error = CheckRunnable(request.encoderPath))
    {
        const wxString why = wxString::Format(_("The encoder %s cannot be started: %s"),
                                              request.encoderPath, wxSysErrorMsgStr(error));
        wxLogError("%s", why);
        unclaim();
        NotStarted(why);
        return false;
    }

    // Sound when it is asked for and can be had; otherwise one line says why
    // and the video is recorded all the same. The sources record before the
    // encoder starts, so that nothing of the start is lost.
    const SoundLaunch sound = PrepareSoundLaunch(args, request.sound.record, request.sound.source,
                                                 request.sound.secondSource, ListeningPort());
    for (const wxString& notice : sound.notices)
        wxLogWarning("%s", notice);
    m_sound.reset();
    if (!sound.sources.empty())
        m_sound =
            std::make_unique<SoundRecording>(sound.sources, request.capture.framesPerSecond);

    auto* encoder = new EncoderProcess(this, output, request.capture);
    if (const int error = encoder->Launch(sound.args))
    {
        delete encoder;
        unclaim();
        m_sound.reset();
        const wxString why =
            error > 0 ? wxString::Format(_("The encoder %s cannot be started: %s"),
                                         request.encoderPath, wxSysErrorMsgStr(error))
                      : wxString::Format(_("The encoder %s cannot be started."),
                                         request.encoderPath);
        wxLogError("%s", why);
        NotStarted(why);
        return false;
    }
    if (m_sound)
    {
        encoder->frameZero = m_sound->FrameZero();
        m_sound->SetEncoderPid(encoder->Pid());
    }
    m_encoders.push_back(encoder);
    UpdateHousekeeping();
    Changed();
    return true;
}

// Beside the pane's line, the observer may tell the user elsewhere.
void Recorder::NotStarted(const wxString& why)
{
    if (m_observing)
        m_observer.OnRecordingNotStarted(why);
}

bool Recorder::NameTaken(const wxString& path) const
{
    if (wxFileExists(path))
        return true;
    return std::any_of(m_encoders.begin(), m_encoders.end(),
                       [&](const EncoderProcess* e) { return e->Output() == path; });
}

void Recorder::Stop()
{
    CancelUnconnectedEncoders();
    BoundStreamedEncoder();
    if (m_session.IsActive())
    {
        FinishSound();
        m_session.Finish();
    }
    Changed();
}

bool Recorder::TogglePause()
{
    if (!CanPause())
        return false;
    // One moment for the frames and the sound: their time lines stay one.
    const auto now = std::chrono::steady_clock::now();
    SoundRecording* sound = StreamedSound();
    if (m_session.IsPaused())
    {
        m_session.Resume(now);
        if (sound)
            sound->Resume(now);
        wxLogMessage(_("Recording resumed."));
    }
    else
    {
        m_session.Pause(now);
        if (sound)
            sound->Pause(now);
        wxLogMessage(_("Recording paused: nothing is recorded until it is resumed."));
    }
    Changed();
    return true;
}

// From Stop on, the encoder fed by the stream has a bounded time to complete
// its file, scaled to what it was sent.
void Recorder::BoundStreamedEncoder()
{
    if (!m_streamed || m_streamed->finishBy)
        return;
    const int rate = std::max(1, m_streamed->Capture().framesPerSecond);
    const std::chrono::milliseconds recorded(m_session.FramesWritten() * 1000 / rate);
    m_streamed->finishBound = FinishBound(recorded);
    m_streamed->finishBy = std::chrono::steady_clock::now() + m_streamed->finishBound;
}

// An encoder launched but not connected yet would start a recording after
// the user asked for none: end it before it connects.
void Recorder::CancelUnconnectedEncoders()
{
    for (EncoderProcess* encoder : m_encoders)
    {
        if (encoder->connected || encoder->cancelled)
            continue;
        wxLogMessage(_("Stopping the encoder that had not started recording yet."));
        if (m_sound && m_sound->EncoderPid() == encoder->Pid())
            m_sound.reset();
        encoder->cancelled = true;
        encoder->Terminate();
        // Its processes are known by their group after it has been reaped:
        // the encoder leads a group of its own.
        m_gate.AddStoppedGroup(encoder->Pid());
    }
}

void Recorder::OnEventLine(const wxString& line)
{
    if (m_observing)
        m_observer.OnRecorderEventLine(line);
}

void Recorder::OnConnection(wxSocketBase* sock)
{
    // Who may connect is the gate's to say: the recordings waiting for a
    // connection are listed with the encoder each waits on.
    std::vector<WaitingConnection> waiting;
    std::vector<EncoderProcess*> waiters;
    for (EncoderProcess* candidate : m_encoders)
    {
        if (candidate->connected)
            continue;
        waiting.push_back({candidate->Pid(), WaitingConnection::Wants::Video, candidate->cancelled});
        waiters.push_back(candidate);
    }
    if (m_sound && m_sound->AwaitsConnection() && m_streamed &&
        m_streamed->Pid() == m_sound->EncoderPid())
    {
        waiting.push_back({m_sound->EncoderPid(), WaitingConnection::Wants::Sound, false});
        waiters.push_back(m_streamed);
    }
    const GateVerdict verdict = m_gate.Judge(sock, waiting, m_session.IsActive());
    wxLogMessage("%s", verdict.line);
    if (verdict.kind == GateVerdict::Kind::Sound)
    {
        m_sound->Begin(sock);
        return;
    }
    if (verdict.kind == GateVerdict::Kind::Refused)
    {
        if (sock)
            sock->Destroy();
        return;
    }
    EncoderProcess* encoder =
        verdict.kind == GateVerdict::Kind::Video ? waiters[verdict.recording] : nullptr;

    // The encoder that connected streams the region it was told; any other
    // client of this user gets the current one.
    const CaptureRequest capture = encoder ? encoder->Capture() : m_liveCapture;
    if (encoder)
        encoder->connected = true;
    if (!m_session.Begin(sock, capture, encoder ? encoder->frameZero : std::nullopt))
    {
        const wxString line =
            wxString::Format(_("There is not enough memory for the frames of %dx%d: nothing is "
                               "recorded."),
                             capture.size.x, capture.size.y);
        wxLogError("%s", line);
        // Its encoder ends with an empty file, which needs no line of its own.
        if (encoder)
        {
            encoder->reported = true;
            encoder->reportedLine = line;
        }
        sock->Destroy();
        Changed();
        return;
    }

    m_streamed = encoder;
    // The sound is made only as far as the frames have settled their time
    // line, so that it can leave out what they give up.
    if (SoundRecording* sound = StreamedSound())
        sound->FollowFrames([this, zero = sound->FrameZero()] {
            return m_session.TimeLineSettled(std::chrono::steady_clock::now()).value_or(zero);
        });
    m_shownSeconds = -1;
    m_nextSync = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    ++m_accepted;
    UpdateHousekeeping();
    Changed();
}

SoundRecording* Recorder::StreamedSound() const
{
    const bool ours = m_sound && m_streamed && m_streamed->Pid() == m_sound->EncoderPid();
    return ours ? m_sound.get() : nullptr;
}

// The sound ends where the frames do: after the frame due last, or once the
// stream has ended, after the last frame written. A stop while paused ends
// the pause first: the sound of the pause up to now is left out, as the
// frames' is.
void Recorder::FinishSound(std::optional<std::chrono::steady_clock::time_point> framesEnd)
{
    SoundRecording* sound = StreamedSound();
    if (!sound)
        return;
    if (framesEnd)
    {
        sound->Finish(*framesEnd);
        // Nothing more is settled: the stream is over.
        sound->FollowFrames([end = *framesEnd] { return end; });
        return;
    }
    const auto period = FramePeriod(m_streamed->Capture().framesPerSecond);
    const auto zero = sound->FrameZero();
    const auto now = std::chrono::steady_clock::now();
    sound->Resume(now);
    const auto paused = m_session.PausedFor(now);
    const auto frames = (now - paused - zero) / period + 1;
    sound->Finish(zero + paused + frames * period);
}

wxString Recorder::SoundLevelText() const
{
    const SoundRecording* sound = StreamedSound();
    return sound ? sound->LevelText() : wxString();
}

void Recorder::OnFramesGivenUp(std::chrono::steady_clock::time_point from,
                               std::chrono::steady_clock::time_point to)
{
    if (SoundRecording* sound = StreamedSound())
        sound->LeaveOut(from, to);
}

std::chrono::milliseconds Recorder::TimeUntilRecorded(std::chrono::seconds length) const
{
    const auto start = m_session.TimeLineStart();
    if (!m_session.IsActive() || !start)
        return length;
    // Half a frame early: the stop then owes exactly the frames of that
    // length, and a timer up to half a frame late changes nothing.
    // Pauses are no part of the length: the video lasts what was asked.
    const auto period = FramePeriod(m_session.Capture().framesPerSecond);
    const auto now = std::chrono::steady_clock::now();
    const auto due = *start + length + m_session.PausedFor(now) - period / 2;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
    return std::max(left, std::chrono::milliseconds(0));
}

void Recorder::OnStreamEnded()
{
    FinishSound(m_session.TimeLineWritten());
    if (m_streamed)
    {
        m_streamed->framesStreamed = m_session.FramesWritten();
        m_streamed->framesGivenUp = m_session.FramesLeftOut();
        m_streamed = nullptr;
    }
    m_shownSeconds = -1;
    ApplyPendingPort();
    UpdateHousekeeping();
    Changed();
}

void Recorder::OnEncoderEnded(EncoderProcess& encoder, int exitCode)
{
    m_encoders.erase(std::remove(m_encoders.begin(), m_encoders.end(), &encoder),
                     m_encoders.end());
    if (m_sound && m_sound->EncoderPid() == encoder.Pid())
        m_sound.reset();
    // An encoder may end before its connection is seen to close: what it
    // was sent so far is what it got.
    if (m_streamed == &encoder)
    {
        encoder.framesStreamed = m_session.FramesWritten();
        encoder.framesGivenUp = m_session.FramesLeftOut();
        m_streamed = nullptr;
    }

    const wxFileName file(encoder.Output());
    EncoderEnd end;
    end.exitCode = exitCode;
    end.lastError = encoder.LastError();
    end.output = encoder.Output();
    end.outputExists = file.FileExists();
    end.outputBytes = end.outputExists ? file.GetSize().GetValue() : 0;
    end.framesStreamed = encoder.framesStreamed;
    end.framesGivenUp = encoder.framesGivenUp;
    end.framesPerSecond = encoder.Capture().framesPerSecond;
    const bool written = !encoder.hung && WroteVideo(end);

    const wxString line = encoder.reported ? encoder.reportedLine : DescribeEncoderEnd(end);
    if (!encoder.cancelled && !encoder.reported)
    {
        if (written)
        {
            wxLogMessage("%s", line);
            // Frames left out are a fault of their own: under a script it
            // goes to standard error, as other warnings do.
            if (end.framesGivenUp > 0)
                wxLogWarning("%s", DescribeFramesLeftOut(end));
        }
        else
        {
            wxLogError("%s", line);
        }
    }
    if (written)
        m_syncer.Request(end.output);
    else if (end.framesStreamed == 0 && end.outputExists)
        wxRemoveFile(end.output);  // an empty file holds no picture worth keeping

    ApplyPendingPort();
    UpdateHousekeeping();
    Changed();
    if ((!encoder.cancelled || encoder.timedOut) && m_observing)
    {
        RecordingEnd finished;
        finished.videoWritten = written;
        finished.output = end.output;
        finished.length = end.framesStreamed * std::chrono::milliseconds(1000) / end.framesPerSecond;
        if (!written)
            finished.failure = line;
        m_observer.OnRecordingFinished(finished);
    }
}

void Recorder::OnHousekeeping(wxTimerEvent& WXUNUSED(event))
{
    EndEncodersThatDoNotConnect();
    EndEncodersThatDoNotFinish();
    for (EncoderProcess* encoder : m_encoders)
        encoder->ReadOutput();

    const long seconds = m_session.ElapsedSeconds();
    // The sound's level moves all the time: shown four times a second.
    if (seconds != m_shownSeconds || !SoundLevelText().empty())
    {
        m_shownSeconds = seconds;
        Changed();
    }
    // Once a second, what the encoder wrote goes to the disk; also while
    // paused, when what it wrote last before the pause may still be on its
    // way.
    const auto now = std::chrono::steady_clock::now();
    if (m_streamed && now >= m_nextSync)
    {
        m_nextSync = now + std::chrono::seconds(1);
        m_syncer.Request(m_streamed->Output());
    }
}

void Recorder::EndEncodersThatDoNotConnect()
{
    const auto now = std::chrono::steady_clock::now();
    // A window's thread that was busy when an encoder connected has not
    // handled its connection yet: what waits on the listener is taken, as
    // its event would have, before any encoder is given up.
    const auto overdue = [&](const EncoderProcess* e) {
        return !e->connected && !e->cancelled && now - e->LaunchTime() >= kConnectBound;
    };
    if (std::any_of(m_encoders.begin(), m_encoders.end(), overdue))
        m_server.TakePending();
    bool changed = false;
    for (EncoderProcess* encoder : m_encoders)
    {
        if (!encoder->connected && !encoder->cancelled &&
            now - encoder->LaunchTime() >= kConnectBound)
        {
            const wxString line = wxString::Format(
                _("The encoder did not connect to Tarvion within %d seconds: it was stopped, "
                  "with every process it had started. Nothing was recorded."),
                static_cast<int>(kConnectBound.count()));
            wxLogError("%s", line);
            encoder->cancelled = true;
            encoder->timedOut = true;
            encoder->reported = true;
            encoder->reportedLine = line;
            encoder->Terminate();
            changed = true;
        }
        else if (encoder->TerminateTime() && !encoder->killed &&
                 now - *encoder->TerminateTime() >= kEndGrace)
        {
            encoder->Kill();
        }
    }
    if (changed)
        Changed();
}

// An encoder that has not completed its file within its bound after Stop (a
// stopped process, a disk that does not answer) would keep the recording,
// and a scripted run, waiting for ever: it is ended with every process it
// started, and its recording counts as failed.
void Recorder::EndEncodersThatDoNotFinish()
{
    const auto now = std::chrono::steady_clock::now();
    for (EncoderProcess* encoder : m_encoders)
    {
        if (!encoder->finishBy || encoder->hung || now < *encoder->finishBy)
            continue;
        const wxString line = wxString::Format(
            _("The encoder did not complete %s within %d seconds of Stop: it was ended, with "
              "every process it had started, and the video may lack its end."),
            encoder->Output(), FinishBoundSeconds(encoder->finishBound));
        wxLogError("%s", line);
        encoder->hung = true;
        encoder->reported = true;
        encoder->reportedLine = line;
        // SIGKILL reaches a stopped process too.
        encoder->Kill();
    }
}

void Recorder::UpdateHousekeeping()
{
    const bool needed = m_session.IsActive() || !m_encoders.empty();
    if (needed && !m_housekeeping.IsRunning())
        m_housekeeping.Start(kHousekeepingMs, wxTIMER_CONTINUOUS);
    else if (!needed && m_housekeeping.IsRunning())
        m_housekeeping.Stop();
}

void Recorder::ApplyPendingPort()
{
    if (!m_pendingPort)
        return;
    const RecorderState state = State();
    if (state == RecorderState::Idle || state == RecorderState::NotListening)
        ListenOn(*m_pendingPort);
}

void Recorder::Changed()
{
    if (m_observing)
        m_observer.OnRecorderChanged();
}
