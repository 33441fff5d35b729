// One recording: its encoder, the stream its frames go through (its own
// CaptureSession, made when its encoder connects), the sound recorded for
// it, and where it stands from the launch to the encoder's end. Its sound
// follows its stream's time line: pauses, frames given up, the end.
#ifndef TARVION_RECORDING_H
#define TARVION_RECORDING_H

#include "capture/capture_request.h"
#include "encoder/encoder_process.h"
#include "encoder/encoder_report.h"
#include "gif_conversion.h"
#include "recording_end.h"
#include "sound/sound_recording.h"
#include "stream/capture_session.h"
#include "stream/connection_gate.h"
#include "stream/sound_stream.h"

#include <wx/string.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FrameSource;
class wxSocketBase;

class RecordingInProgress : private EncoderOwner
{
public:
    using Clock = std::chrono::steady_clock;

    // What its end comes to once the encoder has ended.
    struct Ending
    {
        EncoderEnd encoder;
        bool videoWritten = false;
        // The pane's line of it.
        wxString line;
        // Nothing had told of this end before its line was logged.
        bool lineOwed = false;
        // What the observer is told.
        RecordingEnd told;
        // A replay buffer that ended otherwise than stopped.
        bool failed = false;
    };
    // What the recorder does with the end of a recording's encoder; it may
    // destroy the recording.
    using EndedCallback =
        std::function<void(RecordingInProgress& recording, const Ending& ending)>;
    // What the recorder hears of its stream.
    struct StreamEvents
    {
        // A connection event line for the pane.
        std::function<void(const wxString& line)> eventLine;
        // The connection is closed, after the recording has taken what its
        // stream did; not called once the recording is being destroyed.
        std::function<void()> ended;
        // What the frames came from has gone (the window recorded was
        // closed), with the sentence that says so.
        std::function<void(const wxString& why)> sourceEnded;
    };

    // To write `output` with the region of `capture`; with the sound when
    // one is given, recording already.
    RecordingInProgress(const wxString& output, const CaptureRequest& capture,
              std::unique_ptr<SoundRecording> sound, EndedCallback ended);
    // An encoder still running finishes its file on its own; a stream still
    // open is closed first.
    ~RecordingInProgress() override;
    RecordingInProgress(const RecordingInProgress&) = delete;
    RecordingInProgress& operator=(const RecordingInProgress&) = delete;

    // Starts the encoder with the arguments, in `workingFolder` when one is
    // given: 0, or as EncoderProcess::Launch says why not.
    int Launch(const std::vector<wxString>& args, const wxString& workingFolder = wxString());

    // Its encoder writes the replay buffer's pieces, not a video: its end
    // is told as the buffer's (stopped, or failed), and no file is its.
    void WriteReplayBuffer() { m_replayBuffer = true; }
    bool WritesReplayBuffer() const { return m_replayBuffer; }
    // The program ends: its encoder is ended at once, with every process it
    // started, and its end is told to nobody. Returns once they are gone,
    // or after a moment.
    void EndNow();

    const wxString& Output() const { return m_output; }
    bool HasSound() const { return m_sound != nullptr; }
    const CaptureRequest& Capture() const { return m_capture; }
    // A recording into a GIF: its output is the intermediate, which is made
    // into the GIF once its encoder has written it. Its end then says
    // nothing of a video, which is the GIF's to tell; an end without a
    // video keeps what was recorded as an MP4.
    void ConvertToGif(GifPlan plan) { m_gif = std::move(plan); }
    const std::optional<GifPlan>& Gif() const { return m_gif; }
    bool Connected() const { return m_connected; }
    bool Cancelled() const { return m_cancelled; }
    // The connection it waits for, as the gate is told of it; none once it
    // has all it needs.
    std::optional<WaitingConnection> Waiting() const;

