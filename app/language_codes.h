// Interface language codes as the settings file keeps them, the choices of
// the first-start language dialog, and how a code becomes a toolkit language.
// Only wxBase is needed, so all of it is tested without a display.
#ifndef TARVION_LANGUAGE_CODES_H
#define TARVION_LANGUAGE_CODES_H

#include <wx/arrstr.h>
#include <wx/string.h>

struct wxLanguageInfo;

// The codes stored under "langue". They keep the language numbers of
// wxWidgets 3.0, whatever the toolkit in use numbers its languages, so a
// settings file means the same language with any build of the program.
// Code 1, nothing chosen yet, is kLanguageNotChosen of the settings store.
constexpr int kLanguageSystemDefault = 0;
constexpr int kLanguageEnglish = 58;
constexpr int kLanguageFrench = 80;

// The language dialog's entries: names shown as written, never translated,
// and the codes they stand for, in parallel.
constexpr int kLanguageChoiceCount = 3;
extern const char* const kLanguageNames[kLanguageChoiceCount];
extern const int kLanguageCodes[kLanguageChoiceCount];

// The names, ready for the choice dialog.
wxArrayString LanguageChoiceNames();

// The code the dialog's answer stands for: the selected entry's code, or the
// system default when the dialog was cancelled (-1).
int CodeForChoice(int selection);

// The toolkit's language for a stored code. A code other than 0, 1, 58 and 80
// can only come from editing the file by hand; read in the toolkit's own
// numbering it would name an unrelated language, so it becomes
// wxLANGUAGE_UNKNOWN.
int ToToolkitLanguage(int storedCode);

// The locale named in the message about a missing catalog: the system's name
// for it, or the toolkit's language and region ("fr_FR") when the system has
// no such locale, or "unknown" when the toolkit does not know the language.
wxString LocaleNameForMessage(const wxLanguageInfo* info);

#endif
