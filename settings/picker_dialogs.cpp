/*
 * Each picker turns the current value into a starting place, shows a modal dialog and returns the
 * choice; storing it is left to the caller.
 */
#include "picker_dialogs.h"

#include "pickers.h"
#include "lang/translate.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>

std::optional<wxString> PickEncoderPath(wxWindow* parent, const wxString& current)
{
    const wxFileName file(current);
    wxString folder = file.GetPath();
    // A bare "ffmpeg" has no folder part, and a stored folder may since have been removed; both
    // start in /usr/bin.
    if (folder.empty() || !wxDirExists(folder))
        folder = "/usr/bin";
    wxFileDialog dialog(parent, _("Path to FFMPEG"), folder, file.GetFullName(), EncoderWildcard(),
                        wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return dialog.GetPath();
}

std::optional<wxString> PickVideoFolder(wxWindow* parent, const wxString& current)
{
    wxString start = current;
    // The stored form /home/v/ opens as /home/v; the length test keeps the root "/" from becoming
    // empty.
    if (start.length() > 1 && wxFileName::IsPathSeparator(start.Last()))
        start.RemoveLast();
    wxDirDialog dialog(parent, _("Path to video folder"), start);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return WithTrailingSeparator(dialog.GetPath());
}
