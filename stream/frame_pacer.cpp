/*
 * Turns elapsed clock time, less the pauses, into a count of frames asked for, and weighs it
 * against the frames sent and given up. A caller asks FramesDue or FramesOwed first, which also
 * refreshes that count and trims the backlog, then reports what went out through Sent. Sent logs
 * unbroken runs, from which EndOfFramesSent maps a frame count back to the clock.
 */
#include "frame_pacer.h"

#include <algorithm>
#include <utility>

FramePacer::FramePacer(Clock::duration period, int maxPerTick, int maxBacklog)
    : m_period(period), m_maxPerTick(maxPerTick), m_maxBacklog(maxBacklog)
{
}

void FramePacer::Start(Clock::time_point now)
{
    m_started = true;
    m_start = now;
    m_sent = 0;
    m_givenUp = 0;
    m_expected = 0;
    m_paused = false;
    m_pausedBefore = Clock::duration::zero();
    m_runs.clear();
    m_newlyGivenUp.clear();
}

void FramePacer::Sent(int frames)
{
    if (frames <= 0)
        return;
    const auto at = NextFrameTime();
    // A run goes on only if this frame falls right where it ends. With a 50 ms period, 10 frames
    // from 0 end at 500 ms; after 3 given up the next belongs at 650 ms and opens a new run.
    if (m_runs.empty() ||
        m_runs.back().at + (m_sent - m_runs.back().first) * m_period != at)
        m_runs.push_back({m_sent, at});
    m_sent += frames;
}

std::vector<FramePacer::Stretch> FramePacer::TakeGivenUp()
{
    return std::exchange(m_newlyGivenUp, {});
}

FramePacer::Clock::time_point FramePacer::NextFrameTime() const
{
    return m_start + m_pausedBefore + (m_sent + m_givenUp) * m_period;
}

FramePacer::Clock::time_point FramePacer::EndOfFramesSent(long frames) const
{
    if (frames <= 0 || m_runs.empty())
        return m_start;
    frames = std::min(frames, m_sent);
    // The last run that starts before the last of those frames.
    auto run = std::upper_bound(m_runs.begin(), m_runs.end(), frames - 1,
                                [](long frame, const Run& r) { return frame < r.first; });
    // The first run begins at frame 0 and frames is at least 1, so there is a run to step back to.
    --run;
    return run->at + (frames - run->first) * m_period;
}

void FramePacer::Pause(Clock::time_point now)
{
    // Starting here leaves frame 0 owed during the pause.
    if (!m_started)
        Start(now);
    if (m_paused)
        return;
    m_paused = true;
    m_pausedAt = now;
}

void FramePacer::Resume(Clock::time_point now)
{
    if (!m_paused)
        return;
    m_paused = false;
    m_pausedBefore += std::max(now - m_pausedAt, Clock::duration::zero());
}

FramePacer::Clock::duration FramePacer::PausedFor(Clock::time_point now) const
{
    if (!m_paused)
        return m_pausedBefore;
    return m_pausedBefore + std::max(now - m_pausedAt, Clock::duration::zero());
}

int FramePacer::FramesDue(Clock::time_point now)
{
    return std::min(FramesOwed(now), m_maxPerTick);
}

int FramePacer::FramesOwed(Clock::time_point now)
{
    if (!m_started)
        Start(now);
    // The clock stands still while paused, and the pauses are no part of
    // the time line.
    const auto at = m_paused ? m_pausedAt : now;
    const auto elapsed = std::max(at - m_start - m_pausedBefore, Clock::duration::zero());
    // Frame 0 is due at zero elapsed, hence the one added: 120 ms at a 50 ms period asks for 3
    // frames.
    m_expected = static_cast<long>(elapsed / m_period) + 1;

    long backlog = m_expected - m_sent - m_givenUp;
    if (backlog > m_maxBacklog)
    {
        // The oldest frames owed go: the ones kept stand for the latest
        // stretch of the clock.
        const auto from = NextFrameTime();
        // The stretch must be taken before m_givenUp grows, since NextFrameTime counts it.
        m_newlyGivenUp.push_back({from, from + (backlog - m_maxBacklog) * m_period});
        m_givenUp += backlog - m_maxBacklog;
        backlog = m_maxBacklog;
    }
    return static_cast<int>(std::max<long>(backlog, 0));
}

int FramePacer::MillisecondsToNextFrame(Clock::time_point now) const
{
    using std::chrono::milliseconds;
    const auto period = std::chrono::ceil<milliseconds>(m_period).count();
    if (!m_started || m_paused)
        return static_cast<int>(period);
    // Frames count from 0, so m_expected, as FramesOwed last left it, is the number of the next
    // frame to fall due.
    const auto next = m_start + m_pausedBefore + m_period * m_expected;
    const auto left = std::chrono::ceil<milliseconds>(next - now).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 1, period));
}

FramePacer PacerAt(int framesPerSecond)
{
    return FramePacer(FramePeriod(framesPerSecond), 4, 2 * framesPerSecond);
}
