/*
 * Maps the language dialog's rows to the codes that are stored, and stored codes to toolkit
 * languages. A row number is the only link between the two tables, so an entry added or moved in
 * one must be added or moved in the other.
 */
#include "language_codes.h"

#include "settings/settings_store.h"
#include "lang/translate.h"

#include <wx/intl.h>

const char* const kLanguageNames[kLanguageChoiceCount] = {"System default", "French", "English"};
const int kLanguageCodes[kLanguageChoiceCount] = {kLanguageSystemDefault, kLanguageFrench,
                                                  kLanguageEnglish};

wxArrayString LanguageChoiceNames()
{
    wxArrayString names;
    for (const char* name : kLanguageNames)
        names.Add(name);
    return names;
}

int CodeForChoice(int selection)
{
    // A cancelled dialog's -1 gives 0, as would 3, one past the last row; row 1 gives 80, French.
    if (selection < 0 || selection >= kLanguageChoiceCount)
        return kLanguageSystemDefault;
    return kLanguageCodes[selection];
}

int ToToolkitLanguage(int storedCode)
{
    switch (storedCode)
    {
        case kLanguageSystemDefault:
            return wxLANGUAGE_DEFAULT;
        // SetupLanguage replaces this code through CodeForChoice before it calls here.
        case kLanguageNotChosen:
            return wxLANGUAGE_UNKNOWN;
        case kLanguageEnglish:
            return wxLANGUAGE_ENGLISH;
        case kLanguageFrench:
            return wxLANGUAGE_FRENCH;
        default:
            return wxLANGUAGE_UNKNOWN;
    }
}

wxString LocaleNameForMessage(const wxLanguageInfo* info)
{
    if (!info)
        return _("unknown");
    // On Linux the toolkit gives a locale name only when the system has that
    // locale installed, which is precisely when the message is least needed.
    const wxString name = info->GetLocaleName();
    return name.empty() ? info->GetCanonicalWithRegion() : name;
}
