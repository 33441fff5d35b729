// When a record stream's samples were captured, and whether its source has
// stalled, from the server's own timing of the stream rather than from when
// the samples happen to arrive: a source may deliver in bursts (a monitor
// whose sink renders a second or two ahead of what it plays, a card with
// long fragments), and a burst that is late or early is neither lost time
// nor a stall. Display-free, fed with times, so that it is tested with
// made-up timings.
#ifndef TARVION_CAPTURE_TIMING_H
#define TARVION_CAPTURE_TIMING_H

#include "sound_format.h"

#include <chrono>
#include <cstddef>
#include <optional>

// The server's timing of a record stream, as of its last update.
struct StreamTiming
{
    // What the source itself holds before handing it on: a card's buffer.
    std::chrono::microseconds sourceHolds{0};
    // How far ahead of playing them the sink renders, for a monitor's
    // stream; none for other sources.
    std::chrono::microseconds sinkAhead{0};
};

// The length of `frames` frames at kSoundRate.
SoundClock::duration FramesDuration(size_t frames);

// When the first of `waitingFrames` frames waiting in the stream at `now`
// was captured: the last of them just before the source handed it on (what
// the source still holds came after it), the others one after the other
// before it. So a burst, however long and whenever it comes, is placed by
// its own end. Not the stream's latency: for a monitor it counts the sink's
// lead as well, though the server hands a monitor's samples on only once
// they can no longer be taken back, when they are heard, and that lead
// changes by seconds as players with long or short buffers come and go;
// and read between the server's updates it lags them (it never goes back).
SoundClock::time_point FirstCaptured(SoundClock::time_point now, size_t waitingFrames,
                                     const std::optional<StreamTiming>& timing);

// Where a source's delivered samples reach on the steady clock, and whether
// the source counts as stalled: only once the clock has moved on past them
// by more than the server may hold back (what the source holds, and for a
// monitor its sink's lead, which it hands over in blocks that long) without
// samples. A monitor's stream gets nothing of the block its sink rendered
// before the stream opened (a sink that resumes renders two seconds at
// once): its first samples are awaited from the end of that block.
class DeliveryWatch
{
public:
    explicit DeliveryWatch(SoundClock::time_point opened) : m_opened(opened), m_reach(opened) {}

    // `frames` frames delivered, the first captured at `first`.
    void Delivered(SoundClock::time_point first, size_t frames);
    // The server's timing of the stream, as of `now`.
    void Timed(SoundClock::time_point now, const StreamTiming& timing);

    bool Stalled(SoundClock::time_point now, SoundClock::duration after) const;

private:
    SoundClock::time_point m_opened;
    SoundClock::time_point m_reach;
    SoundClock::duration m_heldBack{0};
    bool m_delivered = false;
};

#endif
