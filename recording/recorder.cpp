#include "recorder.h"

#include "gif_folder.h"
#include "recording_launch.h"
#include "replay_folder.h"
#include "lang/translate.h"

#include <wx/log.h>
#include <wx/socket.h>

#include <algorithm>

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

// The recorder's two timers, told apart by their events.
enum
{
    kHousekeepingTimer = 1,
    kCountdownTimer = 2
};
}

Recorder::Recorder(RecorderObserver& observer, FrameSource& frames)
    : m_observer(observer),
      m_grabber(frames),
      m_server({[this](const wxString& line) { OnEventLine(line); },
                [this](wxSocketBase* sock) { OnConnection(sock); }}),
      m_housekeeping(this, kHousekeepingTimer),
      m_countdownTimer(this, kCountdownTimer),
      m_conversions([this](const RecordingEnd& end) { OnConversionEnded(end); })
{
    Bind(wxEVT_TIMER, &Recorder::OnHousekeeping, this, kHousekeepingTimer);
    Bind(wxEVT_TIMER, &Recorder::OnCountdownTick, this, kCountdownTimer);
    // What a program that crashed left of its replay buffer.
    RemoveAbandonedReplayFolders(CurrentReplayPlaces(0, 0).all);
}

Recorder::~Recorder()
{
    // Nothing may reach the window once it is going: no line, no change.
    m_observing = false;
    m_housekeeping.Stop();
    m_countdownTimer.Stop();
    if (CaptureSession* stream = RunningStream())
        stream->End();
    // Encoders still running finish their files on their own; a replay
    // buffer's has nothing worth finishing, and its folder goes with it. A
    // GIF still being made is left as it is, its recording in its private
    // folder.
    for (const auto& recording : m_recordings)
    {
        if (recording->WritesReplayBuffer())
            recording->EndNow();
    }
    m_streamed = nullptr;
    m_recordings.clear();
    m_replays.clear();
}

bool Recorder::Listen(int port)
{
    m_triedPort = port;
    const bool listening = m_server.Listen(port);
    m_everListened = m_everListened || listening;
    Changed();
    return listening;
}

