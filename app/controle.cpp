#include "controle.h"

#include "app_icon.h"
#include "ids.h"
#include "settings/settings_store.h"
#include "translate.h"

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/process.h>
#include <wx/socket.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

Controle::Controle()
    // TRANSLATORS: the title is looked up before the catalogs are loaded, so
    // the title bar always shows it in English.
    : wxFrame(nullptr, wxID_ANY, _("Record your screen"), wxDefaultPosition, wxSize(300, 200)),
      m_port(kDefaultPort),
      m_videoSize(0, 0),
      m_sizeIndex(kInitialSizeIndex)
{
    m_config = OpenSettingsStore();
    SetupLanguage();
    ReadSettings();
    SetIcons(LoadAppIcons());
    m_sock = nullptr;
    BuildMenu();
    m_timer = nullptr;
    CreateLogPane();
    WarnIfWayland();
    wxLogMessage("%s", m_grabber.Description());
    StartServer();
}

void Controle::BuildMenu()
{
    m_menu = new wxMenu;
    // TRANSLATORS: & marks the mnemonic letter of a menu entry; keep the tab
    // and the shortcut after it ("\tCtrl-G") exactly as they are.
    m_menu->Append(ID_START, _("&Start recording\tCtrl-G"), wxString());
    m_menu->Append(ID_STOP, _("&Stop recording\tCtrl-S"), wxString());
    m_menu->AppendSeparator();
    m_menu->Append(ID_SETTINGS, _("&Settings"), wxString());
    m_menu->Append(ID_FFMPEG_PATH, _("&FFMPEG path"), wxString());
    m_menu->Append(ID_DEST_FOLDER, _("&Destination folder"), wxString());
    m_menu->AppendSeparator();
    m_menu->Append(ID_ABOUT, _("&About"), _("Show about dialog"));
    m_menu->AppendSeparator();
    m_menu->Append(ID_QUIT, _("E&xit\tAlt-X"), _("Quit server"));

    m_menuBar = new wxMenuBar;
    m_menuBar->Append(m_menu, _("&Video"));
    SetMenuBar(m_menuBar);

    Bind(wxEVT_MENU, &Controle::OnQuit, this, ID_QUIT);
    Bind(wxEVT_MENU, &Controle::OnAbout, this, ID_ABOUT);
    Bind(wxEVT_MENU, &Controle::OnStopRecording, this, ID_STOP);
    Bind(wxEVT_MENU, &Controle::OnStartRecording, this, ID_START);
    Bind(wxEVT_MENU, &Controle::OnSettings, this, ID_SETTINGS);
    Bind(wxEVT_MENU, &Controle::OnSettings, this, ID_FFMPEG_PATH);
    Bind(wxEVT_MENU, &Controle::OnSettings, this, ID_DEST_FOLDER);
    Bind(wxEVT_SOCKET, &Controle::OnServerEvent, this, SERVER_ID);
    Bind(wxEVT_SOCKET, &Controle::OnSocketEvent, this, SOCKET_ID);

    Bind(wxEVT_CLOSE_WINDOW, &Controle::OnClose, this);
    Bind(wxEVT_MENU_OPEN, &Controle::OnMenuOpenOrClose, this);
    Bind(wxEVT_MENU_CLOSE, &Controle::OnMenuOpenOrClose, this);
    Bind(wxEVT_END_PROCESS, &Controle::OnEncoderEnded, this, ENCODER_ID);
}

void Controle::CreateLogPane()
{
    CreateStatusBar(2);
    m_text = new wxTextCtrl(this, wxID_ANY, _("Welcome to wxTarvion\n"), wxDefaultPosition,
                            wxDefaultSize, wxTE_MULTILINE | wxTE_READONLY);

    // Replacing the start-up target shows what it still holds, in a message
    // box, before the window appears.
    m_paneLog = new wxLogTextCtrl(m_text);
    delete wxLog::SetActiveTarget(m_paneLog);
}

Controle::~Controle()
{
    delete m_server;

    // Nothing may reach the window once it is gone: no tick, no socket
    // event, no notice of an encoder's end.
    EndRecording();
    delete m_timer;
    for (const Encoder& encoder : m_encoders)
        encoder.process->Detach();

    // The pane dies with the frame: what is still logged while the program
    // ends goes to the standard error stream.
    if (wxLog::GetActiveTarget() == m_paneLog)
        delete wxLog::SetActiveTarget(new wxLogStderr);
}

// Under Wayland the X11 screen holds only this session's X11 windows: the
// grabs come out black. Say so once, so nobody records minutes of black.
void Controle::WarnIfWayland()
{
    wxString session;
    if (wxGetEnv("WAYLAND_DISPLAY", nullptr) ||
        (wxGetEnv("XDG_SESSION_TYPE", &session) && session == "wayland"))
    {
        wxLogWarning(_("This is a Wayland session: screen recordings will show only black. "
                       "Use an X11 session to record the screen."));
    }
}

void Controle::UpdateStatusBar()
{
    SetStatusText(wxString::Format(_("%d Video created"), m_numVideos), 1);
}

void Controle::AppendEventLine(const wxString& line)
{
    m_text->AppendText(line);
}

void Controle::OnQuit(wxCommandEvent& WXUNUSED(event))
{
    Close(true);
}

void Controle::OnAbout(wxCommandEvent& WXUNUSED(event))
{
    wxMessageBox(_("Tarvion using wxWidgets and ffmpeg-\nQuillon"), _("About Tarvion"),
                 wxOK | wxICON_INFORMATION, this);
}
