// The settings file "wxTarvion.ini": its keys, its size presets and the rules
// for reading its values. Everything here works on a plain wxConfigBase, so it
// is exercised without a display.
#ifndef TARVION_SETTINGS_STORE_H
#define TARVION_SETTINGS_STORE_H

#include "settings.h"

#include <wx/confbase.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <optional>
#include <vector>

namespace keys
{
inline const char* const language = "langue";
inline const char* const ffmpegPath = "cmdFFMPEG";
inline const char* const port = "indPort";
inline const char* const videoFolder = "RepertoireVideo";
inline const char* const videoWidth = "largeurVideo";
inline const char* const videoHeight = "hauteurVideo";
inline const char* const originX = "origineX";
inline const char* const originY = "origineY";
inline const char* const showPointer = "afficherCurseur";
inline const char* const recordSound = "enregistrerSon";
inline const char* const soundSource = "sourceSon";
inline const char* const secondSoundSource = "sourceSon2";
inline const char* const portalToken = "jetonPortail";
inline const char* const framesPerSecond = "imagesParSeconde";
inline const char* const videoQuality = "qualiteVideo";
inline const char* const encoderSpeed = "vitesseEncodage";
inline const char* const replaySeconds = "dureeRelecture";
inline const char* const countdown = "decompte";
inline const char* const hideWindow = "cacherFenetre";
inline const char* const showClicks = "afficherClics";
inline const char* const showKeys = "afficherTouches";
inline const char* const keysShortcutsOnly = "touchesRaccourcisSeulement";
inline const char* const videoFormat = "formatVideo";
inline const char* const gifFramesPerSecond = "imagesParSecondeGif";
inline const char* const gifMaxWidth = "largeurMaxGif";

// "taille%dx" / "taille%dy" for size preset number n.
wxString PresetWidth(int n);
wxString PresetHeight(int n);
}

// Parses a whole decimal number, blanks around it allowed, that lies in
// [minValue, maxValue]. Anything else (empty, letters, trailing characters,
// out of range) gives no value.
std::optional<long> ParseWholeNumber(const wxString& text, long minValue, long maxValue);

// The port typed in the Settings dialog, when it is one the frame server can
// use.
std::optional<int> ParsePort(const wxString& text);

// Reads an integer key under the same rules; an absent key gives no value.
std::optional<long> ReadWholeNumber(const wxConfigBase& config, const wxString& key,
                                    long minValue, long maxValue);

// A width or height that can be captured: 1 to kMaxVideoDimension.
std::optional<int> ReadDimension(const wxConfigBase& config, const wxString& key);
bool IsValidVideoSize(const wxSize& size);

// The interface language code, kLanguageNotChosen when absent or unreadable.
int ReadLanguageCode(const wxConfigBase& config);

// The nine presets written when the file has none.
const std::vector<wxSize>& DefaultSizePresets();

// The width and height holders that the preset and size reads share: a read
// that fails leaves its holder as it was, so a missing height repeats the
// height read before it.
struct SizeHolders
{
    int largeur = 640;
    int hauteur = 480;
};

// Writes the default presets when "taille0x" is unreadable (without flushing),
// then reads presets 0, 1, 2, ... up to the first unreadable width.
std::vector<wxSize> ReadSizePresets(wxConfigBase& config, SizeHolders& holders);

// Reads "largeurVideo" and "hauteurVideo" into the holders and returns the
// size they then hold.
wxSize ReadVideoSize(const wxConfigBase& config, SizeHolders& holders);

// Position of the last preset equal to size, or current when none is.
int FindPresetIndex(const std::vector<wxSize>& presets, const wxSize& size, int current);

// "%dx%d", the label of a size in the Settings dialog.
wxString FormatSize(const wxSize& size);

#endif
