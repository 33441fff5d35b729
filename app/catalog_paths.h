// Where the translation catalogs are looked for.
#ifndef TARVION_CATALOG_PATHS_H
#define TARVION_CATALOG_PATHS_H

#include <wx/arrstr.h>
#include <wx/string.h>

// The catalog lookup prefixes, in the order they are searched: "../lang"
// relative to the working directory, then the "lang" folder one level above
// the executable (the build tree: <build>/app/tarvion and <build>/lang), then
// the installed layout (<prefix>/bin/tarvion and <prefix>/share/tarvion/lang).
// An empty executable path gives only the first.
wxArrayString CatalogLookupPrefixes(const wxString& executablePath);

// Debian installs the toolkit's own catalog under a versioned name
// ("wxstd-3.2"), tried when the plain "wxstd" is not found.
wxString VersionedToolkitCatalog();

#endif
