/*
 * Builds absolute catalog folders from the executable's path, to be searched after one prefix that
 * depends on the working directory.
 */
#include "catalog_paths.h"

#include <wx/filename.h>
#include <wx/version.h>

namespace
{
wxString Below(const wxFileName& dir, std::initializer_list<const char*> parts)
{
    wxFileName path(dir);
    for (const char* part : parts)
        path.AppendDir(part);
    // Resolves the ".." steps: for /b/app/tarvion, the parts "..", "lang" give /b/app/../lang and
    // then /b/lang. A relative path is completed from the current directory.
    path.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
    return path.GetPath();
}
}

wxArrayString CatalogLookupPrefixes(const wxString& executablePath)
{
    wxArrayString prefixes;
    prefixes.Add("../lang");
    if (executablePath.empty())
        return prefixes;

    const wxFileName exeDir = wxFileName::DirName(wxFileName(executablePath).GetPath());
    prefixes.Add(Below(exeDir, {"..", "lang"}));
    prefixes.Add(Below(exeDir, {"..", "share", "tarvion", "lang"}));
    return prefixes;
}

wxString VersionedToolkitCatalog()
{
    return wxString::Format("wxstd-%d.%d", wxMAJOR_VERSION, wxMINOR_VERSION);
}
