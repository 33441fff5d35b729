/*
 * Turns the program's arguments into either an exit status or the decision to go on and start.
 * AnswerBeforeToolkit parses them quietly with a parser of its own, answers help itself and hands
 * a clean parse to AnswerParsedCommandLine, which works on any parser that has finished parsing
 * and so can be run again later. A number returned is the exit status to end with; an empty
 * optional means the program starts. The checks used on the way return their complaint as text,
 * empty when there is none, and print nothing themselves.
 */
#include "command_line.h"

#include "toggle_channel.h"
#include "x11/window_id.h"

#include <wx/cmdline.h>
#include <wx/msgout.h>

namespace
{
// Keeps the parser's own complaints out of the way while the arguments are
// only looked at: the toolkit's parse reports them once it has started.
class SilentOutput : public wxMessageOutput
{
public:
    void Output(const wxString& WXUNUSED(text)) override {}
};
}

void PrintText(FILE* stream, const wxString& text)
{
    // Written with fputs, not as a format, because refusals quote what the user typed and a
    // percent sign in it must come out unchanged. The bytes are UTF-8 whatever the locale.
    fputs(text.utf8_str(), stream);
    fflush(stream);
}

// The command line speaks English: it is read before any catalog is loaded.
void DescribeCommandLine(wxCmdLineParser& parser)
{
    // The help flag makes Parse return a negative number, which AnswerBeforeToolkit relies on to
    // tell help from an error.
    parser.AddSwitch("h", "help", "show this help message", wxCMD_LINE_OPTION_HELP);
    parser.AddSwitch("", "verbose", "generate verbose log messages");
    parser.AddSwitch("", "version", "print the program's name and version, then end");
    parser.AddSwitch("", "start-recording",
                     "start a recording as soon as the window is up; no first-start prompt "
                     "is shown, and failures are also written to standard error");
    // Declared as a number, so the parser itself rejects text such as "ten"; only the range is
    // left for StopAfterProblem.
    parser.AddOption("", "stop-after",
                     wxString::Format("stop the recording after <num> seconds (1 to %ld), then end "
                                      "once the video is written, printing its path; exit "
                                      "status 0 only if it was written; implies "
                                      "--start-recording",
                                      kMaxStopAfterSeconds),
                     wxCMD_LINE_VAL_NUMBER);
    parser.AddOption("", "format",
                     wxString::Format("write the videos of this run as <str>: one of %s; the "
                                      "settings file is left as it is",
                                      VideoFormatNames()),
                     wxCMD_LINE_VAL_STRING);
    parser.AddSwitch("", "toggle-recording",
                     "start the running Tarvion's recording, or stop it when one runs, "
                     "then end at once; fails when no Tarvion runs");
    parser.AddSwitch("", "replay",
                     "start the replay buffer as soon as the window is up, which keeps the "
                     "last seconds of the screen for --save-replay; no first-start prompt is "
                     "shown, failures are also written to standard error, and each saved "
                     "video's path to standard output");
    parser.AddSwitch("", "save-replay",
                     "save the last seconds the running Tarvion's replay buffer kept into a "
                     "new video, then end at once; fails when no Tarvion runs one");
    parser.AddOption("", "window",
                     "record the X11 window of that id (decimal, or hexadecimal after 0x, as "
                     "xwininfo and xdotool print it) wherever it goes, instead of the area; "
                     "implies --start-recording unless --replay is given",
                     wxCMD_LINE_VAL_STRING);
    parser.AddSwitch("", "toggle-pause",
                     "pause the running Tarvion's recording, or resume it when paused, then "
                     "end at once; fails when no Tarvion runs");
}

wxString StopAfterProblem(long seconds)
{
    // Both ends are allowed. The upper one is the last whole second that fits an int of
    // milliseconds: 2147483 gives 2147483000, while 2147484 would pass the limit of 2147483647.
    if (seconds >= 1 && seconds <= kMaxStopAfterSeconds)
        return wxString();
    return wxString::Format("--stop-after=%ld is refused: it takes a whole number of seconds "
                            "from 1 to %ld.",
                            seconds, kMaxStopAfterSeconds);
}

wxString WindowIdProblem(const wxString& text)
{
    // Only whether the text parses counts here; the id is dropped, and no display is asked whether
    // such a window exists.
    if (ParseWindowId(std::string(text.utf8_str())))
        return wxString();
    return wxString::Format("--window=%s is refused: it takes an X11 window id, decimal or "
                            "hexadecimal after 0x, as xwininfo and xdotool print it.",
                            text);
}

wxString ReplayWithRecordingProblem()
{
    return "--replay is refused beside --start-recording and --stop-after: the replay buffer "
           "and a recording cannot capture at the same time.";
}

