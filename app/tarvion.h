// The application object: the command line, then the main window.
#ifndef TARVION_TARVION_H
#define TARVION_TARVION_H

#include "start_options.h"

#include <wx/app.h>
#include <wx/weakref.h>

class Controle;

class Tarvion : public wxApp
{
public:
    bool OnInit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    bool OnCmdLineHelp(wxCmdLineParser& parser) override;
    bool OnCmdLineError(wxCmdLineParser& parser) override;
    int OnRun() override;

    // The program's exit status, given what the toolkit's entry returned.
    static int ExitStatus(int entryStatus);

private:
    static void OnEndSignal(int signal);

    StartOptions m_options;
    int m_exitStatus = 0;
    wxWeakRef<Controle> m_frame;
};

wxDECLARE_APP(Tarvion);

#endif
