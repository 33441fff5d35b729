// One stream: the accepted connection fed with a grab of the screen every
// frame period, until it is stopped or lost. Nothing here ever waits on the
// connection: each picture is converted straight into the ring of a writer
// thread of the connection's own (FrameWriter), which sends it; a screen
// that did not change sends the last picture again without a grab; and a
// stop sends the frames still owed within a bound of its own.
#ifndef TARVION_CAPTURE_SESSION_H
#define TARVION_CAPTURE_SESSION_H

#include "capture/capture_request.h"
#include "capture_stats.h"
#include "frame_pacer.h"
#include "frame_writer.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class FrameSource;
class wxSocketBase;
class wxSocketEvent;

class CaptureSession : public wxEvtHandler
{
public:
    struct Callbacks
    {
        // A connection event line for the pane.
        std::function<void(const wxString& line)> eventLine;
        // The connection is closed: the stream is over.
        std::function<void()> ended;
        // Frames were given up: the stretch of the clock they stood for is
        // left out of the stream's time line.
        std::function<void(std::chrono::steady_clock::time_point from,
                           std::chrono::steady_clock::time_point to)>
            givenUp;
        // What the frames came from has gone (the window recorded was
        // closed): the sentence that says so. The stream goes on with the
        // last picture until it is stopped.
        std::function<void(const wxString& why)> sourceEnded;
    };

    // How long a stop may take to send the frames owed before the
    // connection is closed all the same.
    static constexpr std::chrono::seconds kFinishBound{2};
    // Frames handed to the writer and not sent yet, at most, before the
    // ticks wait on the encoder and the frames due stay owed: copies of an
    // unchanged screen count like any other, so that an encoder that stops
    // reading is given up on a still screen as on a moving one.
    static constexpr int kMaxInFlight = 6;

    CaptureSession(FrameSource& grabber, Callbacks callbacks);
    ~CaptureSession() override;

    // Takes the accepted connection and starts streaming the region. Frame 0
    // is due at once, or at `frameZero` when the encoder was told so (with
    // sound: the frames due since then go out first). False when the frame
    // cannot be had (not enough memory); the connection is then the caller's
    // to close.
    bool Begin(wxSocketBase* sock, const CaptureRequest& capture,
               std::optional<std::chrono::steady_clock::time_point> frameZero = std::nullopt);

    // Stop recording: the frames owed up to now are sent, then the
    // connection is closed; at most kFinishBound from now.
    void Finish();

    // A pause: the frames owed up to now go out, then none falls due until
    // Resume, and the paused stretch is left out of the stream's time line.
    // The connection stays open throughout, and a Finish while paused sends
    // the video as it stood.
    void Pause(std::chrono::steady_clock::time_point now);
    void Resume(std::chrono::steady_clock::time_point now);
    bool IsPaused() const { return m_sock && m_pacer.IsPaused(); }
    // The time left out of the time line by pauses up to now.
    std::chrono::steady_clock::duration PausedFor(std::chrono::steady_clock::time_point now) const
    {
        return m_pacer.PausedFor(now);
    }

    // Closes the connection at once.
    void End();

    bool IsActive() const { return m_sock != nullptr; }
    bool IsFinishing() const { return m_sock && m_finishing; }
    const CaptureRequest& Capture() const { return m_capture; }
    // Whole seconds recorded so far, the pauses left out; -1 when none.
    long ElapsedSeconds() const;
    // Frames sent whole to the connection.
    long FramesWritten() const { return m_writer ? m_writer->FramesSent() : m_framesWritten; }
    long FramesGivenUp() const { return m_pacer.FramesGivenUp(); }
    // The frames the clock asked for that are not in the stream: given up
    // while the encoder fell behind, owed at a stop but not sent in time,
    // or still being written when the connection closed.
    long FramesLeftOut() const
    {
        return std::max(m_pacer.FramesExpected() - FramesWritten(), 0L);
    }
    // Where the stream's time line starts on the clock: frame 0's due time;
    // none before it is known.
    std::optional<std::chrono::steady_clock::time_point> TimeLineStart() const
    {
        return m_pacer.IsStarted() ? std::optional(m_pacer.StartTime()) : std::nullopt;
    }
    // How far the time line is settled at `now`: every frame before it is
    // written or was given up (and told), and a pause counts as settled up
    // to `now`. None before frame 0's time is known.
    std::optional<std::chrono::steady_clock::time_point> TimeLineSettled(
        std::chrono::steady_clock::time_point now) const;
    // Where the frames written so far end on the clock.
    std::chrono::steady_clock::time_point TimeLineWritten() const
    {
        return m_pacer.EndOfFramesSent(FramesWritten());
    }
    // What the ticks of the current or last stream did.
    CaptureStats Stats() const;

private:
    using Clock = FramePacer::Clock;

    void OnTimer(wxTimerEvent& event);
    void OnSocketEvent(wxSocketEvent& event);
    void Tick();
    void ContinueFinishing();
    bool SendGrab(int copies);
    bool InFlight() const { return m_writer && m_writer->InFlight() > 0; }
    void KeepTimerInStep(Clock::time_point now);
    void TellGivenUp();
    void TellSourceEnded();
    void Close();

    FrameSource& m_grabber;
    Callbacks m_callbacks;
    wxSocketBase* m_sock = nullptr;
    wxTimer m_timer;
    CaptureRequest m_capture;
    FramePacer m_pacer;
    // While the connection is open.
    std::unique_ptr<FrameWriter> m_writer;
    CaptureStats m_stats;
    Clock::time_point m_started;
    int m_timerMs = 0;
    // What the writer had sent when the connection closed.
    long m_framesWritten = 0;
    long m_sendCalls = 0;

    bool m_sourceEnded = false;  // told once
    bool m_finishing = false;
    bool m_owedQueued = false;
    int m_owed = 0;
    Clock::time_point m_finishBy;
};

#endif
