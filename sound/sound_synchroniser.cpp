#include "sound_synchroniser.h"

#include <algorithm>
#include <cmath>

namespace
{
// The output is made in blocks of 10 ms; a source's speed is set once per
// block, so it changes in steps too small to hear.
constexpr size_t kBlockFrames = kSoundRate / 100;
// A source's speed is its clock's drift and a correction that brings what
// is left of its error back to nothing over about kCorrectionSeconds, never
// by more than kMaxCorrection: the line its samples are placed by moves by
// milliseconds over many seconds, and the pitch must not follow faster.
constexpr double kCorrectionSeconds = 10;
constexpr double kMaxCorrection = 0.00025;
// A source's speed follows the above over about this long; with the
// correction's time, a change of the error is taken up without overshoot.
constexpr double kSpeedSmoothingSeconds = 0.5;
// Stamps off the line the same way by kStepScatter times their usual
// scatter (at least kLeastStepSeconds, at most kSoundResyncSeconds), for
// kStepStamps chunks or kStepSeconds, are a stall or a step of the source's
// clock (samples lost under load), taken at once; a single one off by
// kStallSeconds is too.
constexpr double kStepScatter = 4;
constexpr double kLeastStepSeconds = 0.005;
constexpr int kStepStamps = 3;
constexpr double kStepSeconds = 0.1;
constexpr double kStallSeconds = 0.5;
// For this long after a step, the line is set by the stamps since.
constexpr double kStepSettleSeconds = 0.5;

long long RoundFrames(double seconds)
{
    return std::llround(seconds * kSoundRate);
}

// The end of a pause not resumed yet: later than any time line reaches, and
// still a count of frames that a long long holds.
constexpr double kNotResumed = 1e9;

// Frames from `now` up to `time`, rounded up; none once the two are closer
// than a millionth of a frame, so that a block ending on a time reaches it.
long long FramesUntil(double now, double time)
{
    return static_cast<long long>(std::ceil((time - now) * kSoundRate - 1e-6));
}
}

float LimitMix(float sum)
{
    constexpr float knee = 0.75f;
    const float magnitude = std::fabs(sum);
    if (magnitude <= knee)
        return sum;
    const float bent = knee + (1 - knee) * std::tanh((magnitude - knee) / (1 - knee));
    return std::copysign(bent, sum);
}

SoundSynchroniser::SoundSynchroniser(int sources, SoundClock::time_point timeZero)
    : m_timeZero(timeZero), m_sources(static_cast<size_t>(std::max(sources, 0)))
{
}

double SoundSynchroniser::Seconds(SoundClock::time_point t) const
{
    return std::chrono::duration<double>(t - m_timeZero).count();
}

double SoundSynchroniser::NextSeconds() const
{
    return static_cast<double>(m_produced + m_discarded) / kSoundRate + m_skipped;
}

SoundClock::time_point SoundSynchroniser::NextTime() const
{
    const double seconds = NextSeconds();
    return m_timeZero + std::chrono::duration_cast<SoundClock::duration>(
                            std::chrono::duration<double>(seconds));
}

void SoundSynchroniser::Add(int index, const float* samples, size_t frames,
                            SoundClock::time_point captured)
{
    if (index < 0 || static_cast<size_t>(index) >= m_sources.size() || frames == 0)
        return;
    Source& source = m_sources[static_cast<size_t>(index)];
    const double stamp = Seconds(captured);
    if (!source.started)
    {
        source.started = true;
        source.nextCount = source.headCount = stamp;
    }

    // The samples are placed by their count, which is right from one chunk
    // to the next; the stamps, which wander with the server's timing, only
    // move the line that puts the count on the steady clock, a little each.
    // Only a jump that lasts is a stall or a step of the source's clock,
    // taken at once; a stamp alone off by a lot is a late delivery.
    const double seconds = static_cast<double>(frames) / kSoundRate;
    const double jump = stamp - source.nextCount - source.stamps.OffsetAt(source.nextCount);
    const double stepFrom = std::clamp(kStepScatter * std::sqrt(source.stamps.Scatter()),
                                       kLeastStepSeconds, kSoundResyncSeconds);
    if (std::fabs(jump) > stepFrom)
    {
        if (source.suspects == 0 || (jump > 0) != (source.suspectJumps > 0))
        {
            source.suspects = 0;
            source.suspectJumps = 0;
            source.suspectFrom = source.nextCount;
        }
        ++source.suspects;
        source.suspectJumps += jump;
        if (std::fabs(jump) > kStallSeconds || source.suspects >= kStepStamps ||
            source.nextCount + seconds - source.suspectFrom >= kStepSeconds)
            TakeStep(source);
    }
    else
    {
        source.suspects = 0;
        if (source.stampsSinceStep > 0 && source.nextCount - source.stepAt < kStepSettleSeconds)
        {
            // The step was taken from a few stamps, off by their jitter: the
            // line moves to the average of the stamps since.
            ++source.stampsSinceStep;
            source.stamps.Shift(jump / source.stampsSinceStep);
        }
        source.stamps.Add(source.nextCount, stamp - source.nextCount);
    }

    source.samples.insert(source.samples.end(), samples, samples + frames * kSoundChannels);
    source.nextCount += seconds;
}

