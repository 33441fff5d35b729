#include "log_pane.h"

#include "command_line_log.h"
#include "lang/translate.h"

#include <wx/frame.h>
#include <wx/log.h>
#include <wx/textctrl.h>

namespace
{
// The log pane's least height, in lines of its text.
constexpr int kPaneLeastLines = 6;
}

wxTextCtrl* CreateLogPane(wxFrame& frame)
{
    auto* text = new wxTextCtrl(&frame, wxID_ANY, _("Welcome to wxTarvion\n"), wxDefaultPosition,
                                frame.GetClientSize(), wxTE_MULTILINE | wxTE_READONLY);
    // A pane lower than its scroll bar's least height makes the toolkit
    // complain at each layout, and a window manager's first size for the
    // window (its title bar taken from the 200 pixels) can be that low: the
    // window keeps room for a few lines of the pane.
    const int least = kPaneLeastLines * text->GetCharHeight();
    frame.SetMinClientSize(wxSize(least, least));
    if (frame.GetClientSize().y < least)
        frame.SetClientSize(frame.GetClientSize().x, least);
    return text;
}

wxLog* LogIntoPane(wxTextCtrl& pane)
{
    // Replacing the start-up target shows what it still holds, in a message
    // box, before the window appears. A script's log shows it in the pane.
    wxLog* paneLog = new wxLogTextCtrl(&pane);
    if (auto* commandLine = dynamic_cast<CommandLineLog*>(wxLog::GetActiveTarget()))
        commandLine->SetPane(paneLog);
    else
        delete wxLog::SetActiveTarget(paneLog);
    return paneLog;
}

void StopLoggingIntoPane(const wxLog* paneLog)
{
    if (auto* commandLine = dynamic_cast<CommandLineLog*>(wxLog::GetActiveTarget()))
        commandLine->SetPane(nullptr);
    else if (wxLog::GetActiveTarget() == paneLog)
        delete wxLog::SetActiveTarget(new wxLogStderr);
}
