// Records the sound of one or more of the server's sources through libpulse,
// a record stream each, on a thread of libpulse's own. Each chunk is handed
// on with the moment its first sample was captured, on the steady clock that
// paces the frames: all that waits in the stream is placed back from the
// moment it is read, less what the source still holds by the server's
// timing (see FirstCaptured in capture_timing.h), so that a burst, late or
// not, lands where it was captured.
#ifndef TARVION_SOUND_CAPTURE_H
#define TARVION_SOUND_CAPTURE_H

#include "sound_format.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The size of the fragments asked of the server: short ones make even a
// monitor, which the server would otherwise fill in long bursts, deliver
// regularly.
inline constexpr std::chrono::milliseconds kSoundFragment{20};

class SoundCapture
{
public:
    // Interleaved float stereo at kSoundRate; called on the capture's thread.
    using ChunkHandler = std::function<void(int source, const float* samples, size_t frames,
                                            SoundClock::time_point captured)>;

    // Opens a record stream per source (an empty name is the default
    // source). Returns at once; the streams come up on their own.
    SoundCapture(const std::vector<std::string>& sources, ChunkHandler onChunk);
    // Stops the thread: no handler runs once this has returned.
    ~SoundCapture();

    SoundCapture(const SoundCapture&) = delete;
    SoundCapture& operator=(const SoundCapture&) = delete;

    // Waits until every stream records or has failed, or until the deadline.
    void WaitUntilRecording(SoundClock::time_point deadline);

    // Whether the source's stream has ended (the server or the source went
    // away); its libpulse error then.
    bool Ended(int source) const;

    // Whether the source has stalled: the clock has moved on by more than
    // `after` past the samples it delivered, by the server's timing of its
    // stream (see DeliveryWatch), or nothing came from a stream that never
    // recorded.
    bool Stalled(int source, SoundClock::time_point now, SoundClock::duration after) const;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

#endif
