#include "settings_dialog.h"

#include "settings_store.h"
#include "sound_source_choice.h"
#include "lang/translate.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <iterator>

namespace
{
// The format with its codecs: what the user picks among.
wxString FormatLabel(VideoFormat format)
{
    switch (format)
    {
        case VideoFormat::Mkv:
            // TRANSLATORS: the video formats in the Settings dialog.
            return _("MKV (H.264 and AAC)");
        case VideoFormat::Webm:
            return _("WebM (VP9 and Opus)");
        case VideoFormat::Gif:
            return _("Animated GIF (no sound)");
        case VideoFormat::Mp4:
            break;
    }
    return _("MP4 (H.264 and AAC)");
}
}

bool PortValidator::Validate(wxWindow* parent)
{
    auto* field = dynamic_cast<wxTextCtrl*>(GetWindow());
    if (!field || ParsePort(field->GetValue()))
        return true;

    wxMessageBox(wxString::Format(_("\"%s\" is not a port number.\n"
                                    "Please enter a whole number from %d to %d."),
                                  field->GetValue(), kMinPort, kMaxPort),
                 _("Settings"), wxOK | wxICON_ERROR, parent);
    field->SetFocus();
    field->SelectAll();
    return false;
}

SettingsDialog::SettingsDialog(wxWindow* parent, const Settings& settings,
                               const std::vector<SoundSource>& sources, const ScreenLayout& layout)
    : wxDialog(parent, wxID_ANY, _("Settings")), m_layout(layout), m_areas(ScreenAreas(layout))
{
    // The controls are laid out by sizers rather than at fixed pixel
    // positions: GTK controls are taller than 20 pixels and would be clipped.
    // The path shows as stored: an & in it is no mnemonic.
    auto* path = new wxStaticText(this, ID_SETTINGS_PATH,
                                  wxControl::EscapeMnemonics(settings.encoderPath));
    auto* sizeLabel = new wxStaticText(this, ID_SETTINGS_SIZE_LABEL, _("Video size"));

    // A size that matches no preset (a chosen area, a hand-edited file) is
    // offered first, so that OK keeps it, unless the region is the whole
    // screen or a monitor, whose entry then shows selected. Those entries
    // come after the presets, so that a preset keeps its place in the list.
    wxArrayString mode;
    const PixelRect region{settings.origin.x, settings.origin.y, settings.videoSize.x,
                           settings.videoSize.y};
    const int area = FindScreenArea(m_areas, region);
    const bool matchesPreset =
        FindPresetIndex(settings.presets, settings.videoSize, -1) >= 0;
    // The first-start dialog proposes a preset of another size than the
    // one in use: the preset stays selected then.
    const bool proposal =
        matchesPreset && settings.sizeIndex >= 0 &&
        settings.sizeIndex < static_cast<int>(settings.presets.size()) &&
        settings.presets[settings.sizeIndex] != settings.videoSize;
    const bool areaSelected = area >= 0 && !proposal;
    SizeEntry selection{settings.sizeIndex, -1};
    if (areaSelected)
        selection = SizeEntry{-1, area};
    else if (!matchesPreset && IsValidVideoSize(settings.videoSize))
    {
        // TRANSLATORS: the capture size in use, when no preset has it.
        mode.Add(wxString::Format(_("%s (current)"), FormatSize(settings.videoSize)));
        m_sizeEntries.push_back(SizeEntry{});
        selection = SizeEntry{};
    }
    for (size_t n = 0; n < settings.presets.size(); ++n)
    {
        mode.Add(FormatSize(settings.presets[n]));
        m_sizeEntries.push_back(SizeEntry{static_cast<int>(n), -1});
    }
    for (size_t n = 0; n < m_areas.size(); ++n)
    {
        mode.Add(m_areas[n].sizeLabel);
        m_sizeEntries.push_back(SizeEntry{-1, static_cast<int>(n)});
    }
    m_size = new wxChoice(this, ID_SETTINGS_SIZE, wxDefaultPosition, wxDefaultSize, mode);
    for (size_t entry = 0; entry < m_sizeEntries.size(); ++entry)
    {
        if (m_sizeEntries[entry].preset == selection.preset &&
            m_sizeEntries[entry].area == selection.area)
            m_size->SetSelection(static_cast<int>(entry));
    }

    auto* portLabel = new wxStaticText(this, ID_SETTINGS_PORT_LABEL, _("Port number"));
    m_port = new wxTextCtrl(this, ID_SETTINGS_PORT, wxString::Format("%d", settings.port));
    m_port->SetValidator(PortValidator());

    // A microphone, or "Monitor of ..." for what the computer plays.
    auto* soundLabel = new wxStaticText(this, ID_SETTINGS_SOUND_LABEL, _("Sound source"));
    m_sound = new wxChoice(this, ID_SETTINGS_SOUND);
    FillSourceChoice(m_sound, sources, settings.soundSource);
    // Typically the microphone beside what the computer plays: both are
    // recorded and mixed.
    auto* secondSoundLabel =
        new wxStaticText(this, ID_SETTINGS_SECOND_SOUND_LABEL, _("Second sound source"));
    m_secondSound = new wxChoice(this, ID_SETTINGS_SECOND_SOUND);
    // TRANSLATORS: no second sound source is recorded.
    FillSourceChoice(m_secondSound, sources, settings.secondSoundSource, _("None"));

    // Faster rates make scrolling and the pointer smoother, at more CPU and
    // a larger file.
    auto* frameRateLabel =
        new wxStaticText(this, ID_SETTINGS_FRAME_RATE_LABEL, _("Frame rate"));
    m_frameRate = new wxChoice(this, ID_SETTINGS_FRAME_RATE);
    for (int rate : kOfferedFrameRates)
    {
        // TRANSLATORS: a frame rate in the Settings dialog, in frames per second.
        m_frameRate->Append(wxString::Format(_("%d fps"), rate));
        if (rate == settings.framesPerSecond)
            m_frameRate->SetSelection(static_cast<int>(m_frameRate->GetCount()) - 1);
    }

    // In the order of VideoQuality: the file's size against the picture's
    // detail.
    auto* qualityLabel = new wxStaticText(this, ID_SETTINGS_QUALITY_LABEL, _("Quality"));
    m_quality = new wxChoice(this, ID_SETTINGS_QUALITY);
    // TRANSLATORS: the video quality levels: smaller files, the default, sharper.
    m_quality->Append(_("Standard"));
    m_quality->Append(_("High"));
    m_quality->Append(_("Very high"));
    m_quality->SetSelection(static_cast<int>(settings.quality));

    // What the file is and what it holds.
    auto* formatLabel = new wxStaticText(this, ID_SETTINGS_FORMAT_LABEL, _("Format"));
    m_format = new wxChoice(this, ID_SETTINGS_FORMAT);
    for (const VideoFormatInfo& info : VideoFormats())
    {
        m_format->Append(FormatLabel(info.format));
        if (info.format == settings.videoFormat)
            m_format->SetSelection(static_cast<int>(m_format->GetCount()) - 1);
    }

    // How far back a save of the replay buffer reaches.
    auto* replayLabel =
        new wxStaticText(this, ID_SETTINGS_REPLAY_LABEL, _("Replay (seconds)"));
    m_replay = new wxSpinCtrl(this, ID_SETTINGS_REPLAY, wxEmptyString, wxDefaultPosition,
                              wxDefaultSize, wxSP_ARROW_KEYS, kMinReplaySeconds,
                              kMaxReplaySeconds, settings.replaySeconds);

    // Time to get ready after Start; the window out of the picture.
    auto* countdownLabel =
        new wxStaticText(this, ID_SETTINGS_COUNTDOWN_LABEL, _("Countdown (seconds)"));
    m_countdown = new wxSpinCtrl(this, ID_SETTINGS_COUNTDOWN, wxEmptyString, wxDefaultPosition,
                                 wxDefaultSize, wxSP_ARROW_KEYS, 0, kMaxCountdownSeconds,
                                 settings.countdownSeconds);
    m_hideWindow = new wxCheckBox(this, ID_SETTINGS_HIDE_WINDOW,
                                  _("Hide the window while recording"));
    m_hideWindow->SetValue(settings.hideWindow);

    auto* grid = new wxFlexGridSizer(2, wxSize(10, 10));
    grid->AddGrowableCol(1);
    grid->Add(sizeLabel, wxSizerFlags().CentreVertical());
    grid->Add(m_size, wxSizerFlags().Expand());
    grid->Add(portLabel, wxSizerFlags().CentreVertical());
    grid->Add(m_port, wxSizerFlags().Expand());
    grid->Add(soundLabel, wxSizerFlags().CentreVertical());
    grid->Add(m_sound, wxSizerFlags().Expand());
    grid->Add(secondSoundLabel, wxSizerFlags().CentreVertical());
    grid->Add(m_secondSound, wxSizerFlags().Expand());
    grid->Add(frameRateLabel, wxSizerFlags().CentreVertical());
    grid->Add(m_frameRate, wxSizerFlags().Expand());
    grid->Add(qualityLabel, wxSizerFlags().CentreVertical());
    grid->Add(m_quality, wxSizerFlags().Expand());
    grid->Add(formatLabel, wxSizerFlags().CentreVertical());
    grid->Add(m_format, wxSizerFlags().Expand());
    grid->Add(replayLabel, wxSizerFlags().CentreVertical());
    grid->Add(m_replay, wxSizerFlags().Expand());
    grid->Add(countdownLabel, wxSizerFlags().CentreVertical());
    grid->Add(m_countdown, wxSizerFlags().Expand());
    grid->AddSpacer(0);
    grid->Add(m_hideWindow);

    // The platform's order: Cancel then OK on GTK.
    auto* buttons = new wxStdDialogButtonSizer;
    auto* ok = new wxButton(this, wxID_OK, _("OK"));
    buttons->AddButton(ok);
    buttons->AddButton(new wxButton(this, wxID_CANCEL, _("Cancel")));
    buttons->Realize();

    auto* top = new wxBoxSizer(wxVERTICAL);
    top->Add(path, wxSizerFlags().Border(wxALL, 10));
    top->Add(grid, wxSizerFlags().Expand().Border(wxLEFT | wxRIGHT, 10));
    top->Add(buttons, wxSizerFlags().Expand().Border(wxALL, 10));
    SetSizerAndFit(top);
    ok->SetDefault();
}

