// What the log pane says about an encoder: its last error line, collected
// from its error output, and one line when it ends.
#ifndef TARVION_ENCODER_REPORT_H
#define TARVION_ENCODER_REPORT_H

#include "capture/frame_rate.h"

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

// How an encoder ended, and what it had been sent.
struct EncoderEnd
{
    // As the toolkit gives it: a negative number is the signal that ended it.
    int exitCode = 0;
    wxString lastError;      // its last error line
    wxString output;         // the file it was told to write
    bool outputExists = false;
    uint64_t outputBytes = 0;
    long framesStreamed = 0;  // frames it was sent
    long framesGivenUp = 0;   // frames the clock asked for that are not in the stream
    int framesPerSecond = kDefaultFramesPerSecond;  // the rate they were due at
};

// Whether the encoder left a video: it ended well, its file is there, and it
// was sent at least one frame (an encoder that got none writes an empty file).
bool WroteVideo(const EncoderEnd& end);

// The line logged when an encoder ends: the file and its size when it wrote
// a video; that nothing was recorded, and why, when it was sent no frame;
// otherwise the exit status or signal and its last error line.
wxString DescribeEncoderEnd(const EncoderEnd& end);

// The line said when the encoder (a path, or a name looked up in $PATH)
// could not be started: with the system's reason for a positive error
// number, alone when none tells why. The reason and the encoder are what
// the user needs, not the whole command.
wxString DescribeLaunchFailure(const wxString& encoderPath, int error);

// The warning beside a written video when frames the clock asked for are
// not in it: how many, and how much shorter than the recording it is; empty
// when none is missing.
wxString DescribeFramesLeftOut(const EncoderEnd& end);

#endif
