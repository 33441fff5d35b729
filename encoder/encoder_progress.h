// How far an encoder run got, from what it writes on its standard output
// when it is given "-progress pipe:1": blocks of key=value lines, each
// block's "out_time_us" the time of its output so far.
#ifndef TARVION_ENCODER_PROGRESS_H
#define TARVION_ENCODER_PROGRESS_H

#include <wx/string.h>

#include <chrono>
#include <optional>

class EncoderProgress
{
public:
    // Text as it arrives, in pieces of any length.
    void Append(const wxString& text);
    // The latest time told; none before the first.
    std::optional<std::chrono::microseconds> Time() const { return m_time; }
    // The run said that it has written everything.
    bool Ended() const { return m_ended; }

private:
    void Line(const wxString& line);

    wxString m_partial;
    std::optional<std::chrono::microseconds> m_time;
    bool m_ended = false;
};

// A share of `length` done, from 0 to 1.
double ShareDone(std::optional<std::chrono::microseconds> time, std::chrono::milliseconds length);

#endif
