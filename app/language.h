// Interface language: chosen on the first start, applied at every start, with
// the program's and the toolkit's catalogs loaded before any translated text
// of the menu, the pane or the dialogs is looked up.
#ifndef TARVION_LANGUAGE_H
#define TARVION_LANGUAGE_H

#include <wx/intl.h>

struct Settings;
class SettingsFile;

// Reads the language from the file, asks for one when none was ever chosen
// (unless a recording starts from the command line, which waits for nobody),
// sets up `locale` with the program's catalog and the toolkit's, and stores
// the code in `settings` and in the file.
void SetupLanguage(wxLocale& locale, Settings& settings, SettingsFile& file,
                   bool startRecording);

#endif
