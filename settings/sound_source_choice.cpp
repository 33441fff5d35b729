/*
 * Turns the server's sources and the stored setting into the items of a choice, and reads the
 * selected source back. SourceChoiceItems settles labels and order without a control,
 * FillSourceChoice attaches each source name to its item as client data, and SelectedSource gets
 * it from there, so labels never have to be parsed.
 */
#include "sound_source_choice.h"

#include "lang/translate.h"

#include <wx/choice.h>
#include <wx/clntdata.h>

#include <algorithm>

std::vector<SourceChoiceItem> SourceChoiceItems(const std::vector<SoundSource>& sources,
                                                const wxString& stored,
                                                const wxString& emptyLabel)
{
    // TRANSLATORS: the sound source that the system's settings choose.
    std::vector<SourceChoiceItem> items = {
        {emptyLabel.empty() ? wxString(_("Default")) : emptyLabel, wxString()}};
    bool storedListed = stored.empty();
    for (const SoundSource& source : sources)
    {
        const wxString name = wxString::FromUTF8(source.name);
        wxString label = wxString::FromUTF8(source.description);
        // The count includes the source itself, hence more than 1. Two sources described as "Mic"
        // and named "a" and "b" become "Mic (a)" and "Mic (b)".
        const bool shared =
            std::count_if(sources.begin(), sources.end(), [&](const SoundSource& other) {
                return other.description == source.description;
            }) > 1;
        if (label.empty())
            label = name;
        else if (shared)
            label += " (" + name + ")";
        items.push_back({label, name});
        storedListed = storedListed || name == stored;
    }
    if (!storedListed)
    {
        // TRANSLATORS: %s is the sound server's name of a source that is not
        // connected now.
        items.push_back({wxString::Format(_("%s (not connected)"), stored), stored});
    }
    return items;
}

void FillSourceChoice(wxChoice* choice, const std::vector<SoundSource>& sources,
                      const wxString& stored, const wxString& emptyLabel)
{
    choice->Clear();
    for (const SourceChoiceItem& item : SourceChoiceItems(sources, stored, emptyLabel))
    {
        // The control owns the client data from here and frees it with the item.
        const int at = choice->Append(item.label, new wxStringClientData(item.source));
        if (item.source == stored)
            choice->SetSelection(at);
    }
}

wxString SelectedSource(const wxChoice* choice)
{
    const int selection = choice->GetSelection();
    if (selection == wxNOT_FOUND)
        return wxString();
    // The cast holds only for a choice filled by FillSourceChoice, which attaches this type.
    const auto* data = static_cast<const wxStringClientData*>(choice->GetClientObject(selection));
    return data ? data->GetData() : wxString();
}
