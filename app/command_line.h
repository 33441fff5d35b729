// The program's command line: its options, their checks, and the answers
// that need no display (--help, --version, a refused value), given before
// the toolkit starts so that they also work from a script without X.
#ifndef TARVION_COMMAND_LINE_H
#define TARVION_COMMAND_LINE_H

#include "encoder/video_format.h"

#include <wx/string.h>

#include <cstdio>
#include <optional>

class wxCmdLineParser;

// The longest --stop-after: the stop timer counts milliseconds in an int.
constexpr long kMaxStopAfterSeconds = 2147483;

// The exit status of a command line that cannot be used.
constexpr int kUsageErrorStatus = 2;

// Adds every option the program takes, the toolkit's help and verbose
// switches included.
void DescribeCommandLine(wxCmdLineParser& parser);

// Why a --stop-after value is refused; empty when it is taken.
wxString StopAfterProblem(long seconds);

// Why --replay is refused beside --start-recording or --stop-after: one
// capture at a time.
wxString ReplayWithRecordingProblem();

// The format a --format value names; none when it names none, and then
// `problem` says why in a line that names the formats.
std::optional<VideoFormat> FormatOption(const wxString& value, wxString& problem);

// Why a --window value is refused for its form (decimal, or hexadecimal
// after 0x); empty when it reads as a window id.
wxString WindowIdProblem(const wxString& text);

// Writes the text and flushes it: a script may read it before the program
// ends.
void PrintText(FILE* stream, const wxString& text);

// "Tarvion <version>".
wxString VersionText();

// Why a request to the running Tarvion (--toggle-recording, --toggle-pause,
// --save-replay) is refused beside another one or beside an option of a run
// of its own (--start-recording, --format, ...), which it would leave
// undone; empty when it stands alone, or there is none.
wxString RequestCombinationProblem(const wxCmdLineParser& parser);

// What a parsed command line is answered without starting the window, and
// the exit status then: --version on `out`; a request to the running
// Tarvion, carried out; a refused combination, --stop-after, --window form,
// --replay or --format on `err`. None when the program must start.
std::optional<int> AnswerParsedCommandLine(const wxCmdLineParser& parser, FILE* out, FILE* err);

// Answers --help on `out`, and the rest as AnswerParsedCommandLine does,
// before the toolkit starts. Gives none when the program must start: also
// when the parser does not know an argument, which may be one of the
// toolkit's own (--display, ...) that it takes once it starts, when the
// answers are given again.
std::optional<int> AnswerBeforeToolkit(int argc, char** argv, FILE* out, FILE* err);

#endif