Settings SettingsDialog::Apply(const Settings& settings) const
{
    Settings result = settings;
    if (const auto port = ParsePort(m_port->GetValue()))
        result.port = *port;

    const int entry = m_size->GetSelection();
    if (entry >= 0 && entry < static_cast<int>(m_sizeEntries.size()))
    {
        const SizeEntry chosen = m_sizeEntries[entry];
        if (chosen.area >= 0)
        {
            // The whole screen or a monitor: its origin with its size.
            const PixelRect& rect = m_areas[chosen.area].rect;
            result.origin = wxPoint(rect.x, rect.y);
            result.videoSize = wxSize(rect.width, rect.height);
            result.sizeIndex = FindPresetIndex(settings.presets, result.videoSize, settings.sizeIndex);
        }
        else if (chosen.preset >= 0 && chosen.preset < static_cast<int>(settings.presets.size()))
        {
            result.sizeIndex = chosen.preset;
            result.videoSize = settings.presets[chosen.preset];
            // A larger size at the same origin would reach past the screen's
            // edge and record black there.
            if (result.videoSize != settings.videoSize)
            {
                const PixelRect kept = KeepOnScreen(
                    PixelRect{settings.origin.x, settings.origin.y, result.videoSize.x,
                              result.videoSize.y},
                    m_layout);
                result.origin = wxPoint(kept.x, kept.y);
            }
        }
    }
    result.soundSource = SelectedSource(m_sound);
    result.secondSoundSource = SelectedSource(m_secondSound);
    const int rate = m_frameRate->GetSelection();
    if (rate >= 0 && rate < static_cast<int>(std::size(kOfferedFrameRates)))
        result.framesPerSecond = kOfferedFrameRates[rate];
    const int quality = m_quality->GetSelection();
    if (quality >= 0)
        result.quality = static_cast<VideoQuality>(quality);
    // The control keeps its value in its range.
    result.replaySeconds = m_replay->GetValue();
    result.countdownSeconds = m_countdown->GetValue();
    result.hideWindow = m_hideWindow->GetValue();
    const int format = m_format->GetSelection();
    if (format >= 0 && format < static_cast<int>(VideoFormats().size()))
        result.videoFormat = VideoFormats()[static_cast<size_t>(format)].format;
    return result;
}

std::optional<Settings> EditSettings(wxWindow* parent, const Settings& settings,
                                     const ScreenLayout& layout,
                                     const std::function<void(wxWindow&)>& place)
{
    SettingsDialog dialog(parent, settings, QuerySoundServer().sources, layout);
    if (place)
        place(dialog);
    if (dialog.ShowModal() != wxID_OK)
        return std::nullopt;
    return dialog.Apply(settings);
}
