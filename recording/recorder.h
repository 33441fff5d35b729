// The owner of the recordings: the listening socket and who it lets connect,
// the recordings launched (each with its encoder, its stream and its sound),
// the GIFs being made from recordings that have ended, the stream of a
// client that is no recording's, and the figures of the stream running now
// or last.
// The window asks it to start and stop, to listen on another port, and what
// is going on; it tells the window what changed through RecorderObserver.
#ifndef TARVION_RECORDER_H
#define TARVION_RECORDER_H

#include "capture/capture_request.h"
#include "countdown.h"
#include "encoder/encoding_options.h"
#include "gif_conversions.h"
#include "recording.h"
#include "recording_end.h"
#include "replay_buffer.h"
#include "stream/capture_session.h"
#include "stream/connection_gate.h"
#include "encoder/file_sync.h"
#include "stream/frame_server.h"
#include "capture/frame_source.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <memory>
#include <optional>
#include <vector>

enum class RecorderState
{
    NotListening,  // no listener: no encoder could reach the program
    Idle,          // listening, nothing recording
    CountingDown,  // a Start's countdown runs; its encoder is launched when it ends
    Starting,      // an encoder was launched and has not connected yet
    Streaming,     // a connection is fed with frames
    Stopping       // a stop is sending the last frames owed
};

class RecorderObserver
{
public:
    virtual ~RecorderObserver() = default;
    // A connection event line, shown in the pane without time stamp.
    virtual void OnRecorderEventLine(const wxString& line) = 0;
    // The state, the count of recordings or the elapsed second changed.
    virtual void OnRecorderChanged() = 0;
    // A recording has ended: its encoder was sent frames and has ended (and,
    // for a GIF, the GIF was made or failed), or never connected, or Stop
    // came during its countdown. Whether it left a video, which, how long,
    // or why not.
    virtual void OnRecordingFinished(const RecordingEnd& end) { wxUnusedVar(end); }
    // Start launched nothing because of a fault (no folder, no encoder, no
    // port), which the pane's line names; not when a recording already runs.
    // After a countdown, this comes when the countdown ends. Also when the
    // replay buffer could not start.
    virtual void OnRecordingNotStarted(const wxString& why) { wxUnusedVar(why); }
    // A save of the replay buffer launched nothing because of a fault (no
    // destination folder, no encoder), which the pane's line names.
    virtual void OnReplayNotSaved(const wxString& why) { wxUnusedVar(why); }
};

class Recorder : public wxEvtHandler
{
public:
    // The frames come from the source, which outlives the recorder.
    Recorder(RecorderObserver& observer, FrameSource& frames);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Listens on 127.0.0.1 at the port, with the start-up log lines.
    bool Listen(int port);

    // What a Tarvion killed while it recorded a GIF or made one left in
    // `folder`, the destination folder, kept there as MP4 videos
    // (KeepAbandonedGifRecordings), with a line each in the pane: a
    // recording nobody would otherwise find again.
    void KeepLeftGifRecordings(const wxString& folder);

    // The port for the next recordings. Taken at once when nothing records,
    // otherwise as soon as the recording ends; when it cannot be had, the
    // port in use keeps serving and the pane says so.
    void ListenOn(int port);

    // Launches the encoder for a new recording, encoded and written as
    // `options` say, at once or once `countdown` has run (State() is
    // CountingDown meanwhile; the folder and the encoder are checked before
    // it starts and again at the launch). Launches nothing, and says why in
    // the pane, while a stream is served, an encoder is starting or a
    // countdown runs, when the program is not listening, or when the folder
    // or the encoder is unusable. A GIF being made meanwhile goes on beside
    // it.
    bool Start(const RecordingRequest& request, const EncodingOptions& options = EncodingOptions(),
               std::chrono::seconds countdown = std::chrono::seconds(0));

    // Ends the stream (after sending the frames owed) and any encoder that
    // has not connected yet; a countdown that runs ends with nothing
    // launched.
    void Stop();

