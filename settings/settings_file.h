// The settings file "wxTarvion.ini": reads the settings value from a
// wxConfigBase and writes it back, by the table of its keys (their types,
// defaults and ranges, settings_keys.h).
#ifndef TARVION_SETTINGS_FILE_H
#define TARVION_SETTINGS_FILE_H

#include "settings.h"

#include <wx/string.h>

#include <memory>
#include <vector>

class wxConfigBase;
class wxFileConfig;

// The parts of the settings value that are written together.
enum class SettingKey
{
    Language,     // langue
    EncoderPath,  // cmdFFMPEG
    Port,         // indPort
    VideoFolder,  // RepertoireVideo
    VideoSize,    // largeurVideo, hauteurVideo
    Origin,       // origineX, origineY
    ShowPointer,  // afficherCurseur
    RecordSound,  // enregistrerSon
    SoundSource,  // sourceSon
    SecondSoundSource,  // sourceSon2
    PortalToken,        // jetonPortail
    FrameRate,          // imagesParSeconde
    Quality,            // qualiteVideo
    EncoderSpeed,       // vitesseEncodage (no dialog writes it: the user's own)
    ReplayLength,       // dureeRelecture
    Countdown,          // decompte
    HideWindow,         // cacherFenetre
    ShowClicks,         // afficherClics
    ShowKeys,           // afficherTouches
    KeysShortcutsOnly,  // touchesRaccourcisSeulement
    VideoFormat,        // formatVideo
    GifLimits           // imagesParSecondeGif, largeurMaxGif
};

// What the system offers where the file has nothing: used in memory only, so
// the first-start prompt for a missing key still comes back at the next
// start.
struct SettingsDefaults
{
    wxString encoderPath;  // the encoder found on the PATH, or empty
    wxString videoFolder;  // the user's videos folder, ending with a separator
    wxSize screenSize;     // (0, 0) when unknown
};

// A key whose value is none of the words it takes.
struct UnknownValue
{
    wxString key;
    wxString value;
};

// The settings as read, and which keys the file lacks.
struct LoadedSettings
{
    Settings settings;
    bool encoderPathMissing = false;
    bool portMissing = false;
    bool videoFolderMissing = false;
    bool videoSizeMissing = false;  // either of the two size keys
    // Read as their defaults; the user is told of each.
    std::vector<UnknownValue> unknownValues;
};

// Reads every key. A key that is absent or out of range takes its default;
// the default size presets are written (not flushed) when the file has none,
// as the presets are read from the file.
LoadedSettings LoadSettings(wxConfigBase& config, const SettingsDefaults& defaults);

// Writes the keys' values from the settings, without flushing.
void WriteSettings(wxConfigBase& config, const Settings& settings,
                   const std::vector<SettingKey>& keys);

// The defaults this machine offers: the encoder on the PATH, the user's videos
// folder (XDG_VIDEOS_DIR when it exists, else the home folder).
SettingsDefaults SystemSettingsDefaults(const wxSize& screenSize);

// The largest preset that fits the screen, or the screen itself when no
// preset does; a size that fits is kept.
wxSize SizeThatFits(const wxSize& size, const std::vector<wxSize>& presets, const wxSize& screen);

// Where a settings file's writes go: the file itself, or, for a symbolic link,
// the file the link leads to (followed through further links), so that the
// link stays in place.
wxString WritablePath(const wxString& path);

// The user's settings file: opened in the user's configuration folder,
// written only when asked, never at exit. The file is read as UTF-8: a value
// with bytes that are not reads as absent.
//
// What goes wrong with the file (such a value, a write that fails) is a
// warning in the log, never a reason to stop: the program goes on with its
// settings in memory.
class SettingsFile
{
public:
    // When the warnings are logged: at once, or once ReportNow() is called,
    // for a window that shows them in its pane and has none yet (the log
    // would show them in a message box that waits for a click).
    enum class Reports
    {
        Now,
        WhenAsked
    };

    // The user's "wxTarvion.ini" in $XDG_CONFIG_HOME (normally ~/.config).
    explicit SettingsFile(Reports reports = Reports::Now);
    // The file at that path.
    explicit SettingsFile(const wxString& path, Reports reports = Reports::Now);
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    wxConfigBase& Config();
    // LoadSettings on this file, with a warning for each value it does not
    // know (held as the others are).
    LoadedSettings Load(const SettingsDefaults& defaults);
    // The file that writes reach.
    const wxString& Path() const { return m_path; }

    // Writes the keys and pushes the file to the disk. When that fails, the
    // user is told once where and why; the settings stay in memory.
    bool Save(const Settings& settings, const std::vector<SettingKey>& keys);
    bool Flush();

    // Logs the warnings held so far, and the next ones at once.
    void ReportNow();

private:
    void Open(const wxString& path);
    void Report(const wxString& message);

    wxString m_path;
    std::unique_ptr<wxFileConfig> m_config;
    bool m_failureReported = false;
    bool m_holdReports = false;
    std::vector<wxString> m_heldReports;
};

#endif
