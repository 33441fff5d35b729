/*
 * Cuts the arriving text into lines, keeps the latest valid time and the end mark, and turns a
 * time into a share of a known length.
 */
#include "encoder_progress.h"

#include <algorithm>

void EncoderProgress::Append(const wxString& text)
{
    m_partial += text;
    for (;;)
    {
        const size_t end = m_partial.find('\n');
        if (end == wxString::npos)
            break;
        wxString line = m_partial.substr(0, end);
        // What follows the last line break stays in m_partial, so a line split between two pieces
        // is read whole.
        m_partial.erase(0, end + 1);
        Line(line.Trim(true).Trim(false));
    }
}

void EncoderProgress::Line(const wxString& line)
{
    wxString value;
    if (line.StartsWith("out_time_us=", &value))
    {
        // "N/A" until the first output.
        long long micros = 0;
        if (value.ToLongLong(&micros) && micros >= 0)
            m_time = std::chrono::microseconds(micros);
    }
    else if (line == "progress=end")
    {
        m_ended = true;
    }
}

double ShareDone(std::optional<std::chrono::microseconds> time, std::chrono::milliseconds length)
{
    // Tested first to avoid dividing by zero; 3 s of 12 s gives 0.25.
    if (!time || length.count() <= 0)
        return 0;
    const double share = std::chrono::duration<double>(*time).count() /
                         std::chrono::duration<double>(length).count();
    return std::clamp(share, 0.0, 1.0);
}
