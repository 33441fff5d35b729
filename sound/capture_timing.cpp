#include "capture_timing.h"

#include <algorithm>

SoundClock::duration FramesDuration(size_t frames)
{
    return std::chrono::duration_cast<SoundClock::duration>(
        std::chrono::duration<double>(static_cast<double>(frames) / kSoundRate));
}

SoundClock::time_point FirstCaptured(SoundClock::time_point now, size_t waitingFrames,
                                     const std::optional<StreamTiming>& timing)
{
    const auto held = timing ? SoundClock::duration(timing->sourceHolds) : SoundClock::duration(0);
    return now - held - FramesDuration(waitingFrames);
}

void DeliveryWatch::Delivered(SoundClock::time_point first, size_t frames)
{
    // The first samples set where delivery has reached; after them, a burst
    // stamped earlier than the last never takes the reach back.
    const auto end = first + FramesDuration(frames);
    m_reach = m_delivered ? std::max(m_reach, end) : end;
    m_delivered = true;
}

void DeliveryWatch::Timed(SoundClock::time_point /*now*/, const StreamTiming& timing)
{
    m_heldBack = SoundClock::duration(timing.sourceHolds) + SoundClock::duration(timing.sinkAhead);
    // Before the first samples they are awaited from the end of the block
    // the sink rendered as the stream opened, not from each update's time:
    // updates come every second or so, and a source that never delivers
    // would otherwise be seen to stall and recover at each of them.
    if (!m_delivered)
        m_reach = std::max(m_reach, m_opened + m_heldBack);
}

bool DeliveryWatch::Stalled(SoundClock::time_point now, SoundClock::duration after) const
{
    return now - m_reach > after + m_heldBack;
}