    // The whole seconds the countdown has left; none when none runs.
    std::optional<int> CountdownLeft() const;
    // A recording is on its way or streams: its countdown, its encoder
    // starting, its frames sent (the last ones too). Not the stream of a
    // client that is no recording's.
    bool RecordingUnderway() const;

    // Pauses the recording that streams, or resumes it when paused: neither
    // the frames nor the sound of the pause reach the file, which stays one
    // file with one time line, its connection open throughout. Does nothing,
    // and returns false, unless a recording streams.
    bool TogglePause();
    bool CanPause() const { return State() == RecorderState::Streaming; }
    bool IsPaused() const { return RunningStream() && RunningStream()->IsPaused(); }

    // The replay buffer: a recording whose encoder keeps only the last
    // `length` in a ring of pieces in a private folder, from which each
    // save copies a video into the request's folder. It is one capture like
    // a recording: it starts only when a recording could, and no recording
    // starts while it runs. Pause pauses it.
    bool StartReplay(const RecordingRequest& request, std::chrono::seconds length,
                     const EncodingOptions& options = EncodingOptions());
    // Stops it: its encoder completes its last piece, the saves asked for
    // are written, then its folder goes.
    void StopReplay();
    // A new video of the last seconds up to now, named and told like a
    // recording's, written into the request's folder by the request's
    // encoder; the buffer goes on. False, with a line, when none is armed
    // or it holds nothing yet.
    bool SaveReplay(const RecordingRequest& request);
    bool ReplayArmed() const { return ArmedReplay() != nullptr; }
    // The armed buffer, for whoever needs to look; none when none is.
    const ReplayBuffer* ArmedReplay() const;
    // Seconds a save would hold now; -1 when no buffer is armed.
    long ReplaySecondsHeld() const;
    // Saves of the replay buffer asked for and not written yet.
    bool SavingReplay() const;

    // What a client that is not one of the launched encoders receives.
    void SetLiveCapture(const CaptureRequest& capture) { m_liveCapture = capture; }

