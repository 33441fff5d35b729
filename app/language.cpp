// Everything logged here goes to the toolkit's start-up log target: the log
// pane does not exist yet, so the messages show in a message box (or the log
// window when there are several) before the main window appears.
#include "language.h"

#include "catalog_paths.h"
#include "language_codes.h"
#include "settings/settings.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"
#include "lang/translate.h"

#include <wx/choicdlg.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

namespace
{
// The first-start question. No catalog is loaded yet: the dialog always
// speaks English, so that every user can read it.
int AskLanguage()
{
    // TRANSLATORS: shown before any catalog is loaded, so always in English.
    const wxString message = _("Please choose language:");
    const wxString caption = _("Language");
    wxSingleChoiceDialog dialog(nullptr, message, caption, LanguageChoiceNames());
    dialog.SetSelection(0);
    // The toolkit sizes the list for rows smaller than GTK draws them, which
    // cuts off the last entry: give each row twice the text's height.
    for (wxWindow* child : dialog.GetChildren())
    {
        if (auto* list = dynamic_cast<wxListBox*>(child))
            list->SetMinSize(wxSize(-1, static_cast<int>(list->GetCount()) * 2 * list->GetCharHeight()));
    }
    dialog.Fit();
    dialog.Centre();
    return dialog.ShowModal() == wxID_OK ? dialog.GetSelection() : -1;
}
}

void SetupLanguage(wxLocale& locale, Settings& settings, SettingsFile& file,
                   bool startRecording)
{
    int& code = settings.language;
    code = ReadLanguageCode(file.Config());
    // A script waits for no prompt: it runs in the system's language, as
    // after a cancelled prompt, and stores no choice that nobody made.
    const bool asked = code == kLanguageNotChosen && !startRecording;
    const bool chosen = code != kLanguageNotChosen || asked;
    if (code == kLanguageNotChosen)
        code = CodeForChoice(asked ? AskLanguage() : -1);

    const int language = ToToolkitLanguage(code);
    bool applied = false;
    if (language == wxLANGUAGE_UNKNOWN)
    {
        // wxLocale::Init refuses wxLANGUAGE_UNKNOWN with an assertion, not an
        // error message: report the code the way the toolkit reports numbers
        // it does not know (untranslated, as its message is), and go on as
        // if it had failed.
        wxLogError(_("Unknown language %d."), code);
    }
    else
    {
        applied = locale.Init(language, 0);
    }
    if (!applied)
        wxLogWarning(_("This language is not supported by the system."));

    for (const wxString& prefix : CatalogLookupPrefixes(wxStandardPaths::Get().GetExecutablePath()))
        wxLocale::AddCatalogLookupPathPrefix(prefix);

    const wxLanguageInfo* info = wxLocale::GetLanguageInfo(language);
    if (!locale.AddCatalog(kProgramCatalog))
    {
        wxLogError(_("Couldn't find/load the 'main' catalog for locale '%s'."),
                   LocaleNameForMessage(info));
    }
    if (!locale.AddCatalog("wxstd"))
        locale.AddCatalog(VersionedToolkitCatalog());

    if (chosen)
        file.Save(settings, {SettingKey::Language});
}
