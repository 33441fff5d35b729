#include "tarvion.h"

#include "command_line.h"
#include "command_line_log.h"
#include "controle.h"
#include "window_target.h"
#include "capture/session_type.h"
#include "x11/toolkit_display.h"
#include "x11/window_id.h"
#include "lang/translate.h"

#include <wx/cmdline.h>
#include <wx/image.h>

#include <csignal>
#include <cstdio>
#include <optional>

namespace
{
// The status of a command line answered without starting the window: the
// toolkit itself would end with -1 whenever OnInit returns false.
std::optional<int> g_answeredStatus;
}

int Tarvion::ExitStatus(int entryStatus)
{
    return g_answeredStatus.value_or(entryStatus);
}

bool Tarvion::OnInit()
{
    // A damaged settings file or a toolkit hiccup must not stop a user's
    // recording with an assertion dialog.
    wxDISABLE_ASSERTS_IN_RELEASE_BUILD();

    if (!wxApp::OnInit())
        return false;
    wxInitAllImageHandlers();
    // A script waits for no click: what would show in a message box before
    // the window is up goes to standard error, and failures go there too.
    if (m_options.Scripted())
        delete wxLog::SetActiveTarget(new CommandLineLog);
    // Under --stop-after, a window closed before the video is written ends
    // the program with a failure too.
    if (m_options.stopAfterSeconds)
        m_exitStatus = 1;
    m_options.finished = [this](int status, const wxString& video) {
        m_exitStatus = status;
        if (!video.empty())
            PrintText(stdout, video + "\n");
    };
    m_options.saved = [](const wxString& video) { PrintText(stdout, video + "\n"); };
    m_frame = new Controle(m_options);
    m_frame->Show(true);
    SetSignalHandler(SIGTERM, &Tarvion::OnEndSignal);
    SetSignalHandler(SIGINT, &Tarvion::OnEndSignal);
    return true;
}

// Called from the event loop, not from the signal itself. The program ends
// as when its window is closed: a recording is stopped as Stop does, and an
// encoder that has not connected yet is ended with everything it started.
void Tarvion::OnEndSignal(int signal)
{
    Tarvion& app = wxGetApp();
    app.m_exitStatus = 128 + signal;
    if (app.m_frame)
        app.m_frame->Close(true);
    else
        app.ExitMainLoop();
    // The toolkit deletes a closed window when it next goes idle, which a
    // signal does not make it do.
    app.WakeUpIdle();
}

void Tarvion::OnInitCmdLine(wxCmdLineParser& parser)
{
    DescribeCommandLine(parser);
}

// Most command lines are answered before the toolkit starts; these are the
// ones that held one of the toolkit's own options as well.
bool Tarvion::OnCmdLineHelp(wxCmdLineParser& parser)
{
    PrintText(stdout, parser.GetUsageString());
    g_answeredStatus = 0;
    return false;
}

bool Tarvion::OnCmdLineError(wxCmdLineParser& parser)
{
    wxApp::OnCmdLineError(parser);
    g_answeredStatus = kUsageErrorStatus;
    return false;
}

bool Tarvion::OnCmdLineParsed(wxCmdLineParser& parser)
{
    if (!wxApp::OnCmdLineParsed(parser))
        return false;
    // Answered before the toolkit starts as well; here for a command line
    // that also held one of the toolkit's own options.
    if (const std::optional<int> status = AnswerParsedCommandLine(parser, stdout, stderr))
    {
        g_answeredStatus = *status;
        return false;
    }
    m_options.startRecording = parser.Found("start-recording");
    m_options.replay = parser.Found("replay");
    long seconds = 0;
    if (parser.Found("stop-after", &seconds))
    {
        m_options.startRecording = true;
        m_options.stopAfterSeconds = seconds;
    }
    // The id's form was looked at already; whether it names a window, only
    // the display can say.
    wxString window;
    if (parser.Found("window", &window))
    {
        const wxString problem = WindowProblem(window, ToolkitX11Display(), IsWaylandSession());
        if (!problem.empty())
        {
            PrintText(stderr, problem + "\n");
            g_answeredStatus = kUsageErrorStatus;
            return false;
        }
        m_options.window = *ParseWindowId(std::string(window.utf8_str()));
    }
    wxString format;
    if (parser.Found("format", &format))
    {
        wxString unused;
        m_options.format = FormatOption(format, unused);
    }
    // For scripts: the window is recorded at once, by the replay buffer
    // when that is asked for.
    if (m_options.window && !m_options.replay)
        m_options.startRecording = true;
    return true;
}

int Tarvion::OnRun()
{
    const int status = wxApp::OnRun();
    return m_exitStatus ? m_exitStatus : status;
}
