// Places the samples of one or two sources on the frames' time line: output
// sample k belongs at timeZero + k / kSoundRate on the steady clock. Each
// source hands over chunks with the capture time of their first sample; the
// synchroniser fills missing time with silence, drops what came before time
// zero, follows a sound card whose clock runs fast or slow by stretching or
// squeezing its samples a little, and mixes the sources.
//
// It takes its times from the caller and never reads a clock, so that it is
// tested with made-up times. Not thread-safe: the caller holds a lock.
#ifndef TARVION_SOUND_SYNCHRONISER_H
#define TARVION_SOUND_SYNCHRONISER_H

#include "sound_format.h"
#include "stamp_fit.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// How far a source's samples may stray from their place before they are
// moved there at once (silence inserted, or samples dropped), rather than
// brought back smoothly.
inline constexpr double kSoundResyncSeconds = 0.040;
// The largest stretch of a source's samples: 0.3 % of their rate, which no
// one hears, and three times the drift of a poor sound card.
inline constexpr double kSoundMaxStretch = 0.003;

class SoundSynchroniser
{
public:
    SoundSynchroniser(int sources, SoundClock::time_point timeZero);

    // Interleaved stereo samples in [-1, 1]; `captured` is when the first one
    // was captured.
    void Add(int source, const float* samples, size_t frames, SoundClock::time_point captured);

    // Appends the output from where the last call ended up to `until`
    // (exclusive) to `out`, as interleaved 16-bit stereo.
    void Produce(SoundClock::time_point until, std::vector<int16_t>& out);

    // Leaves the time from `from` to `to` out of the output: the output
    // carries on from `to` once it reaches `from`, and what the sources
    // captured in between is dropped. For the time before the first frame,
    // and for frames given up. Each source is placed afresh after it, so
    // that a stretch shorter than kSoundResyncSeconds moves none of them.
    void LeaveOut(SoundClock::time_point from, SoundClock::time_point to);

    // From `from` on, the output is made but thrown away, until Resume: the
    // sources' samples of a pause are used up as they come, so none of them
    // piles up however long it lasts, and the output carries on from `to`
    // with what came after. Unlike LeaveOut, the end need not be known yet.
    void Pause(SoundClock::time_point from);
    void Resume(SoundClock::time_point to);

    // Keeps at most `frames` samples of each source waiting: the oldest
    // beyond go, and silence takes their place in the output, so that what
    // follows keeps its time. The number of frames dropped.
    size_t LimitWaiting(size_t frames);

    long long FramesProduced() const { return m_produced; }
    // Where on the steady clock the next output sample belongs.
    SoundClock::time_point NextTime() const;
    // The current speed of a source's samples against the output (1 is
    // none; above 1 they are squeezed).
    double Speed(int source) const { return m_sources[source].speed; }
    // How often a source was moved at once after its first placing: a
    // stall, or a clock step; never for drift.
    int Moves(int source) const { return m_sources[source].moves; }

private:
    struct Source
    {
        std::deque<float> samples;  // interleaved, not yet used
        double position = 0;        // fraction of a frame already used
        bool started = false;
        bool aligned = false;       // placed once; from then on smooth changes
        double nextCount = 0;       // time of the next sample added, by their count
        double headCount = 0;       // time of samples[0], by their count
        StampFit stamps;            // the capture stamps less the count
        int suspects = 0;           // the last stamps off the line, the same way
        double suspectJumps = 0;    // how far, added up
        double suspectFrom = 0;     // the count of the first of them
        double stepAt = 0;          // the count at the last stall or step
        int stampsSinceStep = 0;    // and the stamps since, while they move the line
        double speed = 1;
        int moves = 0;
    };
    struct Gap
    {
        double from;
        double to;
    };

    double Seconds(SoundClock::time_point t) const;
    // Where the next output sample belongs, in seconds from time zero.
    double NextSeconds() const;
    // Moves a source's samples after a stall or a step of its clock.
    static void TakeStep(Source& source);
    // Writes this source's next `frames` frames, added into `mix`.
    void MixSource(Source& source, double outputTime, size_t frames, float* mix);

    SoundClock::time_point m_timeZero;
    std::vector<Source> m_sources;
    std::deque<Gap> m_gaps;
    std::deque<Gap> m_pauses;  // `to` is far ahead while a pause lasts
    long long m_discarded = 0;  // frames made during pauses and thrown away
    double m_skipped = 0;  // seconds left out so far
    long long m_produced = 0;
};

// Adds a sample to a mix so that the sum never clips: below 3/4 of full
// scale it is the plain sum, above it bends smoothly towards full scale.
float LimitMix(float sum);

#endif
