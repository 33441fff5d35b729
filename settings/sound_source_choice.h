// The Settings dialog's choice of sound source: "Default" first, then each
// source of the server by its description (a microphone's name, "Monitor of
// ..." for what the computer plays), each item carrying the server's name of
// its source.
#ifndef TARVION_SOUND_SOURCE_CHOICE_H
#define TARVION_SOUND_SOURCE_CHOICE_H

#include "sound/sound_sources.h"

#include <wx/string.h>

#include <vector>

class wxChoice;

struct SourceChoiceItem
{
    wxString label;
    wxString source;  // empty for "Default"
};

// The items in their order. A stored source that the server does not list
// (a microphone unplugged for now) keeps an item of its own, so that opening
// the dialog does not change the setting behind the user's back. Two
// sources with the same description are told apart by their names.
// The first item, for an empty setting, reads `emptyLabel` when given
// ("None" for the second source).
std::vector<SourceChoiceItem> SourceChoiceItems(const std::vector<SoundSource>& sources,
                                                const wxString& stored,
                                                const wxString& emptyLabel = wxString());

// Fills the choice with those items and selects the stored source.
void FillSourceChoice(wxChoice* choice, const std::vector<SoundSource>& sources,
                      const wxString& stored, const wxString& emptyLabel = wxString());

// The source of the selected item: empty for "Default" or no selection.
wxString SelectedSource(const wxChoice* choice);

#endif
