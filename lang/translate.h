// How the program's own texts are translated: in the program's catalog only.
//
// The toolkit's catalog ("wxstd") holds translations of some of the same
// English texts ("&About", "Show about dialog", "Settings", "OK", ...) in its
// own wording, and the toolkit searches the catalog loaded last first. Looked
// up in every catalog, the program's texts would take the toolkit's wording,
// and would still be translated by it when the program's own catalog is
// missing. The toolkit's texts keep using its catalog.
//
// The build defines WXINTL_NO_GETTEXT_MACRO, so the toolkit leaves _() and
// wxPLURAL() to this header; a file that uses them without including it does
// not compile.
#ifndef TARVION_TRANSLATE_H
#define TARVION_TRANSLATE_H

#include <wx/translation.h>

// The program's catalog: <lang>/messages.mo under the lookup prefixes.
inline const char* const kProgramCatalog = "messages";

#define _(s) wxGetTranslation((s), kProgramCatalog)
#define wxPLURAL(sing, plur, n) wxGetTranslation((sing), (plur), (n), kProgramCatalog)

#endif
