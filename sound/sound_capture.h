// Records the sound of one or more of the server's sources through libpulse,
// a record stream each, on a thread of libpulse's own. Each chunk is handed
// on with the moment its first sample was captured, on the steady clock that
// paces the frames, taken from the server's timing of the stream (its
// latency), not from when the chunk happened to arrive.
#ifndef TARVION_SOUND_CAPTURE_H
#define TARVION_SOUND_CAPTURE_H

#include "sound_format.h"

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

    struct State;

private:
    std::unique_ptr<State> m_state;
};

#endif
