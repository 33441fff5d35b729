// What the ticks of one recording did: enough to tell a frame that waited on
// the encoder from one that the program itself was too slow for.
#ifndef TARVION_CAPTURE_STATS_H
#define TARVION_CAPTURE_STATS_H

#include "capture/frame_rate.h"

#include <chrono>

class CaptureStats
{
public:
    using Duration = std::chrono::steady_clock::duration;

    long ticks = 0;             // timer ticks while streaming
    long grabs = 0;             // fresh pictures of the screen
    long unchanged = 0;         // ticks whose screen had not changed: the last picture again
    long waitingOnEncoder = 0;  // ticks that found the last frame still being written
    long early = 0;             // ticks that came before the next frame was due
    long writeCalls = 0;        // sends to the connection, whole or partial

    // Frames sent again as a copy of the latest picture, because they fell
    // due while the encoder was still reading the previous one, because the
    // program's own work since the last tick outlasted a tick period, or
    // because the timer came late while the program was idle (a busy
    // machine).
    long repeatsAfterWait = 0;
    long repeatsAfterOwnWork = 0;
    long repeatsAfterLateTimer = 0;

    // Time the program spent in its ticks and writes, in all and at most in
    // one tick's period.
    Duration work{};
    Duration longestWork{};

    // From the pacer: when its clock started (the first tick), the frames
    // that clock asked for, sent, and given up.
    std::chrono::steady_clock::time_point started{};
    long framesDue = 0;
    long framesSent = 0;
    long framesGivenUp = 0;

    explicit CaptureStats(Duration period = FramePeriod(kDefaultFramesPerSecond)) : m_period(period) {}

    void Waiting()
    {
        ++ticks;
        ++waitingOnEncoder;
        m_waitedSinceGrab = true;
        EndTickPeriod();
    }
    void Early()
    {
        ++ticks;
        ++early;
        EndTickPeriod();
    }
    // A tick that sent frames: a fresh picture, or the last one again where
    // the screen had not changed.
    void Grabbed(int copies, bool fresh = true)
    {
        ++ticks;
        ++(fresh ? grabs : unchanged);
        const long repeats = copies - 1;
        if (m_waitedSinceGrab)
            repeatsAfterWait += repeats;
        else if (m_workSinceTick >= m_period)
            repeatsAfterOwnWork += repeats;
        else
            repeatsAfterLateTimer += repeats;
        m_waitedSinceGrab = false;
        EndTickPeriod();
    }
    void Worked(Duration d)
    {
        work += d;
        m_workSinceTick += d;
    }

private:
    void EndTickPeriod()
    {
        if (m_workSinceTick > longestWork)
            longestWork = m_workSinceTick;
        m_workSinceTick = Duration::zero();
    }

    Duration m_period;
    Duration m_workSinceTick{};
    bool m_waitedSinceGrab = false;
};

// Adds the time a piece of work takes, from its making to its end, to the
// recording's figures.
class WorkTimer
{
public:
    explicit WorkTimer(CaptureStats& stats)
        : m_stats(stats), m_began(std::chrono::steady_clock::now())
    {
    }
    ~WorkTimer() { m_stats.Worked(std::chrono::steady_clock::now() - m_began); }
    WorkTimer(const WorkTimer&) = delete;
    WorkTimer& operator=(const WorkTimer&) = delete;

private:
    CaptureStats& m_stats;
    std::chrono::steady_clock::time_point m_began;
};

#endif
