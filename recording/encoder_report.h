// What the log pane says about an encoder: its last error line, collected
// from its error output, and one line when it ends.
#ifndef TARVION_ENCODER_REPORT_H
#define TARVION_ENCODER_REPORT_H

#include <wx/string.h>

#include <cstdint>

// Keeps the last complete, non-empty line of a stream of text that arrives
// in pieces.
class ErrorTail
{
public:
    void Append(const wxString& text);
    // The last line, counting a final line that has no line break yet.
    wxString LastLine() const;

private:
    wxString m_last;
    wxString m_partial;
};

// The line logged when an encoder ends: the file and its size when it
// completed it, otherwise the exit status or signal and its last error line.
// exitCode follows the toolkit: a negative number is the signal that ended it.
wxString DescribeEncoderEnd(int exitCode, const wxString& lastError, const wxString& output,
                            bool outputExists, uint64_t outputBytes);

// The time a recording has run, as shown in the status bar: m:ss, or h:mm:ss
// from one hour on.
wxString FormatElapsed(long seconds);

#endif
