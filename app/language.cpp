// Interface language: read the stored code and write it back at every start.
#include "controle.h"

#include "settings/settings_store.h"

#include <wx/fileconf.h>

void Controle::SetupLanguage()
{
    m_language = kLanguageNotChosen;
    m_language = ReadLanguageCode(*m_config);

    m_config->Write(keys::language, m_language);
    m_config->Flush(false);
}
