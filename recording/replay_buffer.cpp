#include "replay_buffer.h"

#include "encoder/encoder_report.h"
#include "encoder/finish_bound.h"
#include "encoder/launcher.h"
#include "encoder/replay_command.h"
#include "lang/translate.h"

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>

#include <algorithm>
#include <cmath>

namespace
{
// How much a piece in progress and the wait for it add to what is kept.
constexpr double kKeptForWaitingSaves = 2.0 * kReplayPieceSeconds;

wxString SecondsText(double seconds)
{
    // TRANSLATORS: a length in seconds, with one decimal.
    return wxString::Format(_("%.1f s"), seconds);
}
}

// One save: the copy of its pieces into its video, by a child process. A
// save into a GIF copies them into an MP4 in a private folder of its own,
// from which the GIF is then made.
class ReplayBuffer::Copy : private EncoderOwner
{
public:
    Copy(ReplayBuffer& buffer, const wxString& output, bool claimed, ReplayChoice choice,
         std::optional<GifPlan> gif)
        : m_buffer(buffer),
          m_output(output),
          m_claimed(claimed),
          m_choice(std::move(choice)),
          m_gif(std::move(gif))
    {
    }

    // A copy still running when the buffer goes is ended, and its
    // unfinished video removed.
    ~Copy() override
    {
        if (m_encoder)
        {
            m_encoder->Kill();
            m_encoder->Forget();
            wxRemoveFile(m_output);
        }
        if (!m_handedOn)
            ForgetGif();
    }

    int Launch(const std::vector<wxString>& args, const wxString& folder)
    {
        m_encoder = new EncoderProcess(this);
        if (const int error = m_encoder->Launch(args, folder))
        {
            delete m_encoder;
            m_encoder = nullptr;
            if (m_claimed)
                wxRemoveFile(m_output);
            return error;
        }
        m_due = Clock::now() + Bound();
        return 0;
    }

    const wxString& Output() const { return m_output; }
    long FirstPiece() const { return m_choice.pieces.front().number; }

    // Reads what the copy wrote on its error output so far: a pipe nobody
    // empties holds an encoder that writes more than it takes.
    void ReadOutput()
    {
        if (m_encoder)
            m_encoder->ReadOutput();
    }

    // A copy that never ends (a stopped encoder, a disk that does not
    // answer) would keep its pieces, the buffer's folder and the program's
    // exit waiting for ever: past the bound a recording of its length gets
    // to complete its file, it is ended and its unfinished video goes.
    void EndIfOverdue(Clock::time_point now)
    {
        if (!m_encoder || !m_overdue.empty() || now < m_due)
            return;
        m_overdue = wxString::Format(
            _("The encoder did not complete %s within %d seconds: it was ended, and nothing "
              "was saved."),
            m_output, FinishBoundSeconds(Bound()));
        // SIGKILL reaches a stopped process too.
        m_encoder->Kill();
    }

private:
    std::chrono::milliseconds Bound() const
    {
        return FinishBound(std::chrono::milliseconds(std::lround(m_choice.seconds * 1000)));
    }

    void OnEncoderEnded(EncoderProcess& encoder, int exitCode) override
    {
        m_encoder = nullptr;
        const wxFileName file(m_output);
        EncoderEnd end;
        end.exitCode = exitCode;
        end.lastError = encoder.LastError();
        end.output = m_output;
        end.outputExists = file.FileExists();
        end.outputBytes = end.outputExists ? file.GetSize().GetValue() : 0;
        end.framesPerSecond = m_buffer.m_contents.framesPerSecond;
        end.framesStreamed = std::lround(m_choice.seconds * end.framesPerSecond);
        RecordingEnd told;
        told.kind = RecordingEnd::Kind::ReplaySave;
        told.videoWritten = m_overdue.empty() && WroteVideo(end);
        told.output = m_output;
        told.length = std::chrono::milliseconds(std::lround(m_choice.seconds * 1000));
        const wxString line = m_overdue.empty() ? DescribeEncoderEnd(end) : m_overdue;
        if (told.videoWritten)
        {
            // A GIF's MP4 is no video of the user's: the GIF's making tells.
            if (m_gif)
                m_handedOn = true;
            else
                wxLogMessage("%s", line);
        }
        else
        {
            told.failure = line;
            wxLogError("%s", line);
            if (end.outputExists && (end.outputBytes == 0 || !m_overdue.empty()))
                wxRemoveFile(m_output);
        }
        // May destroy this save: nothing of it is touched after.
        m_buffer.SaveEnded(*this, told, m_handedOn ? m_gif : std::nullopt);
    }

