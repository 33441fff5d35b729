#include "sound_recording.h"

#include "lang/translate.h"
#include "sound_launch.h"

#include <wx/log.h>

#include <algorithm>
#include <thread>

namespace
{
// The sound is made and written this often.
constexpr int kPumpMs = 40;
// How long the server may take to set the streams up at Start.
constexpr std::chrono::milliseconds kOpenBound{600};
// A source whose samples fall this far behind the clock is said to deliver
// nothing in the pane.
constexpr std::chrono::seconds kStallAfter{1};
// How long a stop may wait for the connection to take the last sound.
constexpr std::chrono::seconds kFinishBound{2};
// Sound made for a connection that takes nothing: beyond a minute no more
// is made, and the sources' samples wait.
constexpr size_t kMaxMadeSamples = 60 * kSoundRate * kSoundChannels;
// A source's samples waiting to be made into sound (while the frames are
// held up, or the connection takes nothing): beyond this the oldest go.
// Frames held up longer than two seconds are given up, and their sound
// with them, so only a stall far longer loses any sound the file keeps.
constexpr size_t kMaxWaitingFrames = 30 * kSoundRate;
}

SoundRecording::SoundRecording(const std::vector<wxString>& sources, long long shiftMicros)
    : m_shift(shiftMicros),
      m_names(sources),
      m_meters(sources.size()),
      m_lost(new std::atomic<bool>[sources.size()]),
      m_lostTold(sources.size(), false),
      m_stallTold(sources.size(), false),
      m_timer(this)
{
    Bind(wxEVT_TIMER, &SoundRecording::OnTimer, this);
    m_opened = SoundClock::now();
    // The time line starts before anything could have been captured; the
    // stretch up to the sound of frame 0 is left out once that is known.
    const auto origin = m_opened - std::chrono::seconds(1);
    m_sync = std::make_unique<SoundSynchroniser>(static_cast<int>(sources.size()), origin);

    std::vector<std::string> names;
    for (const wxString& name : sources)
        names.push_back(name.utf8_string());
    m_capture = std::make_unique<SoundCapture>(
        names, [this](int source, const float* samples, size_t frames,
                                     SoundClock::time_point captured) {
            const auto now = SoundClock::now();
            std::lock_guard<std::mutex> lock(m_mutex);
            m_sync->Add(source, samples, frames, captured);
            m_meters[static_cast<size_t>(source)].Add(PeakOf(samples, frames * kSoundChannels),
                                                      now);
            if (!m_firstCapture || captured < *m_firstCapture)
                m_firstCapture = captured;
        });

    // Frame 0 comes once the sources have captured for as long as the sound
    // is shifted against the frames: the sound of frame 0 is then in hand,
    // and the file's sound starts with it rather than with silence.
    const auto deadline = m_opened + kOpenBound;
    m_capture->WaitUntilRecording(deadline);
    for (;;)
    {
        const auto now = SoundClock::now();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (now >= deadline || (m_firstCapture && now >= *m_firstCapture + m_shift))
            {
                m_frameZero = now;
                m_sync->LeaveOut(origin, m_frameZero - m_shift);
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    WatchSources();
    m_timer.Start(kPumpMs, wxTIMER_CONTINUOUS);
}

SoundRecording::~SoundRecording()
{
    m_timer.Stop();
    m_watches.clear();
    m_capture.reset();
}

void SoundRecording::WatchSources()
{
    for (size_t i = 0; i < m_names.size(); ++i)
    {
        m_lost[i] = false;
        std::atomic<bool>* lost = &m_lost[i];
        m_watches.push_back(std::make_unique<SoundSourceWatch>(m_names[i].utf8_string(),
                                                               [lost] { *lost = true; }));
    }
}

void SoundRecording::Pause(SoundClock::time_point at)
{
    if (m_paused || m_end || m_done)
        return;
    m_paused = true;
    // The sound is made kLag behind the clock, which is more than m_shift:
    // none of the paused stretch has been made yet.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sync->Pause(at - m_shift);
}

void SoundRecording::Resume(SoundClock::time_point at)
{
    if (!m_paused)
        return;
    m_paused = false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sync->Resume(at - m_shift);
}

void SoundRecording::LeaveOut(SoundClock::time_point from, SoundClock::time_point to)
{
    // Also after Finish: a stop gives up what lies beyond the frames' last
    // two seconds.
    if (m_done)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_sync->LeaveOut(from - m_shift, to - m_shift);
}

void SoundRecording::Finish(SoundClock::time_point end)
{
    if (m_done)
        return;
    if (m_end)
    {
        m_end = std::min(*m_end, end - m_shift);
        return;
    }
    // The sound's time line runs m_shift ahead of the frames': ending it
    // m_shift earlier makes both as long in the file.
    m_end = end - m_shift;
    m_giveUpAt = std::max(SoundClock::now(), *m_end) + kLag + kFinishBound;
    Pump();
}

wxString SoundRecording::LevelText() const
{
    const auto now = SoundClock::now();
    std::vector<std::optional<float>> levels;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const PeakMeter& meter : m_meters)
        levels.push_back(meter.Level(now));
    return ::LevelText(levels);
}

void SoundRecording::OnTimer(wxTimerEvent& WXUNUSED(event))
{
    const auto now = SoundClock::now();
    for (size_t i = 0; i < m_names.size(); ++i)
    {
        if (m_lost[i] && !m_lostTold[i])
        {
            m_lostTold[i] = true;
            wxLogWarning("%s", DescribeLostSound(m_names[i]));
        }
        // Not merely a second without chunks: a source that delivers in
        // bursts goes quiet longer between them, its samples none the less
        // in time.
        const bool stalled = m_capture->Stalled(static_cast<int>(i), now, kStallAfter);
        // One line per stall, none for a source whose going away was told.
        if (stalled && !m_stallTold[i] && !m_lostTold[i] && !m_end)
            wxLogWarning(_("The sound source \"%s\" sends nothing: the recording goes on with "
                           "silence in its place."),
                         m_names[i]);
        m_stallTold[i] = stalled;
    }
    Pump();
}

void SoundRecording::Pump()
{
    // The encoder has gone: nothing more to make.
    if (m_made.Failed())
        m_done = true;
    if (m_done)
        return;
    const auto now = SoundClock::now();
    // No further than the frames have settled their time line, nor than
    // kLag behind the clock.
    const auto settled = m_framesSettled ? m_framesSettled() : m_frameZero;
    auto until = std::min(now - kLag, settled - m_shift);
    if (m_end && (until > *m_end || now >= m_giveUpAt))
        until = *m_end;
    size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A connection that takes nothing gets no more made: dropping made
        // sound would move everything after it.
        if (until > m_sync->NextTime() && m_made.Samples().size() < kMaxMadeSamples)
            m_sync->Produce(until, m_made.Samples());
        dropped = m_sync->LimitWaiting(kMaxWaitingFrames);
    }
    if (dropped > 0 && !m_droppedTold)
    {
        m_droppedTold = true;
        wxLogWarning(_("The sound waited too long for the encoder: some of it was dropped, with "
                       "silence in its place."));
    }

    bool allMade = false;
    if (m_end)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        allMade = until >= *m_end && m_sync->NextTime() >= *m_end;
    }
    if (allMade)
        m_made.SetAllMade();
    if (m_end && now >= m_giveUpAt)
        m_made.GiveUp();
    // The writer sends what the connection takes now, and closes it once
    // the sound is over.
    m_made.TellTaker();
    if (m_made.Failed())
    {
        m_done = true;
        return;
    }
    if (m_made.Over())
    {
        m_done = true;
        m_timer.Stop();
    }
}
