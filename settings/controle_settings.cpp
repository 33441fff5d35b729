// The main window's settings: reading them at start-up with the first-start
// prompts, the Settings dialog and the two pickers.
#include "app/controle.h"

#include "app/ids.h"
#include "app/translate.h"
#include "pickers.h"
#include "settings_dialog.h"
#include "settings_store.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/fileconf.h>

namespace
{
// Runs a first-start prompt exactly as its menu command would.
wxCommandEvent PromptEvent(int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    return event;
}
}

void Controle::ReadSettings()
{
    SizeHolders holders;
    m_sizes = ReadSizePresets(*m_config, holders);

    if (!m_config->Read(keys::ffmpegPath, &m_ffmpegPath))
    {
        wxCommandEvent event = PromptEvent(ID_FFMPEG_PATH);
        OnSettings(event);
    }

    if (const auto port = ReadWholeNumber(*m_config, keys::port, kMinPort, kMaxPort))
    {
        m_port = static_cast<int>(*port);
    }
    else
    {
        wxCommandEvent event = PromptEvent(ID_SETTINGS);
        OnSettings(event);
    }

    if (!m_config->Read(keys::videoFolder, &m_videoFolder))
    {
        wxCommandEvent event = PromptEvent(ID_DEST_FOLDER);
        OnSettings(event);
    }

    m_videoSize = ReadVideoSize(*m_config, holders);
    m_sizeIndex = FindPresetIndex(m_sizes, m_videoSize, m_sizeIndex);
    m_sound = ReadSoundSettings(*m_config);
}

void Controle::OnSettings(wxCommandEvent& event)
{
    switch (event.GetId())
    {
        case ID_SETTINGS:
            ShowSettingsDialog();
            break;
        case ID_FFMPEG_PATH:
            PickEncoderPath();
            break;
        case ID_DEST_FOLDER:
            PickVideoFolder();
            break;
        default:
            break;
    }
}

void Controle::ShowSettingsDialog()
{
    SettingsDialog dialog(this, m_ffmpegPath, m_sizes, m_sizeIndex, m_port);
    if (dialog.ShowModal() != wxID_OK)
        return;

    if (const auto port = dialog.GetPort())
        m_port = *port;

    // With no size selected the current size stays as it is.
    const int index = dialog.GetSizeIndex();
    if (index >= 0 && index < static_cast<int>(m_sizes.size()))
    {
        m_sizeIndex = index;
        m_videoSize = m_sizes[index];
    }

    m_config->Write(keys::port, m_port);
    // Before the first start has read the current size there is none to
    // store; the size read later falls back on the presets.
    if (IsValidVideoSize(m_videoSize))
    {
        m_config->Write(keys::videoWidth, m_videoSize.x);
        m_config->Write(keys::videoHeight, m_videoSize.y);
    }
    m_config->Flush(false);
}

void Controle::PickEncoderPath()
{
    wxFileDialog dialog(this, _("Path to FFMPEG"), wxString(), wxString(), EncoderWildcard(),
                        wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_ffmpegPath = dialog.GetPath();
    m_config->Write(keys::ffmpegPath, m_ffmpegPath);
    m_config->Flush(false);
}

void Controle::PickVideoFolder()
{
    wxDirDialog dialog(this, _("Path to video folder"));
    if (dialog.ShowModal() != wxID_OK)
        return;
    m_videoFolder = WithTrailingSeparator(dialog.GetPath());
    m_config->Write(keys::videoFolder, m_videoFolder);
    m_config->Flush(false);
}
