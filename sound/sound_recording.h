// A recording's sound, from the sources to what the encoder is sent: the
// capture opened at Start, and the synchroniser that puts the samples on the
// frames' time line, made into PCM (s16le, 48 kHz, stereo) for the writer of
// the encoder's second connection (MadeSound). It runs on the window's event
// loop and never holds it: the sound is made from what has arrived, silence
// where nothing has.
#ifndef TARVION_SOUND_RECORDING_H
#define TARVION_SOUND_RECORDING_H

#include "capture/frame_rate.h"
#include "made_sound.h"
#include "sound_capture.h"
#include "sound_level.h"
#include "sound_sources.h"
#include "sound_synchroniser.h"

#include <wx/event.h>
#include <wx/timer.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class SoundRecording : public wxEvtHandler
{
public:
    // How far behind the clock the sound is made: what the sources have
    // delivered by then is placed, anything still missing is silence.
    static constexpr std::chrono::milliseconds kLag{250};

    // Opens the sources (server names; empty for the default source) and
    // waits until they record, a fraction of a second at most, so that the
    // sound of frame 0 has been captured when the encoder starts. Sample 0
    // is the sound captured `shiftMicros` before frame 0 (see
    // sound_shift.h).
    SoundRecording(const std::vector<wxString>& sources, long long shiftMicros);
    ~SoundRecording() override;

    // The moment of frame 0: the frames are paced from it.
    SoundClock::time_point FrameZero() const { return m_frameZero; }

    bool AwaitsConnection() const { return !m_made.HasTaker() && !m_done; }

    // What is made for the encoder's connection, for its writer to take. The
    // writer is told after each making; the sound made before it came waits
    // there for it, a minute at most.
    MadeSound& Made() { return m_made; }

    // A pause of the frames from `at` on, and its end: the sound of the
    // stretch between is left out of the file, the two sides joined. Both
    // times are on the frames' time line, as the frames' pacer takes them.
    void Pause(SoundClock::time_point at);
    void Resume(SoundClock::time_point at);
    bool IsPaused() const { return m_paused; }

    // How far the frames' time line is settled (see
    // CaptureSession::TimeLineSettled): the sound is made no further, so
    // that a stretch the frames give up later has not been made yet. Until
    // it is given, the sound waits at frame 0.
    void FollowFrames(std::function<SoundClock::time_point()> settled)
    {
        m_framesSettled = std::move(settled);
    }
    // Frames given up: the sound of the stretch between, on the frames'
    // time line, is left out of the file as the frames are.
    void LeaveOut(SoundClock::time_point from, SoundClock::time_point to);

    // The sound ends at `end` on the frames' time line: what is owed up to
    // then is made, then the sound is over and its writer closes the
    // connection. Called again with an earlier end (the last frames owed
    // never reached the encoder), it ends there instead.
    void Finish(SoundClock::time_point end);
    bool Done() const { return m_done; }

    // "Sound ▮▮▮▯▯▯▯▯" for the status bar.
    wxString LevelText() const;

private:
    void OnTimer(wxTimerEvent& event);
    void Pump();
    void WatchSources();

    std::chrono::microseconds m_shift;  // the sound's time line ahead of the frames'
    std::vector<wxString> m_names;
    SoundClock::time_point m_frameZero;

    mutable std::mutex m_mutex;  // the capture's thread and this one
    std::unique_ptr<SoundSynchroniser> m_sync;
    std::vector<PeakMeter> m_meters;
    std::optional<SoundClock::time_point> m_firstCapture;
    std::unique_ptr<SoundCapture> m_capture;

    std::vector<std::unique_ptr<SoundSourceWatch>> m_watches;
    std::unique_ptr<std::atomic<bool>[]> m_lost;
    std::vector<bool> m_lostTold;
    std::vector<bool> m_stallTold;
    bool m_droppedTold = false;
    std::function<SoundClock::time_point()> m_framesSettled;
    SoundClock::time_point m_opened;

    wxTimer m_timer;
    MadeSound m_made;
    std::optional<SoundClock::time_point> m_end;
    SoundClock::time_point m_giveUpAt;
    bool m_done = false;
    bool m_paused = false;
};

#endif
