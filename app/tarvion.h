// The application object.
#ifndef TARVION_TARVION_H
#define TARVION_TARVION_H

#include <wx/app.h>

class Tarvion : public wxApp
{
public:
    bool OnInit() override;
};

wxDECLARE_APP(Tarvion);

#endif