void SoundSynchroniser::TakeStep(Source& source)
{
    const double step = source.suspectJumps / source.suspects;
    // Where the first sample after the step waits in the queue.
    const long long at = RoundFrames(source.suspectFrom - source.headCount);
    if (step > 0 && at > 0)
    {
        // Time the source did not deliver: silence in its place, so the
        // samples on either side keep theirs.
        const size_t queued = source.samples.size() / kSoundChannels;
        const size_t into = std::clamp(static_cast<size_t>(at),
                                       static_cast<size_t>(source.position) + 1, queued);
        const long long silent = RoundFrames(step);
        source.samples.insert(source.samples.begin() + static_cast<long>(into * kSoundChannels),
                              static_cast<size_t>(silent) * kSoundChannels, 0.0f);
        source.nextCount += static_cast<double>(silent) / kSoundRate;
    }
    else if (step < 0 && at > static_cast<long long>(source.position) + 1)
    {
        // The samples before the step cover time that those after it cover
        // too (the clock stepped back, or a step taken from stamps that came
        // late is undone): as many go.
        const size_t queued = source.samples.size() / kSoundChannels;
        const size_t before = std::min(static_cast<size_t>(at), queued);
        const size_t kept = static_cast<size_t>(source.position) + 1;
        const size_t count = std::min(static_cast<size_t>(RoundFrames(-step)), before - kept);
        source.samples.erase(
            source.samples.begin() + static_cast<long>((before - count) * kSoundChannels),
            source.samples.begin() + static_cast<long>(before * kSoundChannels));
        source.nextCount -= static_cast<double>(count) / kSoundRate;
        source.stamps.Shift(step + static_cast<double>(count) / kSoundRate);
    }
    else
    {
        // Nothing before it left to keep in place (the output has gone
        // past): the line moves.
        source.stamps.Shift(step);
    }
    source.stepAt = source.nextCount;
    source.stampsSinceStep = source.suspects;
    source.suspects = 0;
}

void SoundSynchroniser::LeaveOut(SoundClock::time_point from, SoundClock::time_point to)
{
    if (to > from)
        m_gaps.push_back({Seconds(from), Seconds(to)});
}

size_t SoundSynchroniser::LimitWaiting(size_t frames)
{
    size_t dropped = 0;
    for (Source& source : m_sources)
    {
        const size_t queued = source.samples.size() / kSoundChannels;
        if (queued <= frames)
            continue;
        const size_t count = queued - frames;
        source.samples.erase(source.samples.begin(),
                             source.samples.begin() + static_cast<long>(count * kSoundChannels));
        source.headCount += static_cast<double>(count) / kSoundRate;
        // Placed again where the first sample kept belongs.
        source.position = 0;
        source.aligned = false;
        dropped += count;
    }
    return dropped;
}

void SoundSynchroniser::Pause(SoundClock::time_point from)
{
    if (m_pauses.empty() || m_pauses.back().to < kNotResumed)
        m_pauses.push_back({Seconds(from), kNotResumed});
}

void SoundSynchroniser::Resume(SoundClock::time_point to)
{
    if (!m_pauses.empty() && m_pauses.back().to >= kNotResumed)
        m_pauses.back().to = std::max(Seconds(to), m_pauses.back().from);
}

