// Every key of the settings file in one table: its name, the kind of value
// it holds, its default, the range a value must lie in to be taken, and
// where the value lives in Settings. The file's reader and writer and the
// tests walk it. The size presets ("taille%dx", "taille%dy") are a list,
// read by ReadSizePresets.
#ifndef TARVION_SETTINGS_KEYS_H
#define TARVION_SETTINGS_KEYS_H

#include "settings.h"
#include "settings_file.h"

#include <wx/string.h>

#include <vector>

enum class KeyType
{
    Text,
    WholeNumber,
    Flag,   // 0 or 1
    Choice  // one of a list of words, held in Settings by its place in the list
};

struct SettingsKeyInfo
{
    const char* name;
    KeyType type;
    SettingKey group;  // the change that writes it
    // For numbers, flags and choices: the default and the range (a choice's
    // places in its list). Text keys default to empty or to what the system
    // offers (SettingsDefaults).
    long defaultValue;
    long min;
    long max;
    // For a number whose range has holes: whether a value in the range is
    // one of those taken; null when every value in the range is.
    bool (*accepts)(long);
    // Read as it stands: a value absent or out of range takes the default,
    // a text loses the blanks around it. The others have a rule of their
    // own in LoadSettings (a prompt when missing, the size presets).
    bool plain;
    // The value as the file holds it, and back.
    long (*number)(const Settings&);
    void (*setNumber)(Settings&, long);
    wxString (*text)(const Settings&);
    void (*setText)(Settings&, const wxString&);
    // A choice's words, in the order of their places; null for the others.
    const std::vector<wxString>* choices;
};

const std::vector<SettingsKeyInfo>& SettingsKeys();

// The row of a key; the key must be in the table.
const SettingsKeyInfo& SettingsKeyNamed(const wxString& name);

#endif