std::optional<VideoFormat> FormatOption(const wxString& value, wxString& problem)
{
    // `problem` is written only on failure; a known format leaves the caller's string as it was.
    const auto format = VideoFormatNamed(value);
    if (!format)
        problem = wxString::Format("--format=%s is refused: it takes one of %s.", value,
                                   VideoFormatNames());
    return format;
}

wxString VersionText()
{
    return wxString("Tarvion ") + TARVION_VERSION;
}

namespace
{
// The requests sent to the running Tarvion: each one ends the program at
// once, so it stands alone.
constexpr const char* kRequestOptions[] = {"toggle-recording", "toggle-pause", "save-replay"};
// What this run would do itself, which no request does.
constexpr const char* kRunOptions[] = {"start-recording", "replay", "stop-after",
                                       "window",          "format", "version"};
}

// Each name in the two lists must also be declared in DescribeCommandLine, since the parser can
// only look up options it knows.
wxString RequestCombinationProblem(const wxCmdLineParser& parser)
{
    wxString request;
    for (const char* name : kRequestOptions)
    {
        if (!parser.Found(name))
            continue;
        if (!request.empty())
            return wxString::Format("--%s is refused beside --%s: each asks the running Tarvion "
                                    "one thing, one at a time.",
                                    request, name);
        // Remembers the first request found in the list's order, not the order typed:
        // "--save-replay --toggle-pause" is reported as --toggle-pause refused beside
        // --save-replay.
        request = name;
    }
    // Without a request, the run options may be combined as far as this check goes;
    // AnswerParsedCommandLine judges replay against recording.
    if (request.empty())
        return wxString();
    for (const char* name : kRunOptions)
    {
        if (parser.Found(name))
            return wxString::Format("--%s is refused beside --%s: it asks the running Tarvion "
                                    "and ends at once, and takes no other option.",
                                    request, name);
    }
    return wxString();
}

std::optional<int> AnswerParsedCommandLine(const wxCmdLineParser& parser, FILE* out, FILE* err)
{
    const auto refuse = [err](const wxString& problem) {
        PrintText(err, problem + "\n");
        return kUsageErrorStatus;
    };
    // Comes before the requests are carried out, so a refused combination sends nothing. Past this
    // point at most one request is set, and the order of the three tests below does not matter.
    const wxString combination = RequestCombinationProblem(parser);
    if (!combination.empty())
        return refuse(combination);
    if (parser.Found("toggle-recording"))
        return RunToggleCommand();
    if (parser.Found("toggle-pause"))
        return RunToggleCommand(ToggleRequest::Pause);
    if (parser.Found("save-replay"))
        return RunToggleCommand(ToggleRequest::SaveReplay);
    // Answered ahead of the value checks: "--version --stop-after=0" prints the version and
    // returns 0.
    if (parser.Found("version"))
    {
        PrintText(out, VersionText() + "\n");
        return 0;
    }
    long seconds = 0;
    // The range is checked only when the option was given, because the initial 0 would itself be
    // refused.
    const bool stopAfter = parser.Found("stop-after", &seconds);
    if (stopAfter)
    {
        const wxString problem = StopAfterProblem(seconds);
        if (!problem.empty())
            return refuse(problem);
    }
    wxString window;
    if (parser.Found("window", &window))
    {
        const wxString problem = WindowIdProblem(window);
        if (!problem.empty())
            return refuse(problem);
    }
    // --stop-after counts as recording even without --start-recording, as it implies it. --window
    // is not tested, since it goes with either kind of capture.
    if (parser.Found("replay") && (stopAfter || parser.Found("start-recording")))
        return refuse(ReplayWithRecordingProblem());
    wxString format;
    if (parser.Found("format", &format))
    {
        wxString problem;
        // Only the refusal matters here; the format found is not kept.
        if (!FormatOption(format, problem))
            return refuse(problem);
    }
    return std::nullopt;
}

std::optional<int> AnswerBeforeToolkit(int argc, char** argv, FILE* out, FILE* err)
{
    wxCmdLineParser parser(argc, argv);
    DescribeCommandLine(parser);
    SilentOutput silent;
    // The message target is global and `silent` lives on this stack, so the previous one must be
    // put back before any return, or later messages would go to a destroyed object.
    wxMessageOutput* const previous = wxMessageOutput::Set(&silent);
    // False keeps the parser from showing the usage text itself. The result is negative for help,
    // zero for a clean parse and positive for an error, which includes a malformed number.
    const int parsed = parser.Parse(false);
    wxMessageOutput::Set(previous);

    // Help goes before every check of this file, so "--help --stop-after=0" still prints the usage
    // and returns 0.
    if (parsed < 0)
    {
        PrintText(out, parser.GetUsageString());
        return 0;
    }
    // An argument the parser does not know may be one of the toolkit's own
    // (--display, ...): the toolkit takes it, then the same answers are
    // given once it has started.
    if (parsed > 0)
        return std::nullopt;
    return AnswerParsedCommandLine(parser, out, err);
}