void SoundSynchroniser::Produce(SoundClock::time_point until, std::vector<int16_t>& out)
{
    const double end = Seconds(until);
    std::vector<float> mix;
    for (;;)
    {
        const double now = NextSeconds();
        if (!m_gaps.empty() && FramesUntil(now, m_gaps.front().from) <= 0)
        {
            m_skipped += m_gaps.front().to - m_gaps.front().from;
            m_gaps.pop_front();
            // The output jumps ahead: each source's samples are placed
            // again, from the first captured after the jump.
            for (Source& source : m_sources)
                source.aligned = false;
            continue;
        }
        const bool paused = !m_pauses.empty() && FramesUntil(now, m_pauses.front().from) <= 0;
        if (paused && FramesUntil(now, m_pauses.front().to) <= 0)
        {
            m_pauses.pop_front();
            continue;
        }
        double blockEnd = end;
        if (!m_gaps.empty())
            blockEnd = std::min(blockEnd, m_gaps.front().from);
        if (!m_pauses.empty())
            blockEnd = std::min(blockEnd, paused ? m_pauses.front().to : m_pauses.front().from);
        const long long left = FramesUntil(now, blockEnd);
        if (left <= 0)
            break;
        const size_t frames = static_cast<size_t>(std::min<long long>(left, kBlockFrames));

        mix.assign(frames * kSoundChannels, 0.0f);
        for (Source& source : m_sources)
            MixSource(source, now, frames, mix.data());
        if (paused)
        {
            m_discarded += static_cast<long long>(frames);
            continue;
        }
        for (float sample : mix)
            out.push_back(static_cast<int16_t>(std::lround(LimitMix(sample) * 32767.0f)));
        m_produced += static_cast<long long>(frames);
    }
}

void SoundSynchroniser::MixSource(Source& source, double outputTime, size_t frames, float* mix)
{
    if (!source.started)
        return;
    const auto queued = [&] { return source.samples.size() / kSoundChannels; };
    const auto dropFrames = [&](size_t count) {
        count = std::min(count, queued());
        source.samples.erase(source.samples.begin(),
                             source.samples.begin() + static_cast<long>(count * kSoundChannels));
        source.headCount += static_cast<double>(count) / kSoundRate;
    };

    // Where the next sample to use belongs, against where the output is.
    const double head = source.headCount + source.position / kSoundRate;
    const double error = head + source.stamps.OffsetAt(head) - outputTime;
    size_t first = 0;
    if (source.aligned && std::fabs(error) > kSoundResyncSeconds)
    {
        source.aligned = false;
        ++source.moves;
    }
    if (!source.aligned)
    {
        // Nothing to place yet, or all of it belongs after this block, or
        // the stamps may be about to step: the block is silence, and the
        // samples are placed exactly once their time comes.
        if (queued() == 0 || RoundFrames(error) >= static_cast<long long>(frames) ||
            source.suspects > 0)
            return;
        if (error < 0)
        {
            // Captured before this point of the output: before time zero,
            // in time left out, or late after a stall.
            dropFrames(static_cast<size_t>(RoundFrames(-error)));
            if (queued() == 0)
                return;
        }
        else
        {
            // Belongs later: silence until then.
            first = static_cast<size_t>(std::min<long long>(RoundFrames(error), frames));
        }
        source.aligned = true;
        source.position = 0;
        // Already at the pace of the source's clock.
        source.speed = 1 / (1 + source.stamps.Drift());
    }
    else
    {
        // The speed is the source's drift, and what brings the error back
        // to nothing; it moves towards that over about
        // kSpeedSmoothingSeconds, so that it changes in steps no one hears.
        const double drift = 1 / (1 + source.stamps.Drift());
        const double correction =
            std::clamp(-error / kCorrectionSeconds, -kMaxCorrection, kMaxCorrection);
        const double wanted =
            std::clamp(drift + correction, 1 - kSoundMaxStretch, 1 + kSoundMaxStretch);
        const double weight = static_cast<double>(frames) / kSoundRate / kSpeedSmoothingSeconds;
        source.speed += std::min(1.0, weight) * (wanted - source.speed);
    }

    // Linear interpolation between neighbouring samples: the stretch is a
    // few thousandths, so it moves no sound anywhere a listener would hear.
    for (size_t i = first; i < frames; ++i)
    {
        const size_t index = static_cast<size_t>(source.position);
        if (index + 1 >= queued())
            break;  // not delivered yet: silence for the rest of the block
        const float fraction = static_cast<float>(source.position - static_cast<double>(index));
        for (int channel = 0; channel < kSoundChannels; ++channel)
        {
            const float a = source.samples[index * kSoundChannels + channel];
            const float b = source.samples[(index + 1) * kSoundChannels + channel];
            mix[i * kSoundChannels + channel] += a + (b - a) * fraction;
        }
        source.position += source.speed;
    }
    const size_t used = static_cast<size_t>(source.position);
    dropFrames(used);
    source.position -= static_cast<double>(used);
}