    RecorderState State() const;
    bool CanStart() const;
    bool CanStop() const;
    // The replay buffer streams or its encoder is starting: Stop recording
    // has nothing to stop then.
    bool ReplayCaptures() const;
    bool IsListening() const { return m_server.IsListening(); }
    // The port listened on, which the encoder is told; 0 when none.
    int ListeningPort() const { return m_server.Port(); }
    // Connections accepted since the program started; none before it first
    // listened.
    std::optional<int> RecordingsAccepted() const;
    // Whole seconds the current stream has recorded, its pauses left out;
    // -1 when none.
    long ElapsedSeconds() const { return RunningStream() ? RunningStream()->ElapsedSeconds() : -1; }
    size_t EncodersRunning() const { return m_recordings.size(); }
    // GIFs being made from recordings that have ended.
    size_t ConversionsRunning() const { return m_conversions.Count(); }
    // How far the oldest of them got, 0 to 100; none while none is made.
    std::optional<int> ConversionPercent() const { return m_conversions.Percent(); }
    // Something that only this program can still do for the recordings: a
    // stop sending its last frames, a save of the replay buffer asked for, a
    // GIF to make once its recording's encoder ends, or one being made. The
    // program waits for it before it ends.
    bool HasWorkLeft() const;
    // The region the current stream sends; none when nothing streams.
    const CaptureRequest* StreamedCapture() const
    {
        return RunningStream() ? &RunningStream()->Capture() : nullptr;
    }
    // What the ticks of the stream running now, or else of the last one, did.
    CaptureStats Stats() const { return RunningStream() ? RunningStream()->Stats() : m_lastStats; }
    // Whether any screen can be read: the desktop's shared stream, or X11.
    bool CanReadScreen() const { return m_grabber.CanRead(); }
    // Whether the way the screen is read can draw the mouse pointer.
    bool CanShowPointer() const { return m_grabber.CanShowPointer(); }
    // Frames from the stream the desktop shared instead of the X server.
    void UseStream(std::shared_ptr<StreamFrames> stream, const wxString& what)
    {
        m_grabber.UseStream(std::move(stream), what);
    }
    // How the screen is read, for the log.
    wxString CaptureDescription() const { return m_grabber.Description(); }
    // The level of the sound being recorded for the status bar; empty when
    // the recording has no sound.
    wxString SoundLevelText() const;
    // How long from now until the recording streamed has run `length` from
    // its first frame: the time a stop after that length is due. The whole
    // length while nothing streams or frame 0's time is not known yet.
    std::chrono::milliseconds TimeUntilRecorded(std::chrono::seconds length) const;
    // Syncs of a recording's file to the disk so far.
    long FileSyncs() const { return m_syncer.Completed(); }

private:
    void OnEventLine(const wxString& line);
    void OnConnection(wxSocketBase* sock);
    // The stream open now: the streamed recording's or the live client's.
    CaptureSession* RunningStream() const;
    bool BeginLiveStream(wxSocketBase* sock, const CaptureRequest& capture);
    void OnStreamEnded(const CaptureStats& stats);
    // The window recorded has gone: what records it stops as Stop does,
    // once the grab that found it out has returned.
    void OnSourceEnded(const wxString& why);
    void OnRecordingEnded(RecordingInProgress& recording,
                          const RecordingInProgress::Ending& ending);
    // Begins the GIF of what was written into `intermediate`, `length`
    // long: a recording whose encoder has ended, or a save of the replay
    // buffer; its end is told as that of `kind`.
    void StartConversion(const GifPlan& plan, const wxString& intermediate,
                         std::chrono::milliseconds length, RecordingEnd::Kind kind);
    void OnConversionEnded(const RecordingEnd& end);
    void Finished(const RecordingEnd& end);
    void CancelUnconnectedEncoders();
    void EndEncodersThatDoNotConnect();
    void EndEncodersThatDoNotFinish();
    void OnHousekeeping(wxTimerEvent& event);
    void OnCountdownTick(wxTimerEvent& event);
    void ScheduleCountdownTick();
    // Stop during the countdown: nothing was launched, and nothing failed.
    void CancelCountdown();
    bool Launch(const RecordingRequest& request, const EncodingOptions& options);
    void UpdateHousekeeping();
    void ApplyPendingPort();
    void Changed();
    void NotStarted(const wxString& why);
    // Whether a new capture may be launched now; the pane says why not.
    bool ReadyToLaunch(const wxString& busyLine);
    ReplayBuffer* BufferOf(const RecordingInProgress& recording) const;
    void PollReplays();

    RecorderObserver& m_observer;
    bool m_observing = true;  // false once the recorder is being destroyed
    FrameSource& m_grabber;
    FrameServer m_server;
    // The stream of a client that is none of the launched encoders; kept
    // once closed until the next such client.
    std::unique_ptr<CaptureSession> m_liveStream;
    CaptureStats m_lastStats;
    FileSyncer m_syncer;
    wxTimer m_housekeeping;

    // A Start waiting for its countdown to end, and what it will launch.
    struct CountingStart
    {
        RecordingRequest request;
        EncodingOptions options;
        Countdown countdown;
    };
    std::optional<CountingStart> m_countingDown;
    wxTimer m_countdownTimer;

    // Launched, until their encoders end.
    std::vector<std::unique_ptr<RecordingInProgress>> m_recordings;
    // Replay buffers, the armed one and those stopped whose encoder or
    // saves have not ended yet; each one's encoder is among the recordings.
    std::vector<std::unique_ptr<ReplayBuffer>> m_replays;
    RecordingInProgress* m_streamed = nullptr;  // the recording whose stream is open, if any
    // Made from ended recordings, until each GIF is written or failed.
    GifConversions m_conversions;
    std::optional<int> m_shownPercent;
    ConnectionGate m_gate;
    CaptureRequest m_liveCapture;

    bool m_everListened = false;
    int m_accepted = 0;
    int m_triedPort = 0;
    std::optional<int> m_pendingPort;
    long m_shownSeconds = -1;
    // The next sync of the file being written: once a second of the clock,
    // paused or not.
    std::chrono::steady_clock::time_point m_nextSync;
};

#endif
