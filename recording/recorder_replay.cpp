// The Recorder's replay buffers: started as a recording whose encoder
// writes the buffer's pieces, stopped, saved from, and let go with their
// folders once their encoders and saves have ended.
#include "recorder.h"

#include "recording_launch.h"
#include "replay_folder.h"
#include "capture/i420_frame.h"
#include "encoder/replay_command.h"
#include "lang/translate.h"

#include <wx/log.h>

#include <algorithm>

// Stopped buffers stay in m_replays until PollReplays drops them, so the list is searched for the
// armed one. StartReplay refuses while one is armed, which keeps it to one at most.
const ReplayBuffer* Recorder::ArmedReplay() const
{
    for (const auto& buffer : m_replays)
    {
        if (buffer->Armed())
            return buffer.get();
    }
    return nullptr;
}

// Matches by address, so a plain recording gives null.
ReplayBuffer* Recorder::BufferOf(const RecordingInProgress& recording) const
{
    for (const auto& buffer : m_replays)
    {
        if (buffer->Recording() == &recording)
            return buffer.get();
    }
    return nullptr;
}

long Recorder::ReplaySecondsHeld() const
{
    const ReplayBuffer* buffer = ArmedReplay();
    if (!buffer)
        return -1;
    // The clock counts only while the open stream is this buffer's own; an encoder still starting
    // gives 0. The test of m_streamed also keeps two null pointers from matching. With a length of
    // 30, 12 seconds streamed give 12, and 95 give 30.
    const long recorded = m_streamed && m_streamed == buffer->Recording()
                              ? std::max(0L, m_streamed->Stream()->ElapsedSeconds())
                              : 0;
    return std::min<long>(recorded, buffer->Length().count());
}

// Stopped buffers count too, since saves asked for before the stop are still written.
bool Recorder::SavingReplay() const
{
    return std::any_of(m_replays.begin(), m_replays.end(),
                       [](const auto& buffer) { return buffer->Saving(); });
}

bool Recorder::StartReplay(const RecordingRequest& request, std::chrono::seconds length,
                           const EncodingOptions& options)
{
    // Only an armed buffer is refused here; one that is stopped but still finishing is left to
    // ReadyToLaunch to judge.
    if (ReplayArmed())
    {
        wxLogMessage(_("The replay buffer is already running."));
        return false;
    }
    if (!ReadyToLaunch(_("A recording is running: the replay buffer can start once it is "
                         "stopped.")))
        return false;

    wxString why;
    std::unique_ptr<ReplayFolder> folder =
        ReplayFolder::Make(CurrentReplayPlaces(static_cast<int>(length.count()),
                                               ReplayBytesPerSecond(options.output.format))
                               .forBuffer,
                           why);
    if (!folder)
    {
        const wxString line =
            wxString::Format(_("The replay buffer cannot start: %s."), why);
        wxLogError("%s", line);
        NotStarted(line);
        return false;
    }
    LaunchedRecording launched = LaunchRecording(
        request, options, ListeningPort(), [](const wxString&) { return false; },
        [this](RecordingInProgress& ended, const RecordingInProgress::Ending& ending) {
            OnRecordingEnded(ended, ending);
        },
        folder->Path());
    if (!launched.recording)
    {
        NotStarted(launched.why);
        return false;
    }
    ReplayBuffer::Events events;
    events.saveEnded = [this](const RecordingEnd& end) {
        // Only a save that left a video has a file to sync to the disk.
        if (end.videoWritten)
            m_syncer.Request(end.output);
        Changed();
        if (m_observing)
            m_observer.OnRecordingFinished(end);
    };
    events.saveNotStarted = [this](const wxString& why) {
        if (m_observing)
            m_observer.OnReplayNotSaved(why);
    };
    // A save as GIF is first copied as a video; the GIF is then made from that copy, and its end
    // is told as a replay save's.
    events.gifCopied = [this](const GifPlan& plan, const wxString& recording,
                              std::chrono::milliseconds saved) {
        StartConversion(plan, recording, saved, RecordingEnd::Kind::ReplaySave);
        UpdateHousekeeping();
        Changed();
    };
    // Copied now because the folder is moved into the buffer below, while the log line still needs
    // its path.
    const wxString where = folder->Path();
    ReplayBuffer::Contents contents;
    contents.output = options.output;
    contents.framesPerSecond = request.capture.framesPerSecond;
    contents.width = EvenUp(request.capture.size.x);
    contents.sound = launched.recording->HasSound();
    auto buffer = std::make_unique<ReplayBuffer>(std::move(folder), length, contents,
                                                 std::move(events));
    // The buffer keeps a plain pointer, while m_recordings owns the recording. Moving the
    // unique_ptr does not move the object, so the pointer stays good.
    buffer->SetRecording(launched.recording.get());
    m_replays.push_back(std::move(buffer));
    m_recordings.push_back(std::move(launched.recording));
    wxLogMessage(_("Replay buffer started: it keeps the last %d seconds, in %s."),
                 static_cast<int>(length.count()), where);
    UpdateHousekeeping();
    Changed();
    return true;
}

