// The Settings dialog: capture size among the presets, the whole screen and
// its monitors, port of the frame server, sound sources, frame rate,
// quality, the video's format, the replay buffer's length, the countdown and
// the hidden window, and the encoder path shown for reference.
#ifndef TARVION_SETTINGS_DIALOG_H
#define TARVION_SETTINGS_DIALOG_H

#include "screen_areas.h"
#include "settings.h"
#include "sound/sound_sources.h"

#include <wx/dialog.h>
#include <wx/validate.h>

#include <functional>
#include <optional>
#include <vector>

class wxCheckBox;
class wxChoice;
class wxSpinCtrl;
class wxTextCtrl;

// Control ids inside the dialog.
enum
{
    ID_SETTINGS_PATH = 100,
    ID_SETTINGS_SIZE_LABEL = 101,
    ID_SETTINGS_PORT_LABEL = 102,
    ID_SETTINGS_SIZE = 12,
    ID_SETTINGS_PORT = 13,
    ID_SETTINGS_SOUND_LABEL = 103,
    ID_SETTINGS_SOUND = 14,
    ID_SETTINGS_SECOND_SOUND_LABEL = 104,
    ID_SETTINGS_SECOND_SOUND = 15,
    ID_SETTINGS_FRAME_RATE_LABEL = 105,
    ID_SETTINGS_FRAME_RATE = 16,
    ID_SETTINGS_QUALITY_LABEL = 106,
    ID_SETTINGS_QUALITY = 17,
    ID_SETTINGS_REPLAY_LABEL = 107,
    ID_SETTINGS_REPLAY = 18,
    ID_SETTINGS_COUNTDOWN_LABEL = 120,
    ID_SETTINGS_COUNTDOWN = 30,
    ID_SETTINGS_HIDE_WINDOW = 31,
    ID_SETTINGS_FORMAT_LABEL = 121,
    ID_SETTINGS_FORMAT = 32
};

// Accepts only a whole number from 1 to 65535 in its text control; anything
// else shows a message and keeps the dialog open with the user's text.
class PortValidator : public wxValidator
{
public:
    PortValidator() = default;
    PortValidator(const PortValidator& other) = default;

    wxObject* Clone() const override { return new PortValidator(*this); }
    bool Validate(wxWindow* parent) override;
    bool TransferToWindow() override { return true; }
    bool TransferFromWindow() override { return true; }
};

class SettingsDialog : public wxDialog
{
public:
    // The sound sources are those the sound server lists; the screen's
    // layout gives the whole screen and each monitor as entries of the size
    // list, after the presets (none when it is unknown).
    SettingsDialog(wxWindow* parent, const Settings& settings,
                   const std::vector<SoundSource>& sources = {},
                   const ScreenLayout& layout = ScreenLayout());

    // The settings with the dialog's choices applied: the port when it is a
    // valid one; the size of the selected preset, with the origin moved as
    // little as it takes for the region to stay on the screen when the size
    // changes; the origin and size of the whole screen or of a monitor; or
    // the current region when the current size is selected or nothing is;
    // the sound sources, the frame rate, the quality and the format chosen;
    // the countdown and whether the window hides while recording. The
    // presets stay as they are.
    Settings Apply(const Settings& settings) const;

    wxChoice* GetSizeChoice() const { return m_size; }
    wxTextCtrl* GetPortField() const { return m_port; }
    wxChoice* GetSoundChoice() const { return m_sound; }
    wxChoice* GetSecondSoundChoice() const { return m_secondSound; }
    wxChoice* GetFrameRateChoice() const { return m_frameRate; }
    wxChoice* GetQualityChoice() const { return m_quality; }
    wxSpinCtrl* GetReplayField() const { return m_replay; }
    wxSpinCtrl* GetCountdownField() const { return m_countdown; }
    wxCheckBox* GetHideWindowBox() const { return m_hideWindow; }
    wxChoice* GetFormatChoice() const { return m_format; }

private:
    wxChoice* m_size;
    wxTextCtrl* m_port;
    wxChoice* m_sound;
    wxChoice* m_secondSound;
    wxChoice* m_frameRate;  // the offered rates, in their order
    wxChoice* m_quality;    // Standard, High, Very high: a VideoQuality each
    wxSpinCtrl* m_replay;   // the replay buffer's seconds
    wxSpinCtrl* m_countdown;  // 0 to kMaxCountdownSeconds
    wxCheckBox* m_hideWindow;
    wxChoice* m_format;     // the formats in the order of VideoFormats()
    // What each entry of the size choice stands for: a preset, a screen
    // area, or (neither) the current size when it matches no preset or area.
    struct SizeEntry
    {
        int preset = -1;
        int area = -1;
    };
    std::vector<SizeEntry> m_sizeEntries;
    ScreenLayout m_layout;
    std::vector<ScreenArea> m_areas;
};

// Runs the dialog, with the sources the sound server lists now and the
// screen's layout; the new settings on OK, none on Cancel. `place`, when
// given, moves the dialog, laid out at its size, before it shows.
std::optional<Settings> EditSettings(wxWindow* parent, const Settings& settings,
                                     const ScreenLayout& layout,
                                     const std::function<void(wxWindow&)>& place = {});

#endif
