// The application object: the command line, then the main window.
#ifndef TARVION_TARVION_H
#define TARVION_TARVION_H

#include "start_options.h"

#include <wx/app.h>

class Tarvion : public wxApp
{
public:
    bool OnInit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    int OnRun() override;

private:
    StartOptions m_options;
    int m_exitStatus = 0;
};

wxDECLARE_APP(Tarvion);

#endif