    // A save into a GIF that made no MP4 leaves nothing of it behind.
    void ForgetGif()
    {
        if (m_gif)
            RemovePrivateFolder(*m_gif);
    }

    ReplayBuffer& m_buffer;
    wxString m_output;
    bool m_claimed;
    ReplayChoice m_choice;
    std::optional<GifPlan> m_gif;
    // The MP4 went on to be made into the GIF, with its private folder.
    bool m_handedOn = false;
    EncoderProcess* m_encoder = nullptr;  // deletes itself once it has ended
    Clock::time_point m_due;
    // Set when the copy was ended for taking too long: what the pane says.
    wxString m_overdue;
};

ReplayBuffer::ReplayBuffer(std::unique_ptr<ReplayFolder> folder, std::chrono::seconds length,
                           const Contents& contents, Events events)
    : m_folder(std::move(folder)),
      m_length(length),
      m_contents(contents),
      m_events(std::move(events))
{
}

ReplayBuffer::~ReplayBuffer()
{
    m_saves.clear();
    m_folder.reset();
}

void ReplayBuffer::EncoderEnded()
{
    m_recording = nullptr;
    m_armed = false;
    // The encoder completed its last piece as it ended.
    ReadList();
}

void ReplayBuffer::Save(const SaveRequest& request, double at, bool wait)
{
    Waiting waiting{request, at, Clock::now() + (wait ? kPieceWait : Clock::duration::zero()),
                    RecordingTimestamp(wxDateTime::Now())};
    wxLogMessage(_("Saving the last %d seconds of the replay buffer."),
                 static_cast<int>(m_length.count()));
    m_waiting.push_back(waiting);
    Poll();
}

void ReplayBuffer::ReadList()
{
    const VideoFormat format = m_contents.output.format;
    std::string text;
    if (!m_folder->Read(ReplayListName(format), text))
        return;
    if (ReplayListIsPlaylist(format))
        m_pieces.TakePlaylist(text);
    else
        m_pieces.TakeList(text);
}

void ReplayBuffer::Poll()
{
    ReadList();
    const auto now = Clock::now();
    for (const auto& save : m_saves)
    {
        save->ReadOutput();
        save->EndIfOverdue(now);
    }
    std::vector<Waiting> due;
    auto waiting = m_waiting.begin();
    while (waiting != m_waiting.end())
    {
        // Once the encoder has ended, what is complete is all there will be.
        if (m_pieces.Holds(waiting->at) || !m_recording || now >= waiting->until)
        {
            due.push_back(*waiting);
            waiting = m_waiting.erase(waiting);
        }
        else
        {
            ++waiting;
        }
    }
    for (const Waiting& save : due)
        Launch(save);
    RemoveOldPieces();
}

