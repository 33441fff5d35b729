#include "tarvion.h"

#include "controle.h"
#include "lang/translate.h"

#include <wx/cmdline.h>
#include <wx/image.h>

bool Tarvion::OnInit()
{
    // A damaged settings file or a toolkit hiccup must not stop a user's
    // recording with an assertion dialog.
    wxDISABLE_ASSERTS_IN_RELEASE_BUILD();

    if (!wxApp::OnInit())
        return false;
    wxInitAllImageHandlers();
    m_options.finished = [this](int status) { m_exitStatus = status; };
    Controle* frame = new Controle(m_options);
    frame->Show(true);
    return true;
}

void Tarvion::OnInitCmdLine(wxCmdLineParser& parser)
{
    wxApp::OnInitCmdLine(parser);
    // The catalogs are not loaded yet: the help speaks English.
    parser.AddSwitch("", "start-recording", "start a recording as soon as the window is up");
    parser.AddOption("", "stop-after",
                     "stop the recording after SECONDS, then end once the video is written "
                     "(exit status 0 only if it was); implies --start-recording",
                     wxCMD_LINE_VAL_NUMBER);
    // Answered in main() before the toolkit starts; listed here for --help.
    parser.AddSwitch("", "toggle-recording",
                     "start the running Tarvion's recording, or stop it when one runs");
}

bool Tarvion::OnCmdLineParsed(wxCmdLineParser& parser)
{
    if (!wxApp::OnCmdLineParsed(parser))
        return false;
    m_options.startRecording = parser.Found("start-recording");
    long seconds = 0;
    if (parser.Found("stop-after", &seconds))
    {
        if (seconds <= 0)
        {
            parser.Usage();
            return false;
        }
        m_options.startRecording = true;
        m_options.stopAfterSeconds = seconds;
    }
    return true;
}

int Tarvion::OnRun()
{
    const int status = wxApp::OnRun();
    return m_exitStatus ? m_exitStatus : status;
}
