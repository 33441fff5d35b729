#include "tarvion.h"

#include "controle.h"

#include <wx/image.h>

bool Tarvion::OnInit()
{
    // A damaged settings file or a toolkit hiccup must not stop a user's
    // recording with an assertion dialog.
    wxDISABLE_ASSERTS_IN_RELEASE_BUILD();

    if (!wxApp::OnInit())
        return false;
    wxInitAllImageHandlers();
    Controle* frame = new Controle();
    frame->Show(true);
    return true;
}
