#include "command_line_run.h"

#include <algorithm>

CommandLineRun::CommandLineRun(StartOptions options, Hooks hooks)
    : m_options(std::move(options)), m_hooks(std::move(hooks)), m_stopTimer(*this)
{
}

void CommandLineRun::Begin()
{
    if (m_options.replay && m_hooks.startReplay)
    {
        m_hooks.startReplay();
        return;
    }
    if (!m_options.startRecording)
        return;
    m_running = true;
    m_hooks.start();
}

void CommandLineRun::ReplaySaved(bool videoWritten, const wxString& video)
{
    if (m_options.replay && videoWritten && m_options.saved)
        m_options.saved(video);
}

bool CommandLineRun::EndsWithRecording() const
{
    return m_running && m_options.stopAfterSeconds;
}

std::chrono::milliseconds CommandLineRun::TimeLeft() const
{
    return m_hooks.timeUntilRecorded(std::chrono::seconds(*m_options.stopAfterSeconds));
}

void CommandLineRun::RecorderChanged()
{
    // The time counts from frame 0, so that the video lasts as long as
    // asked. With sound, frame 0 comes before the encoder connects, and the
    // frames since are sent at once.
    if (EndsWithRecording() && !m_stopTimer.IsRunning() && m_hooks.streaming())
        m_stopTimer.StartOnce(std::max(1, static_cast<int>(TimeLeft().count())));
}

void CommandLineRun::OnStopTime()
{
    // Armed before frame 0's time was known (it is set at the first tick
    // without sound): the rest of the time, once more.
    const auto left = TimeLeft();
    if (m_hooks.streaming() && left.count() > 0)
    {
        m_stopTimer.StartOnce(static_cast<int>(left.count()));
        return;
    }
    m_hooks.stop();
}

void CommandLineRun::StartFailed()
{
    if (EndsWithRecording())
        Finish(1, wxString());
}

void CommandLineRun::RecordingFinished(bool videoWritten, const wxString& video)
{
    if (EndsWithRecording())
        Finish(videoWritten ? 0 : 1, videoWritten ? video : wxString());
}

// The one way out of a command line's run.
void CommandLineRun::Finish(int status, const wxString& video)
{
    m_running = false;
    m_stopTimer.Stop();
    if (m_options.finished)
        m_options.finished(status, video);
    m_hooks.close();
}
