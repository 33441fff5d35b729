// The sound settings: whether recordings take sound ("enregistrerSon", 0 or
// 1) and from which source of the sound server ("sourceSon", the server's
// name of it; empty for the system's default source). A file without them
// records video only, as before.
#ifndef TARVION_SOUND_SETTINGS_H
#define TARVION_SOUND_SETTINGS_H

#include <wx/string.h>

class wxConfigBase;

struct SoundSettings
{
    bool record = false;
    wxString source;
};

// Absent or unreadable values read as their defaults: no sound, the
// default source.
SoundSettings ReadSoundSettings(const wxConfigBase& config);

// Writes both keys (without flushing).
void WriteSoundSettings(wxConfigBase& config, const SoundSettings& settings);

#endif
