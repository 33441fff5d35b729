// Keeps the frame stream on the clock. The encoder takes one frame as a
// period of video, so a tick that comes late, or is skipped while the encoder is
// still reading the previous frame, must be made up by sending the latest
// grab again; otherwise the video plays faster than what happened.
#ifndef TARVION_FRAME_PACER_H
#define TARVION_FRAME_PACER_H

#include "capture/frame_rate.h"

#include <chrono>
#include <vector>

class FramePacer
{
public:
    using Clock = std::chrono::steady_clock;
    // A stretch of the clock's time line.
    struct Stretch
    {
        Clock::time_point from;
        Clock::time_point to;
    };

    // At most maxPerTick frames go out at one tick, and a lag beyond
    // maxBacklog frames is given up, so a long stall (a suspended machine,
    // an encoder that stopped reading) never turns into a burst of copies.
    explicit FramePacer(Clock::duration period = FramePeriod(kDefaultFramesPerSecond),
                        int maxPerTick = 4, int maxBacklog = 40);

    // Starts the clock: the first frame is due at once.
    void Start(Clock::time_point now);
    bool IsStarted() const { return m_started; }
    Clock::time_point StartTime() const { return m_start; }

    // How many frames to send now to be on time (0 when early).
    int FramesDue(Clock::time_point now);

    // Every frame owed up to now, however many ticks they stand for (still
    // within the backlog): what a recording ended on purpose sends last.
    int FramesOwed(Clock::time_point now);

    // Milliseconds from now to the next frame's due time, rounded up, at
    // least 1 and at most one period: the interval that puts the next tick
    // right on time.
    int MillisecondsToNextFrame(Clock::time_point now) const;

    // Stops the clock: no frame falls due until Resume, and the frames owed
    // stay those of the moment of the pause, so that a stop while paused
    // sends the video as it stood.
    void Pause(Clock::time_point now);
    // Runs the clock on from where it stopped: the paused stretch is left
    // out of the time line, and the frame after it follows the one before.
    void Resume(Clock::time_point now);
    bool IsPaused() const { return m_paused; }
    // The time left out by pauses up to now, the current one included.
    Clock::duration PausedFor(Clock::time_point now) const;

    // Records frames handed to the stream: the next ones on the time line.
    void Sent(int frames);

    // Each run of frames given up since the last call, as the stretch of
    // the time line those frames stood for: the stream leaves it out, and
    // whatever runs beside the frames must leave out the same.
    std::vector<Stretch> TakeGivenUp();
    // Where on the clock the next frame sent belongs: the time line up to
    // there is settled, every frame before it sent or given up.
    Clock::time_point NextFrameTime() const;
    // Where on the clock the first `frames` frames sent end, the stretches
    // given up and the pauses between them included.
    Clock::time_point EndOfFramesSent(long frames) const;

    long FramesSent() const { return m_sent; }
    long FramesGivenUp() const { return m_givenUp; }
    // Frames the clock asked for since the start, at the last FramesDue call.
    long FramesExpected() const { return m_expected; }

private:
    Clock::duration m_period;
    int m_maxPerTick;
    int m_maxBacklog;
    bool m_started = false;
    Clock::time_point m_start;
    long m_sent = 0;
    long m_givenUp = 0;
    long m_expected = 0;
    bool m_paused = false;
    Clock::time_point m_pausedAt;
    Clock::duration m_pausedBefore{};  // by the pauses that have ended
    // Runs of frames sent one after the other on the time line: a new run
    // starts after frames given up or a pause.
    struct Run
    {
        long first;  // the number of its first frame among those sent
        Clock::time_point at;
    };
    std::vector<Run> m_runs;
    std::vector<Stretch> m_newlyGivenUp;
};

// The pacer of a recording at that rate: a stall is given up after the same
// two seconds at any rate, so that a faster rate loses no more to a late
// timer than the default one does.
FramePacer PacerAt(int framesPerSecond);

#endif