    // Its encoder's frames connection: streams its region, grabbed from
    // `frames`, on a stream of its own, frame 0 at the sound's time 0 when
    // there is sound. False when the frame cannot be had; the connection is
    // then the caller's to close.
    bool BeginStreaming(FrameSource& frames, wxSocketBase* sock, StreamEvents events);
    // Its stream, open or closed; none before its encoder connected.
    CaptureSession* Stream() const { return m_session.get(); }
    // The line that told of its end already, which needs no other.
    void EndToldBy(const wxString& line) { m_reportedLine = line; }
    // Its encoder's second connection: the sound goes over it.
    void TakeSoundConnection(wxSocketBase* sock);
    // A pause and its end, at one moment for the frames and the sound.
    void Pause(Clock::time_point now);
    void Resume(Clock::time_point now);
    // Frames given up: their stretch of the clock is left out of the sound.
    void LeaveOut(Clock::time_point from, Clock::time_point to);
    // Stop: the encoder gets a bound to complete its file, and the sound
    // ends after the frame due last. The stream is finished by the caller.
    void Finish();
    // "Sound ▮▮▮▯▯▯▯▯" for the status bar; empty without sound.
    wxString SoundLevelText() const;

    // Stop came before its encoder connected: the encoder is ended. Returns
    // the process group its processes are known by once it is reaped.
    long Cancel();
    // Its encoder has not connected within `bound` of its launch: it is
    // ended, with a line that tells of its end.
    bool ConnectOverdue(Clock::time_point now, std::chrono::seconds bound) const;
    void GiveUpConnecting(std::chrono::seconds bound);
    // Its encoder was asked to end `grace` ago and is still there: killed.
    void KillIfStillThere(Clock::time_point now, std::chrono::seconds grace);
    // Its encoder has not completed its file within the bound Stop gave it:
    // it is killed, a line tells of it, and its video counts as failed.
    bool FinishOverdue(Clock::time_point now) const;
    void EndHung();
    // Reads what the encoder wrote on its error output so far.
    void ReadEncoderOutput();

private:
    void OnEncoderEnded(EncoderProcess& encoder, int exitCode) override;
    Ending Conclude(const EncoderProcess& encoder, int exitCode) const;
    Ending ConcludeReplayBuffer(Ending ending) const;
    // Logs the end's line if nothing told of it yet, and removes an empty
    // file.
    void Tell(const Ending& ending) const;
    // No GIF will come: what was recorded is kept, and the end says where.
    void KeepWhatWasRecorded(Ending& ending) const;
    void FinishSound(std::optional<Clock::time_point> framesEnd);
    // The stream is over: the sound ends after the last frame written.
    void StreamEnded();
    void TakeFrameCounts();

    wxString m_output;
    CaptureRequest m_capture;
    std::unique_ptr<SoundRecording> m_sound;
    // The sound's writer once its connection is taken; goes before the sound.
    std::unique_ptr<SoundStream> m_soundStream;
    EndedCallback m_ended;
    EncoderProcess* m_encoder = nullptr;  // deletes itself once it has ended
    // Made when its encoder connects; kept once closed, for its figures.
    std::unique_ptr<CaptureSession> m_session;
    StreamEvents m_streamEvents;
    // Its session while it streams and its encoder has not ended.
    CaptureSession* m_stream = nullptr;

    // With sound, frame 0 is due at the moment the encoder was launched: the
    // sound's time 0.
    std::optional<Clock::time_point> m_frameZero;
    bool m_replayBuffer = false;
    bool m_connected = false;  // its encoder was given a connection
    bool m_cancelled = false;  // Stop ended it before it connected
    bool m_timedOut = false;   // ended because it did not connect in time
    bool m_hung = false;       // ended because it did not complete its file in time
    // The line that told of its end instead of the usual one, if any.
    std::optional<wxString> m_reportedLine;
    // Set at Stop: by when its encoder must have completed its file, and how
    // long that gave it.
    std::optional<Clock::time_point> m_finishBy;
    std::chrono::milliseconds m_finishBound{0};
    long m_framesStreamed = 0;
    long m_framesGivenUp = 0;
    std::optional<GifPlan> m_gif;
};

#endif