void ReplayBuffer::Launch(const Waiting& waiting)
{
    const SaveRequest& request = waiting.request;
    // As for a recording: a destination folder that is not there is said
    // at once; one that cannot be written is the copy's to say.
    if (!request.folder.empty() && !wxDirExists(request.folder))
    {
        const wxString why =
            wxString::Format(_("The destination folder \"%s\" does not exist."), request.folder);
        wxLogError("%s", why);
        if (m_events.saveNotStarted)
            m_events.saveNotStarted(why);
        return;
    }
    const ReplayChoice choice = m_pieces.Choose(waiting.at, static_cast<double>(m_length.count()));
    if (choice.pieces.empty())
    {
        wxLogMessage(_("The replay buffer holds nothing yet: nothing was saved."));
        return;
    }
    if (const int error = CheckRunnable(request.encoderPath))
    {
        const wxString why = DescribeLaunchFailure(request.encoderPath, error);
        wxLogError("%s", why);
        if (m_events.saveNotStarted)
            m_events.saveNotStarted(why);
        return;
    }

    wxString folder = request.folder;
    if (!wxFileName(folder).IsAbsolute())
        folder = wxFileName::DirName(folder).GetAbsolutePath();
    const VideoOutput& output = m_contents.output;
    const VideoFormatInfo& format = FormatInfo(output.format);
    // A GIF is made from the save's MP4, which waits meanwhile in a folder
    // that only this user can read, as a GIF recording's does.
    std::optional<GifPlan> gif;
    if (format.converted)
    {
        wxString why;
        gif = WithPrivateFolder(GifPlan{request.encoderPath, folder, waiting.timestamp, {}, {},
                                        output.gif, m_contents.framesPerSecond,
                                        m_contents.width},
                                why);
        if (!gif)
        {
            if (m_events.saveNotStarted)
                m_events.saveNotStarted(why);
            return;
        }
    }
    const ClaimedPath claim = ClaimRecordingPath(
        gif ? gif->privateFolder : folder, waiting.timestamp, RecordedExtension(output.format),
        [&](const wxString& path) {
            return wxFileExists(path) ||
                   std::any_of(m_saves.begin(), m_saves.end(),
                               [&](const auto& save) { return save->Output() == path; });
        });
    ReplayCopyJob job{request.encoderPath, {}, m_contents.sound, claim.path, output.format};
    for (const ReplayPiece& piece : choice.pieces)
        job.pieces.push_back(ReplayPieceName(piece.number, output.format));

    auto save = std::make_unique<Copy>(*this, claim.path, claim.claimed, choice, gif);
    if (const int error = save->Launch(ReplayCopyArguments(job), m_folder->Path()))
    {
        const wxString why = DescribeLaunchFailure(request.encoderPath, error);
        wxLogError("%s", why);
        if (m_events.saveNotStarted)
            m_events.saveNotStarted(why);
        return;
    }
    if (choice.shorter)
        wxLogMessage(_("The replay buffer held only %s of the %d seconds asked for: the video "
                       "holds all of it."),
                     SecondsText(choice.seconds), static_cast<int>(m_length.count()));
    m_saves.push_back(std::move(save));
}

void ReplayBuffer::SaveEnded(Copy& save, const RecordingEnd& end,
                             const std::optional<GifPlan>& gif)
{
    const auto place = std::find_if(m_saves.begin(), m_saves.end(),
                                    [&](const auto& candidate) { return candidate.get() == &save; });
    // Destroyed as this returns.
    const std::unique_ptr<Copy> ended = std::move(*place);
    m_saves.erase(place);
    RemoveOldPieces();
    if (gif && m_events.gifCopied)
        m_events.gifCopied(*gif, end.output, end.length);
    else if (m_events.saveEnded)
        m_events.saveEnded(end);
}

// Pieces leave the window as new ones complete; those a running save
// copies stay until it ends, and those a waiting save may want stay too.
void ReplayBuffer::RemoveOldPieces()
{
    if (m_pieces.Empty())
        return;
    std::optional<long> keepFrom;
    for (const auto& save : m_saves)
        keepFrom = std::min(keepFrom.value_or(save->FirstPiece()), save->FirstPiece());
    double kept = static_cast<double>(m_length.count());
    const double newest = m_pieces.Complete().back().end;
    for (const Waiting& waiting : m_waiting)
        kept = std::max(kept, m_length.count() + newest - waiting.at + kKeptForWaitingSaves);
    m_pieces.Prune(kept, keepFrom);
    // Every file before the oldest piece kept goes, also that of a piece
    // the list no longer named when it was read.
    const long firstKept = m_pieces.Complete().front().number;
    for (; m_nextRemoved < firstKept; ++m_nextRemoved)
        m_folder->Remove(ReplayPieceName(m_nextRemoved, m_contents.output.format));
}

double ReplayBuffer::SecondsHeld() const
{
    double seconds = 0;
    for (const ReplayPiece& piece : m_pieces.Complete())
        seconds += piece.Seconds();
    return std::min(seconds, static_cast<double>(m_length.count()));
}

size_t ReplayBuffer::PiecesOnDisk() const
{
    const std::vector<wxString> files = m_folder->Files();
    return static_cast<size_t>(std::count_if(files.begin(), files.end(), [](const wxString& name) {
        return ReplayPieceNumber(name).has_value();
    }));
}
