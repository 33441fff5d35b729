/*
 * Each key goes through the config on its own: anything but a whole 1 leaves recording off, and
 * the source name is trimmed when read but written as given.
 */
#include "sound_settings.h"

#include "settings_store.h"

#include <wx/confbase.h>

SoundSettings ReadSoundSettings(const wxConfigBase& config)
{
    SoundSettings settings;
    settings.record = ReadWholeNumber(config, keys::recordSound, 0, 1).value_or(0) == 1;
    wxString source;
    if (config.Read(keys::soundSource, &source))
        settings.source = source.Strip(wxString::both);
    return settings;
}

void WriteSoundSettings(wxConfigBase& config, const SoundSettings& settings)
{
    config.Write(keys::recordSound, settings.record ? 1 : 0);
    config.Write(keys::soundSource, settings.source);
}
