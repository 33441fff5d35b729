// What the ticks of one recording did: enough to tell a frame that waited on
// the encoder from one that the program itself was too slow for.
#ifndef TARVION_CAPTURE_STATS_H
#define TARVION_CAPTURE_STATS_H

struct CaptureStats
{
    long ticks = 0;             // timer ticks while streaming
    long grabs = 0;             // fresh pictures of the screen
    long waitingOnEncoder = 0;  // ticks that found the last frame still being written
    long early = 0;             // ticks that came before the next frame was due
    // Frames sent again as a copy of the latest picture, because they fell
    // due while the encoder was still reading, or because a tick came late.
    long repeatsAfterWait = 0;
    long repeatsAfterLateTick = 0;

    // From the pacer: frames the clock asked for, sent, and given up.
    long framesDue = 0;
    long framesSent = 0;
    long framesGivenUp = 0;

    void Waiting()
    {
        ++ticks;
        ++waitingOnEncoder;
        m_waitedSinceGrab = true;
    }
    void Early()
    {
        ++ticks;
        ++early;
    }
    void Grabbed(int copies)
    {
        ++ticks;
        ++grabs;
        (m_waitedSinceGrab ? repeatsAfterWait : repeatsAfterLateTick) += copies - 1;
        m_waitedSinceGrab = false;
    }

private:
    bool m_waitedSinceGrab = false;
};

#endif
