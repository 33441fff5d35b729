#include "gif_conversion.h"

#include "encoder/encoder_report.h"
#include "encoder/finish_bound.h"
#include "encoder/gif_command.h"
#include "encoder/launcher.h"
#include "lang/translate.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/longlong.h>


namespace
{
// The first run reads the whole recording for the palette's colours; the
// second, which maps and writes every frame, takes about half as long
// again.
constexpr int kPaletteShare = 40;

// The sentence ended, as the next one follows it.
wxString Sentence(wxString text)
{
    text.Trim(true);
    if (!text.empty() && !wxString(".!?:").Contains(text.Last()))
        text += '.';
    return text;
}

bool HoldsSomething(const wxString& path)
{
    return wxFileExists(path) && wxFileName::GetSize(path) > 0;
}
}

std::optional<GifPlan> WithPrivateFolder(GifPlan plan, wxString& why)
{
    int error = 0;
    GifFolder place = MakePrivateFolder(plan.folder, error);
    if (place.path.empty())
    {
        why = wxString::Format(_("No folder for the GIF's recording can be made in %s: %s"),
                               plan.folder, wxSysErrorMsgStr(error));
        wxLogError("%s", why);
        return std::nullopt;
    }
    plan.privateFolder = place.path;
    plan.privateFolderLock = std::move(place.lock);
    return plan;
}

wxString KeepAsVideo(const GifPlan& plan, const wxString& intermediate)
{
    return MoveRecordingInto(plan.folder, plan.timestamp, intermediate);
}

void RemovePrivateFolder(const GifPlan& plan)
{
    if (!plan.privateFolder.empty() && wxDirExists(plan.privateFolder))
        wxFileName::Rmdir(plan.privateFolder, wxPATH_RMDIR_RECURSIVE);
}

GifConversion::GifConversion(GifPlan plan, wxString recording, std::chrono::milliseconds length,
                             RecordingEnd::Kind kind, EndedCallback ended)
    : m_plan(std::move(plan)),
      m_recording(std::move(recording)),
      m_length(length),
      m_kind(kind),
      m_ended(std::move(ended)),
      m_palette(m_plan.privateFolder + "/palette.png")
{
}

GifConversion::~GifConversion()
{
    if (m_encoder)
        m_encoder->Forget();
}

std::optional<RecordingEnd> GifConversion::Begin()
{
    const ClaimedPath claim = ClaimRecordingPath(m_plan.folder, m_plan.timestamp, "gif",
                                                 [](const wxString&) { return false; });
    m_output = claim.path;
    m_claimed = claim.claimed;
    if (const int error = Launch(0))
        return Failed(DescribeLaunchFailure(m_plan.encoderPath, error));
    const int width = GifScaledWidth(m_plan.width, m_plan.limits);
    wxLogMessage(_("Making the GIF %s: %d frames per second, %d pixels wide..."), m_output,
                 GifFrameRate(m_plan.framesPerSecond, m_plan.limits),
                 width > 0 ? width : m_plan.width);
    return std::nullopt;
}

int GifConversion::Launch(int run)
{
    GifJob job;
    job.encoderPath = m_plan.encoderPath;
    job.recording = m_recording;
    job.palette = m_palette;
    job.output = m_output;
    job.framesPerSecond = GifFrameRate(m_plan.framesPerSecond, m_plan.limits);
    job.width = GifScaledWidth(m_plan.width, m_plan.limits);

    m_run = run;
    m_encoder = new EncoderProcess(this);
    if (const int error = m_encoder->Launch(run == 0 ? GifPaletteArguments(job) : GifArguments(job)))
    {
        delete m_encoder;
        m_encoder = nullptr;
        return error;
    }
    m_runDue = Clock::now() + ConversionBound(m_length);
    return 0;
}

int GifConversion::Percent() const
{
    const double done =
        m_encoder ? ShareDone(m_encoder->Progress().Time(), m_length) : (m_run == 0 ? 0.0 : 1.0);
    const double share = m_run == 0 ? done * kPaletteShare : kPaletteShare + done * (100 - kPaletteShare);
    return static_cast<int>(share);
}

void GifConversion::ReadOutput()
{
    if (m_encoder)
        m_encoder->ReadOutput();
}

// A run that never ends (stopped, stuck on its disk) would keep the GIF, and
// a scripted run, waiting for ever.
void GifConversion::EndIfOverdue(Clock::time_point now)
{
    if (!m_encoder || !m_overdue.empty() || now < m_runDue)
        return;
    m_overdue = wxString::Format(
        _("The encoder did not make the GIF within %d seconds: it was ended."),
        FinishBoundSeconds(ConversionBound(m_length)));
    // SIGKILL reaches a stopped process too.
    m_encoder->Kill();
}

void GifConversion::OnEncoderEnded(EncoderProcess& encoder, int exitCode)
{
    // The process deletes itself once this returns.
    m_encoder = nullptr;
    const wxString made = m_run == 0 ? m_palette : m_output;
    RecordingEnd end;
    if (m_overdue.empty() && exitCode == 0 && HoldsSomething(made))
    {
        if (m_run == 0)
        {
            const int error = Launch(1);
            if (error == 0)
                return;
            end = Failed(DescribeLaunchFailure(m_plan.encoderPath, error));
        }
        else
        {
            end = Succeeded();
        }
    }
    else
    {
        EncoderEnd ended;
        ended.exitCode = exitCode;
        ended.lastError = encoder.LastError();
        ended.output = made;
        ended.framesStreamed = 1;
        end = Failed(m_overdue.empty() ? DescribeEncoderEnd(ended) : m_overdue);
    }
    // May destroy this conversion: nothing of it is touched after.
    m_ended(*this, end);
}

RecordingEnd GifConversion::Succeeded()
{
    RemovePrivateFolder(m_plan);
    wxLogMessage(_("Video written: %s (%s)"), m_output,
                 wxFileName::GetHumanReadableSize(wxULongLong(wxFileName::GetSize(m_output).GetValue())));
    RecordingEnd end;
    end.kind = m_kind;
    end.videoWritten = true;
    end.output = m_output;
    end.length = m_length;
    return end;
}

RecordingEnd GifConversion::Failed(const wxString& why)
{
    // Whatever of the GIF was written is no GIF to keep: the empty file
    // that claimed its name, or what its run wrote.
    if ((m_claimed || m_run == 1) && wxFileExists(m_output))
        wxRemoveFile(m_output);
    const wxString kept = KeepAsVideo(m_plan, m_recording);
    const wxString line =
        kept.empty()
            ? wxString::Format(_("The GIF could not be made: %s The recording stays in %s."),
                               Sentence(why), m_recording)
            : wxString::Format(_("The GIF could not be made: %s The recording is kept as %s."),
                               Sentence(why), kept);
    wxLogError("%s", line);
    if (!kept.empty())
        RemovePrivateFolder(m_plan);
    RecordingEnd end;
    end.kind = m_kind;
    end.output = kept.empty() ? m_recording : kept;
    end.length = m_length;
    end.failure = line;
    return end;
}