void Recorder::KeepLeftGifRecordings(const wxString& folder)
{
    for (const wxString& kept : KeepAbandonedGifRecordings(folder))
        wxLogMessage(_("A GIF's recording left unfinished when Tarvion last ended is kept as %s."),
                     kept);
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

CaptureSession* Recorder::RunningStream() const
{
    if (m_streamed)
        return m_streamed->Stream();
    return m_liveStream && m_liveStream->IsActive() ? m_liveStream.get() : nullptr;
}

RecorderState Recorder::State() const
{
    if (const CaptureSession* stream = RunningStream())
        return stream->IsFinishing() ? RecorderState::Stopping : RecorderState::Streaming;
    if (m_countingDown)
        return RecorderState::CountingDown;
    for (const auto& recording : m_recordings)
    {
        if (!recording->Connected() && !recording->Cancelled())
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
    return !CanStart() && !ReplayCaptures();
}

bool Recorder::ReplayCaptures() const
{
    if (m_streamed)
        return m_streamed->WritesReplayBuffer();
    return std::any_of(m_recordings.begin(), m_recordings.end(), [](const auto& recording) {
        return recording->WritesReplayBuffer() && !recording->Connected() &&
               !recording->Cancelled();
    });
}

std::optional<int> Recorder::RecordingsAccepted() const
{
    if (!m_everListened)
        return std::nullopt;
    return m_accepted;
}

bool Recorder::ReadyToLaunch(const wxString& busyLine)
{
    switch (State())
    {
        case RecorderState::CountingDown:
            wxLogMessage(_("The countdown runs already: the recording starts when it ends."));
            return false;
        case RecorderState::Streaming:
        case RecorderState::Stopping:
            wxLogMessage("%s", busyLine);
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
    return true;
}

bool Recorder::Start(const RecordingRequest& request, const EncodingOptions& options,
                     std::chrono::seconds countdown)
{
    // One capture at a time.
    if (ReplayCaptures())
    {
        wxLogMessage(_("The replay buffer is running: stop it under Video > Stop replay buffer "
                       "before starting a recording."));
        return false;
    }
    if (!ReadyToLaunch(_("A recording is already running: Start recording does nothing until "
                         "it is stopped.")))
        return false;

    if (countdown.count() <= 0)
        return Launch(request, options);
    // What would refuse the launch refuses it now, rather than at the end
    // of a countdown the user waited through.
    if (const auto why = LaunchRefusal(request))
    {
        NotStarted(*why);
        return false;
    }
    m_countingDown =
        CountingStart{request, options, Countdown(countdown, std::chrono::steady_clock::now())};
    wxLogMessage(wxPLURAL("The recording starts in %d second.",
                          "The recording starts in %d seconds.",
                          static_cast<unsigned>(countdown.count())),
                 static_cast<int>(countdown.count()));
    ScheduleCountdownTick();
    Changed();
    return true;
}

std::optional<int> Recorder::CountdownLeft() const
{
    if (!m_countingDown)
        return std::nullopt;
    return m_countingDown->countdown.SecondsLeft(std::chrono::steady_clock::now());
}

bool Recorder::RecordingUnderway() const
{
    if (m_countingDown || m_streamed)
        return true;
    return std::any_of(m_recordings.begin(), m_recordings.end(), [](const auto& recording) {
        return !recording->Connected() && !recording->Cancelled();
    });
}

void Recorder::ScheduleCountdownTick()
{
    const auto wait = m_countingDown->countdown.UntilNextChange(std::chrono::steady_clock::now());
    m_countdownTimer.StartOnce(std::max(1, static_cast<int>(wait.count())));
}

void Recorder::OnCountdownTick(wxTimerEvent& WXUNUSED(event))
{
    if (!m_countingDown)
        return;
    if (!m_countingDown->countdown.IsOver(std::chrono::steady_clock::now()))
    {
        ScheduleCountdownTick();
        Changed();
        return;
    }
    const CountingStart start = *m_countingDown;
    m_countingDown.reset();
    // The recording stays under way from the countdown to its launch, with
    // no change told between them. What the observer shows of the countdown
    // goes when it hears of the launch, before the encoder can connect: its
    // connection is handled on a later turn of the event loop.
    if (!Launch(start.request, start.options))
        Changed();
}

void Recorder::CancelCountdown()
{
    if (!m_countingDown)
        return;
    m_countingDown.reset();
    m_countdownTimer.Stop();
    wxLogMessage(_("The countdown was stopped: nothing is recorded."));
    ApplyPendingPort();
    if (m_observing)
    {
        RecordingEnd end;
        end.stoppedBeforeStart = true;
        m_observer.OnRecordingFinished(end);
    }
}

bool Recorder::Launch(const RecordingRequest& request, const EncodingOptions& options)
{
    LaunchedRecording launched = LaunchRecording(
        request, options, ListeningPort(),
        [this](const wxString& path) {
            return std::any_of(m_recordings.begin(), m_recordings.end(),
                               [&](const auto& recording) { return recording->Output() == path; });
        },
        [this](RecordingInProgress& ended, const RecordingInProgress::Ending& ending) {
            OnRecordingEnded(ended, ending);
        });
    if (!launched.recording)
    {
        NotStarted(launched.why);
        return false;
    }
    m_recordings.push_back(std::move(launched.recording));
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

void Recorder::Stop()
{
    for (const auto& buffer : m_replays)
        buffer->Disarm();
    CancelCountdown();
    CancelUnconnectedEncoders();
    if (m_streamed)
        m_streamed->Finish();
    if (CaptureSession* stream = RunningStream())
        stream->Finish();
    Changed();
}

bool Recorder::TogglePause()
{
    if (!CanPause())
        return false;
    // One moment for the frames and the sound: their time lines stay one.
    const auto now = std::chrono::steady_clock::now();
    const bool replay = m_streamed && m_streamed->WritesReplayBuffer();
    if (IsPaused())
    {
        if (m_streamed)
            m_streamed->Resume(now);
        else
            m_liveStream->Resume(now);
        wxLogMessage("%s", replay ? _("Replay buffer resumed.") : _("Recording resumed."));
    }
    else
    {
        if (m_streamed)
            m_streamed->Pause(now);
        else
            m_liveStream->Pause(now);
        wxLogMessage("%s", replay ? _("Replay buffer paused: nothing is kept until it is "
                                      "resumed.")
                                  : _("Recording paused: nothing is recorded until it is "
                                      "resumed."));
    }
    Changed();
    return true;
}

// An encoder launched but not connected yet would start a recording after
// the user asked for none: end it before it connects.
void Recorder::CancelUnconnectedEncoders()
{
    for (const auto& recording : m_recordings)
    {
        if (recording->Connected() || recording->Cancelled())
            continue;
        wxLogMessage(_("Stopping the encoder that had not started recording yet."));
        // Its processes are known by their group after it has been reaped.
        m_gate.AddStoppedGroup(recording->Cancel());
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
    std::vector<RecordingInProgress*> waiters;
    for (const auto& recording : m_recordings)
    {
        if (const auto wants = recording->Waiting())
        {
            waiting.push_back(*wants);
            waiters.push_back(recording.get());
        }
    }
    const GateVerdict verdict = m_gate.Judge(sock, waiting, RunningStream() != nullptr);
    wxLogMessage("%s", verdict.line);
    if (verdict.kind == GateVerdict::Kind::Sound)
    {
        waiters[verdict.recording]->TakeSoundConnection(sock);
        return;
    }
    if (verdict.kind == GateVerdict::Kind::Refused)
    {
        if (sock)
            sock->Destroy();
        return;
    }
    RecordingInProgress* recording =
        verdict.kind == GateVerdict::Kind::Video ? waiters[verdict.recording] : nullptr;

    // The encoder that connected streams the region it was told; any other
    // client of this user gets the current one.
    const CaptureRequest capture = recording ? recording->Capture() : m_liveCapture;
    const bool streaming =
        recording
            ? recording->BeginStreaming(
                  m_grabber,
                  sock,
                  {[this](const wxString& line) { OnEventLine(line); },
                   [this, recording] { OnStreamEnded(recording->Stream()->Stats()); },
                   [this](const wxString& why) { OnSourceEnded(why); }})
            : BeginLiveStream(sock, capture);
    if (!streaming)
    {
        const wxString line =
            wxString::Format(_("There is not enough memory for the frames of %dx%d: nothing is "
                               "recorded."),
                             capture.size.x, capture.size.y);
        wxLogError("%s", line);
        // Its encoder ends with an empty file, which needs no line of its own.
        if (recording)
            recording->EndToldBy(line);
        sock->Destroy();
        Changed();
        return;
    }

    m_streamed = recording;
    m_shownSeconds = -1;
    m_nextSync = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    ++m_accepted;
    UpdateHousekeeping();
    Changed();
}

bool Recorder::BeginLiveStream(wxSocketBase* sock, const CaptureRequest& capture)
{
    m_liveStream = std::make_unique<CaptureSession>(
        m_grabber, CaptureSession::Callbacks{
                       [this](const wxString& line) { OnEventLine(line); },
                       [this] { OnStreamEnded(m_liveStream->Stats()); },
                       {},
                       [this](const wxString& why) { OnSourceEnded(why); }});
    return m_liveStream->Begin(sock, capture);
}

wxString Recorder::SoundLevelText() const
{
    return m_streamed ? m_streamed->SoundLevelText() : wxString();
}

std::chrono::milliseconds Recorder::TimeUntilRecorded(std::chrono::seconds length) const
{
    const CaptureSession* stream = RunningStream();
    const auto start = stream ? stream->TimeLineStart() : std::nullopt;
    if (!start)
        return length;
    // Half a frame early: the stop then owes exactly the frames of that
    // length, and a timer up to half a frame late changes nothing.
    // Pauses are no part of the length: the video lasts what was asked.
    const auto period = FramePeriod(stream->Capture().framesPerSecond);
    const auto now = std::chrono::steady_clock::now();
    const auto due = *start + length + stream->PausedFor(now) - period / 2;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
    return std::max(left, std::chrono::milliseconds(0));
}

void Recorder::OnSourceEnded(const wxString& why)
{
    wxLogWarning("%s", why);
    CallAfter([this] { Stop(); });
}

// The recording whose stream it was has already taken what the stream did.
void Recorder::OnStreamEnded(const CaptureStats& stats)
{
    m_lastStats = stats;
    m_streamed = nullptr;
    m_shownSeconds = -1;
    ApplyPendingPort();
    UpdateHousekeeping();
    Changed();
}

void Recorder::OnRecordingEnded(RecordingInProgress& recording,
                                const RecordingInProgress::Ending& ending)
{
    // Its encoder ended before its connection was seen to close: the stream
    // closes with the recording, its figures kept.
    if (m_streamed == &recording)
    {
        m_lastStats = recording.Stream()->Stats();
        m_streamed = nullptr;
        m_shownSeconds = -1;
    }
    ReplayBuffer* buffer = BufferOf(recording);
    if (buffer)
        buffer->EncoderEnded();
    const auto place =
        std::find_if(m_recordings.begin(), m_recordings.end(),
                     [&](const auto& candidate) { return candidate.get() == &recording; });
    // Destroyed as this returns, with its sound.
    const std::unique_ptr<RecordingInProgress> ended = std::move(*place);
    m_recordings.erase(place);

    if (buffer)
    {
        // Its saves go on with the pieces there are; the buffer goes once
        // they are written. Only a buffer that failed is news.
        PollReplays();
        ApplyPendingPort();
        UpdateHousekeeping();
        Changed();
        if (m_observing && ending.failed)
            m_observer.OnRecordingFinished(ending.told);
        return;
    }

    // A GIF's recording ends once its GIF is made.
    if (ending.videoWritten && recording.Gif())
    {
        StartConversion(*recording.Gif(), recording.Output(), ending.told.length,
                        RecordingEnd::Kind::Recording);
        ApplyPendingPort();
        UpdateHousekeeping();
        Changed();
        return;
    }
    if (ending.videoWritten)
        m_syncer.Request(ending.encoder.output);

    ApplyPendingPort();
    UpdateHousekeeping();
    Changed();
    Finished(ending.told);
}

void Recorder::Finished(const RecordingEnd& end)
{
    if (m_observing)
        m_observer.OnRecordingFinished(end);
}

void Recorder::StartConversion(const GifPlan& plan, const wxString& intermediate,
                               std::chrono::milliseconds length, RecordingEnd::Kind kind)
{
    if (const auto failed = m_conversions.Start(plan, intermediate, length, kind))
        Finished(*failed);
}

void Recorder::OnConversionEnded(const RecordingEnd& end)
{
    if (end.videoWritten)
        m_syncer.Request(end.output);
    m_shownPercent.reset();
    UpdateHousekeeping();
    Changed();
    Finished(end);
}

bool Recorder::HasWorkLeft() const
{
    return State() == RecorderState::Stopping || SavingReplay() || !m_conversions.Empty() ||
           std::any_of(m_recordings.begin(), m_recordings.end(),
                       [](const auto& recording) { return recording->Gif().has_value(); });
}

void Recorder::OnHousekeeping(wxTimerEvent& WXUNUSED(event))
{
    EndEncodersThatDoNotConnect();
    EndEncodersThatDoNotFinish();
    for (const auto& recording : m_recordings)
        recording->ReadEncoderOutput();
    PollReplays();
    const auto now = std::chrono::steady_clock::now();
    m_conversions.Poll(now);
    // How far the GIF got shows while it is made.
    if (ConversionPercent() != m_shownPercent)
    {
        m_shownPercent = ConversionPercent();
        Changed();
    }

    const long seconds = ElapsedSeconds();
    // The sound's level moves all the time: shown four times a second.
    if (seconds != m_shownSeconds || !SoundLevelText().empty())
    {
        m_shownSeconds = seconds;
        Changed();
    }
    // Once a second, what the encoder wrote goes to the disk; also while
    // paused, when what it wrote last before the pause may still be on its
    // way.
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
    if (std::any_of(m_recordings.begin(), m_recordings.end(), [&](const auto& recording) {
            return recording->ConnectOverdue(now, kConnectBound);
        }))
        m_server.TakePending();
    bool changed = false;
    for (const auto& recording : m_recordings)
    {
        if (recording->ConnectOverdue(now, kConnectBound))
        {
            recording->GiveUpConnecting(kConnectBound);
            changed = true;
        }
        else
        {
            recording->KillIfStillThere(now, kEndGrace);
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
    for (const auto& recording : m_recordings)
    {
        if (recording->FinishOverdue(now))
            recording->EndHung();
    }
}

void Recorder::UpdateHousekeeping()
{
    const bool needed =
        RunningStream() || !m_recordings.empty() || !m_replays.empty() || !m_conversions.Empty();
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