void Recorder::StopReplay()
{
    for (const auto& buffer : m_replays)
    {
        if (!buffer->Armed())
            continue;
        // Disarmed first, so that it no longer counts as running; the buffer itself stays listed
        // until its encoder and saves have ended.
        buffer->Disarm();
        RecordingInProgress* recording = buffer->Recording();
        if (!recording)
            continue;
        // An encoder that has not connected has no stream to finish: it is terminated, and the
        // gate is told its process group. One already cancelled is not cancelled twice.
        if (!recording->Connected() && !recording->Cancelled())
            m_gate.AddStoppedGroup(recording->Cancel());
        // Comes before the stream's own Finish: the recording sets its deadline only while it
        // still has a stream, and ConcludeReplayBuffer takes the end for a proper stop only if
        // that deadline is set.
        recording->Finish();
        if (recording == m_streamed && recording->Stream())
            recording->Stream()->Finish();
    }
    Changed();
}

bool Recorder::SaveReplay(const RecordingRequest& request)
{
    ReplayBuffer* buffer = nullptr;
    for (const auto& candidate : m_replays)
    {
        if (candidate->Armed())
            buffer = candidate.get();
    }
    if (!buffer)
    {
        wxLogMessage(_("No replay buffer is running: start one under Video > Start replay "
                       "buffer, then save."));
        return false;
    }
    const RecordingInProgress* recording = buffer->Recording();
    // No recording, no stream, a closed stream and an unknown start of the time line all end in
    // the same message below.
    const CaptureSession* stream = recording ? recording->Stream() : nullptr;
    const auto start = stream && stream->IsActive() ? stream->TimeLineStart() : std::nullopt;
    if (!start)
    {
        wxLogMessage(_("The replay buffer holds nothing yet: nothing was saved."));
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    // The save's end on the buffer's time line, pauses left out: 100 seconds after the start with
    // 15 paused gives 85.0. Both terms use the same now, so a pause still running is measured to
    // the same instant.
    const double at = std::chrono::duration<double>(now - *start - stream->PausedFor(now)).count();
    // Paused, nothing more completes until it resumes: what is there is saved.
    buffer->Save({request.encoderPath, request.folder}, at, !stream->IsPaused());
    UpdateHousekeeping();
    Changed();
    return true;
}

// Each buffer reads what its encoder completed and starts the saves due; a
// stopped one whose encoder and saves have ended goes, with its folder.
void Recorder::PollReplays()
{
    const size_t before = m_replays.size();
    // Goes by index because Poll can raise events that reach the observer: if one led to a new
    // buffer, the vector could grow and invalidate iterators.
    for (size_t n = 0; n < m_replays.size(); ++n)
        m_replays[n]->Poll();
    // Removed only after every Poll has returned, so no buffer is destroyed inside its own call.
    m_replays.erase(std::remove_if(m_replays.begin(), m_replays.end(),
                                   [](const auto& buffer) { return buffer->Done(); }),
                    m_replays.end());
    if (m_replays.size() != before)
    {
        UpdateHousekeeping();
        Changed();
    }
}
