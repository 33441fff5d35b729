/*
 * Condenses an encoder's error output and its exit into single lines of text, and formats a
 * recording's running time. ErrorTail is fed pieces as they arrive and asked for its last line
 * once the encoder has ended; that line then becomes the reason in the end message.
 */
#include "encoder_report.h"

#include "app/translate.h"

#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/longlong.h>

void ErrorTail::Append(const wxString& text)
{
    m_partial += text;
    for (;;)
    {
        // A carriage return ends a line too, so "a\r\nb" yields "a", an empty line that is
        // dropped, and "b", which waits in m_partial for its line break.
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
    wxString partial(m_partial);
    partial.Trim(true).Trim(false);
    return partial.empty() ? m_last : partial;
}

wxString DescribeEncoderEnd(int exitCode, const wxString& lastError, const wxString& output,
                            bool outputExists, uint64_t outputBytes)
{
    // Exit code 0 alone is not enough: without a file it falls through to the error texts.
    if (exitCode == 0 && outputExists)
    {
        return wxString::Format(_("Video written: %s (%s)"), output,
                                wxFileName::GetHumanReadableSize(wxULongLong(outputBytes)));
    }

    wxString status;
    if (exitCode == 0)
        status = _("The encoder ended without writing the video");
    else if (exitCode < 0)
        status = wxString::Format(_("The encoder was ended by signal %d"), -exitCode);
    else
        status = wxString::Format(_("The encoder failed with exit status %d"), exitCode);

    if (!lastError.empty())
        status += ": " + lastError;
    else
        status += ".";
    return status;
}

wxString FormatElapsed(long seconds)
{
    if (seconds < 0)
        seconds = 0;
    // 3725 seconds give 1 hour, 62 % 60 = 2 minutes and 5 seconds, shown as 1:02:05.
    const long hours = seconds / 3600;
    const long minutes = (seconds / 60) % 60;
    const long secs = seconds % 60;
    if (hours > 0)
        return wxString::Format("%ld:%02ld:%02ld", hours, minutes, secs);
    return wxString::Format("%ld:%02ld", minutes, secs);
}
