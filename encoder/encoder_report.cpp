/*
 * Turns what an encoder printed and how it ended into lines for the user. ErrorTail gathers the
 * last error line while text arrives; the Describe functions keep no state and work only from
 * their arguments. WroteVideo decides first whether DescribeEncoderEnd names a file or gives a
 * reason through WhyItEnded.
 */
#include "encoder_report.h"

#include "launcher.h"
#include "lang/translate.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/longlong.h>

void ErrorTail::Append(const wxString& text)
{
    m_partial += text;
    for (;;)
    {
        // Either character ends a line, so "\r\n" leaves an empty line behind, which the test
        // below drops before it can replace m_last.
        const size_t end = m_partial.find_first_of("\r\n");
        if (end == wxString::npos)
            break;
        wxString line = m_partial.substr(0, end);
        m_partial.erase(0, end + 1);
        line.Trim(true).Trim(false);
        if (!line.empty())
            m_last = line;
    }
}

wxString ErrorTail::LastLine() const
{
    // Trim changes the string in place, so it works on a copy; the line may still be growing.
    wxString partial(m_partial);
    partial.Trim(true).Trim(false);
    return partial.empty() ? m_last : partial;
}

bool WroteVideo(const EncoderEnd& end)
{
    return end.exitCode == 0 && end.outputExists && end.framesStreamed > 0;
}

namespace
{
wxString WhyItEnded(const EncoderEnd& end)
{
    wxString status;
    // The sign is dropped for the message: -9 reads as signal 9.
    if (end.exitCode < 0)
        status = wxString::Format(_("The encoder was ended by signal %d"), -end.exitCode);
    else if (end.exitCode > 0)
        status = wxString::Format(_("The encoder failed with exit status %d"), end.exitCode);
    else
        status = _("The encoder ended without writing the video");

    if (!end.lastError.empty())
        status += ": " + end.lastError;
    else
        status += ".";
    return status;
}
}

wxString DescribeEncoderEnd(const EncoderEnd& end)
{
    if (WroteVideo(end))
    {
        return wxString::Format(_("Video written: %s (%s)"), end.output,
                                wxFileName::GetHumanReadableSize(wxULongLong(end.outputBytes)));
    }
    // An exit status of 0 explains nothing here, so this case has its own sentence instead of
    // WhyItEnded's.
    if (end.framesStreamed == 0 && end.exitCode == 0)
        return _("Nothing was recorded: the encoder ended before it received a picture.");
    if (end.framesStreamed == 0)
        return wxString::Format(_("Nothing was recorded. %s"), WhyItEnded(end));
    // With exit status 0, this point means that frames were sent but the file is not there.
    return WhyItEnded(end);
}

wxString DescribeFramesLeftOut(const EncoderEnd& end)
{
    if (end.framesGivenUp <= 0)
        return wxString();
    // The count is passed twice, to choose the plural and to fill the text. 45 frames at 30 per
    // second give 1.5 s; the rate must not be 0.
    return wxString::Format(
        wxPLURAL("%ld frame could not be sent in time: the video is %.1f s shorter than "
                 "the recording.",
                 "%ld frames could not be sent in time: the video is %.1f s shorter than "
                 "the recording.",
                 end.framesGivenUp),
        end.framesGivenUp, end.framesGivenUp / static_cast<double>(end.framesPerSecond));
}

wxString DescribeLaunchFailure(const wxString& encoderPath, int error)
{
    return error > 0 ? wxString::Format(_("The encoder %s cannot be started: %s"), encoderPath,
                                        wxSysErrorMsgStr(error))
                     : wxString::Format(_("The encoder %s cannot be started."), encoderPath);
}
