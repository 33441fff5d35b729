/*
 * Turns the text of settings keys into range-checked numbers and sizes, with an empty optional for
 * whatever is absent or unusable. Presets and the video size share a SizeHolders that keeps the
 * last good width and height, so a missing dimension takes the one read before it. ReadSizePresets
 * must therefore run before ReadVideoSize.
 */
#include "settings_store.h"

#include "settings_keys.h"

#include <climits>

namespace keys
{
wxString PresetWidth(int n)
{
    return wxString::Format("taille%dx", n);
}

wxString PresetHeight(int n)
{
    return wxString::Format("taille%dy", n);
}
}

std::optional<long> ParseWholeNumber(const wxString& text, long minValue, long maxValue)
{
    wxString trimmed(text);
    trimmed.Trim(true).Trim(false);
    long value = 0;
    // The whole text must be a decimal number that fits a long: "80a" and "0x10" are refused,
    // while "010" gives 10.
    if (trimmed.empty() || !trimmed.ToLong(&value, 10))
        return std::nullopt;
    if (value < minValue || value > maxValue)
        return std::nullopt;
    return value;
}

std::optional<int> ParsePort(const wxString& text)
{
    const auto port = ParseWholeNumber(text, kMinPort, kMaxPort);
    if (!port)
        return std::nullopt;
    return static_cast<int>(*port);
}

std::optional<long> ReadWholeNumber(const wxConfigBase& config, const wxString& key,
                                    long minValue, long maxValue)
{
    // Read as text and parse here: the toolkit's integer reads assert on
    // values that do not fit an int, and a hand-edited file may hold anything.
    wxString text;
    if (!config.Read(key, &text))
        return std::nullopt;
    return ParseWholeNumber(text, minValue, maxValue);
}

std::optional<int> ReadDimension(const wxConfigBase& config, const wxString& key)
{
    const auto value = ReadWholeNumber(config, key, 1, kMaxVideoDimension);
    if (!value)
        return std::nullopt;
    return static_cast<int>(*value);
}

bool IsValidVideoSize(const wxSize& size)
{
    return size.x >= 1 && size.x <= kMaxVideoDimension && size.y >= 1 &&
           size.y <= kMaxVideoDimension;
}

int ReadLanguageCode(const wxConfigBase& config)
{
    // The range comes from the key's row, whose int bounds make the cast below safe for any number
    // in the file.
    const SettingsKeyInfo& key = SettingsKeyNamed(keys::language);
    return static_cast<int>(
        ReadWholeNumber(config, key.name, key.min, key.max).value_or(key.defaultValue));
}

const std::vector<wxSize>& DefaultSizePresets()
{
    // A preset's position is the number in its key names: the fifth, at index 4, is stored as
    // "taille4x" and "taille4y".
    static const std::vector<wxSize> presets = {
        {160, 120}, {320, 240}, {640, 480}, {800, 600}, {800, 600},
        {960, 720}, {1024, 768}, {1280, 720}, {1280, 960},
    };
    return presets;
}

std::vector<wxSize> ReadSizePresets(wxConfigBase& config, SizeHolders& holders)
{
    // The first width alone decides whether the file has a list. When it is absent or out of
    // range, the defaults are written over keys 0 to 8, and the loop below reads them back from
    // the config.
    if (const auto width = ReadDimension(config, keys::PresetWidth(0)))
    {
        holders.largeur = *width;
    }
    else
    {
        const auto& defaults = DefaultSizePresets();
        for (size_t n = 0; n < defaults.size(); ++n)
        {
            config.Write(keys::PresetWidth(static_cast<int>(n)), defaults[n].x);
            config.Write(keys::PresetHeight(static_cast<int>(n)), defaults[n].y);
        }
    }

    std::vector<wxSize> presets;
    // The first unusable width ends the list, so presets after a gap in the numbering are not
    // seen.
    for (int n = 0;; ++n)
    {
        const auto width = ReadDimension(config, keys::PresetWidth(n));
        if (!width)
            break;
        holders.largeur = *width;
        if (const auto height = ReadDimension(config, keys::PresetHeight(n)))
            holders.hauteur = *height;
        // With 640x480 followed by a width of 800 and no height, the second preset becomes
        // 800x480.
        presets.emplace_back(holders.largeur, holders.hauteur);
    }
    return presets;
}

// With neither key present this gives the last preset's size, 1280x960 for the default list;
// LoadSettings then fits it to the screen.
wxSize ReadVideoSize(const wxConfigBase& config, SizeHolders& holders)
{
    if (const auto width = ReadDimension(config, keys::videoWidth))
        holders.largeur = *width;
    if (const auto height = ReadDimension(config, keys::videoHeight))
        holders.hauteur = *height;
    return wxSize(holders.largeur, holders.hauteur);
}

// With the default presets, 800x600 matches at 3 and again at 4, and 4 is returned. Without a
// match, the caller's index comes back unchanged, even for an empty list.
int FindPresetIndex(const std::vector<wxSize>& presets, const wxSize& size, int current)
{
    // No early exit: among equal presets the last one is the one remembered.
    for (size_t n = 0; n < presets.size(); ++n)
    {
        if (presets[n] == size)
            current = static_cast<int>(n);
    }
    return current;
}

wxString FormatSize(const wxSize& size)
{
    return wxString::Format("%dx%d", size.x, size.y);
}
