#include "sound_synchroniser.h"

#include <algorithm>
#include <cmath>

namespace
{
// The output is made in blocks of 10 ms; a source's speed is set once per
// block, so it changes in steps too small to hear.
constexpr size_t kBlockFrames = kSoundRate / 100;
// A source's error is brought back to nothing over about this long; a card
// 0.1 % fast then stays within half a millisecond of its place.
constexpr double kCorrectionSeconds = 0.5;
// A source's speed follows the correction over about this long.
constexpr double kSpeedSmoothingSeconds = 0.5;
// The stamps' jitter is averaged over about this long.
constexpr double kStampSmoothingSeconds = 1.0;
// A source that delivered nothing for this long has stalled.
constexpr double kStallSeconds = 0.5;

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
        source.offset = 0;
    }

    // The stamp against where counting the samples puts this chunk. The
    // count is right from one chunk to the next; the stamps wander with the
    // server's timing and come late for chunks delivered in a burst. So a
    // later stamp only moves the smoothed offset, weighed by the chunk's
    // length; only a long jump is a stall or a step of the source's clock,
    // taken at once.
    const double difference = stamp - source.nextCount;
    const double jump = difference - source.offset;
    if (std::fabs(jump) > kStallSeconds)
    {
        if (jump > 0 && !source.samples.empty())
        {
            // Time the source did not deliver: silence in its place, so the
            // queued samples keep theirs.
            const long long silent = RoundFrames(jump);
            source.samples.insert(source.samples.end(),
                                  static_cast<size_t>(silent) * kSoundChannels, 0.0f);
            source.nextCount += static_cast<double>(silent) / kSoundRate;
        }
        else
        {
            source.offset = difference;
        }
    }
    else if (jump < 0)
    {
        // A chunk is never stamped before it was captured, but often after
        // (a late delivery, a burst, a busy machine): an earlier stamp is
        // the better one, and taken at once.
        source.offset = difference;
    }
    else
    {
        const double weight =
            std::min(1.0, static_cast<double>(frames) / kSoundRate / kStampSmoothingSeconds);
        source.offset += weight * jump;
    }

    source.samples.insert(source.samples.end(), samples, samples + frames * kSoundChannels);
    source.nextCount += static_cast<double>(frames) / kSoundRate;
}

void SoundSynchroniser::LeaveOut(SoundClock::time_point from, SoundClock::time_point to)
{
    if (to > from)
        m_gaps.push_back({Seconds(from), Seconds(to)});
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
    const double error = source.headCount + source.offset + source.position / kSoundRate - outputTime;
    size_t first = 0;
    if (source.aligned && std::fabs(error) > kSoundResyncSeconds)
    {
        source.aligned = false;
        ++source.moves;
    }
    if (!source.aligned)
    {
        // Nothing to place yet, or all of it belongs after this block: the
        // block is silence, and the samples are placed exactly once their
        // time comes.
        if (queued() == 0 || RoundFrames(error) >= static_cast<long long>(frames))
            return;
        source.aligned = true;
        source.position = 0;
        source.speed = 1;
        if (error < 0)
        {
            // Captured before this point of the output: before time zero,
            // or in time left out.
            dropFrames(static_cast<size_t>(RoundFrames(-error)));
        }
        else
        {
            // Belongs later: silence until then.
            first = static_cast<size_t>(std::min<long long>(RoundFrames(error), frames));
        }
    }
    else
    {
        // The speed moves towards the one that corrects the error, over
        // about kSpeedSmoothingSeconds: the error wanders by milliseconds
        // with the stamps from block to block, and followed at once it would
        // swing the pitch; a clock's drift changes far more slowly.
        const double wanted =
            1 - std::clamp(error / kCorrectionSeconds, -kSoundMaxStretch, kSoundMaxStretch);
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
