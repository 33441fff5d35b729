#include "controle.h"

#include "app_icon.h"
#include "area_picker.h"
#include "beside_region.h"
#include "command_line_run.h"
#include "countdown_window.h"
#include "ids.h"
#include "language.h"
#include "log_pane.h"
#include "recorder_tray.h"
#include "remote_controls.h"
#include "status_fields.h"
#include "video_menu.h"
#include "lang/translate.h"
#include "capture/desktop_share.h"
#include "notify/video_notifier.h"
#include "overlay/shown_input.h"
#include "settings/picker_dialogs.h"
#include "settings/settings_changes.h"
#include "settings/settings_dialog.h"
#include "settings/settings_file.h"
#include "settings/settings_request.h"
#include "settings/settings_store.h"
#include "tray/tray_item.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace
{
DesktopShare::Request ShareRequest(const Settings& settings)
{
    return {settings.showPointer, settings.portalToken};
}

ShownInput::Choice ShownInputChoice(const Settings& settings)
{
    return {settings.showClicks, settings.showKeys, settings.keysShortcutsOnly};
}
}

class Controle::UserWait
{
public:
    explicit UserWait(Controle& window) : m_window(window) { ++m_window.m_userWaits; }
    ~UserWait()
    {
        if (--m_window.m_userWaits > 0 || !m_window.m_closeAfterWait)
            return;
        m_window.m_closeAfterWait = false;
        // Once the handler that waited has returned.
        m_window.CallAfter([&window = m_window] { window.Close(true); });
    }
    UserWait(const UserWait&) = delete;
    UserWait& operator=(const UserWait&) = delete;

private:
    Controle& m_window;
};

Controle::Controle(StartOptions options)
    // TRANSLATORS: the title is looked up before the catalogs are loaded, so
    // the title bar always shows it in English.
    : wxFrame(nullptr, wxID_ANY, _("Record your screen"), wxDefaultPosition, wxSize(300, 200)),
      m_options(std::move(options))
{
    // What is wrong with the settings file is one line in the pane: before
    // the pane exists the log would show it in a box that holds the window.
    m_settingsFile = std::make_unique<SettingsFile>(SettingsFile::Reports::WhenAsked);
    SetupLanguage(m_locale, m_settings, *m_settingsFile, m_options.Scripted());
    ReadSettings();
    SetIcons(LoadAppIcons());
    BuildMenu();
    CreateLogPane();
    m_settingsFile->ReportNow();
    m_countdown = std::make_unique<CountdownDisplay>();
    // Before the recorder and the keys: when another Tarvion of this user
    // runs, that is said first, and explains why the port and the keys are
    // taken.
    m_remote = std::make_unique<RemoteControls>([this] { ToggleRecording(); },
                                                [this] { TogglePause(); },
                                                [this] { SaveReplay(); });
    m_remote->OpenChannel();
    StartRecorder();
    m_tray = std::make_unique<TrayItem>([this](TrayCommand command) { OnTrayCommand(command); },
                                        wxStandardPaths::Get().GetExecutablePath());
    m_tray->Show(TrayStateOf(*m_recorder));
    m_remote->TakeKeys();
    PlaceBesideRegion();
    if (m_options.window)
        m_windowTarget.Choose(m_options.window);
    if (m_options.Scripted())
        CallAfter([this] { m_commandLine->Begin(); });
}

Controle::~Controle()
{
    // The recorder goes first: no line, tick or socket event may reach the
    // window once it is gone. Encoders still running finish on their own.
    m_recorder.reset();
    m_tray.reset();
    m_countdown.reset();

    StopLoggingIntoPane(m_paneLog);
}

void Controle::ReadSettings()
{
    const int language = m_settings.language;
    const wxSize screen = wxGetDisplaySize();
    const LoadedSettings loaded = m_settingsFile->Load(SystemSettingsDefaults(screen));
    m_settings = loaded.settings;
    m_settings.language = language;
    // For this run only: the file keeps its own format.
    if (m_options.format)
        m_settings.videoFormat = *m_options.format;
    m_videoSizeMissing = loaded.videoSizeMissing;

    // The first-start prompts, each as its menu command would run it, each
    // before the next key is looked at. A script waits for no prompt: it
    // records with the defaults a cancelled prompt leaves, and the file keeps
    // lacking the keys so that the next start in person still asks.
    const bool ask = !m_options.Scripted();
    if (ask && loaded.encoderPathMissing)
        PickEncoder();
    if (ask && loaded.portMissing)
        EditSettings(true);
    if (loaded.videoFolderMissing)
    {
        const wxString before = m_settings.videoFolder;
        if (ask)
            PickFolder();
        m_videoFolderDefaulted = m_settings.videoFolder == before;
    }
    // Among equal presets the last one stands for the size, whichever the
    // first-start dialog had selected.
    m_settings.sizeIndex =
        FindPresetIndex(m_settings.presets, m_settings.videoSize, m_settings.sizeIndex);
}

void Controle::BuildMenu()
{
    m_menu = CreateVideoMenu(m_settings);
    m_menuBar = new wxMenuBar;
    m_menuBar->Append(m_menu, _("&Video"));
    SetMenuBar(m_menuBar);

    Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(true); }, ID_QUIT);
    Bind(wxEVT_MENU, &Controle::OnAbout, this, ID_ABOUT);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_recorder->Stop(); }, ID_STOP);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { StartRecording(); }, ID_START);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { m_recorder->TogglePause(); }, ID_PAUSE);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { ToggleReplay(); }, ID_REPLAY);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { SaveReplay(); }, ID_SAVE_REPLAY);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { EditSettings(); }, ID_SETTINGS);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { PickEncoder(); }, ID_FFMPEG_PATH);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { PickFolder(); }, ID_DEST_FOLDER);
    Bind(wxEVT_MENU, &Controle::OnChooseArea, this, ID_CHOOSE_AREA);
    Bind(wxEVT_MENU, &Controle::OnShowPointer, this, ID_SHOW_POINTER);
    Bind(wxEVT_MENU, &Controle::OnShowInput, this, ID_SHOW_CLICKS, ID_KEYS_SHORTCUTS_ONLY);
    Bind(wxEVT_MENU, &Controle::OnRecordSound, this, ID_RECORD_SOUND);

    Bind(wxEVT_CLOSE_WINDOW, &Controle::OnClose, this);
    Bind(wxEVT_MENU_OPEN, &Controle::OnMenuOpenOrClose, this);
    Bind(wxEVT_MENU_CLOSE, &Controle::OnMenuOpenOrClose, this);
}

void Controle::CreateLogPane()
{
    CreateStatusBar(2);
    SizeStatusFields(*this, *m_menu);
    m_text = ::CreateLogPane(*this);
    m_paneLog = LogIntoPane(*m_text);
}

void Controle::StartRecorder()
{
    m_notifier = std::make_unique<VideoNotifier>();
    CreateCommandLineRun();
    m_shownInput = std::make_unique<ShownInput>();
    m_shownInput->Choose(ShownInputChoice(m_settings));
    m_grabber = std::make_unique<ScreenGrabber>();
    m_grabber->SetOverlay(m_shownInput.get());
    m_recorder = std::make_unique<Recorder>(static_cast<RecorderObserver&>(*this), *m_grabber);
    CreateDesktopShare();
    m_share->Begin(ShareRequest(m_settings));
    if (m_videoFolderDefaulted)
        wxLogMessage(_("Videos are saved in %s"), m_settings.videoFolder);
    m_recorder->KeepLeftGifRecordings(m_settings.videoFolder);
    TellLiveCapture();
    m_recorder->Listen(m_settings.port);
}

void Controle::TellLiveCapture()
{
    m_recorder->SetLiveCapture(RequestFromSettings(m_settings).capture);
}

void Controle::UpdateStatusBar()
{
    if (!m_recorder)
        return;
    // While a menu is open the field shows the highlighted item's help.
    if (!m_menuOpen)
        SetStatusText(RecordingStateText(*m_recorder), 0);
    if (const auto accepted = m_recorder->RecordingsAccepted())
        SetStatusText(wxString::Format(_("%d Video created"), *accepted), 1);
}

void Controle::OnRecorderEventLine(const wxString& line)
{
    m_text->AppendText(line);
}

void Controle::OnRecorderChanged()
{
    if (!m_recorder)
        return;
    UpdateStatusBar();
    RefreshVideoMenu(*m_menu, *m_recorder);
    m_remote->HoldReplayKey(m_recorder->ReplayArmed());
    FollowRecording();
    if (m_tray)
        m_tray->Show(TrayStateOf(*m_recorder));
    // The presses are heard only while a recording runs.
    m_shownInput->SetRecording(m_recorder->CanStop());
    m_commandLine->RecorderChanged();
    // The saves asked for and the GIFs owed are written before the program
    // ends.
    if (m_closeWhenStopped && !m_recorder->HasWorkLeft())
    {
        m_closeWhenStopped = false;
        Destroy();
    }
}

void Controle::FollowRecording()
{
    const wxRect region(m_settings.origin, m_settings.videoSize);
    m_countdown->Follow(m_recorder->CountdownLeft(), region);
    // Hidden, not minimised: a minimised window still shows in the
    // desktop's panel and its previews, a click away from the picture. Only
    // the tray stops the replay buffer or shows the window from outside it.
    const bool wayBack = !m_recorder->ReplayCaptures() || (m_tray && m_tray->IsRegistered());
    switch (m_away.Follow(m_settings.hideWindow, m_recorder->RecordingUnderway(), wayBack))
    {
        case WindowAway::Step::Hide:
            Hide();
            break;
        case WindowAway::Step::Show:
            // Not while the program is ending: the window goes.
            if (!m_closing)
                Show();
            break;
        case WindowAway::Step::None:
            break;
    }
}

void Controle::OnTrayCommand(TrayCommand command)
{
    // Closed while its last frames are sent, the window only waits to go.
    if (m_closing)
        return;
    switch (command)
    {
        case TrayCommand::StartRecording:
            // As the menu's entry: not while the area chooser dims the
            // screen, nor while a recording runs.
            if (!m_choosingArea && m_recorder->CanStart())
                StartRecording();
            break;
        case TrayCommand::StopRecording:
            if (!m_share->TakeBackWaitingStart())
                m_recorder->Stop();
            break;
        case TrayCommand::TogglePause:
            TogglePause();
            break;
        case TrayCommand::ToggleReplay:
            ToggleReplay();
            break;
        case TrayCommand::SaveReplay:
            if (m_recorder->ReplayArmed())
                SaveReplay();
            break;
        case TrayCommand::ShowWindow:
            if (IsIconized())
                Iconize(false);
            Show();
            Raise();
            break;
        case TrayCommand::Exit:
            Close(true);
            break;
    }
}

void Controle::OnMenuOpenOrClose(wxMenuEvent& event)
{
    m_menuOpen = event.GetEventType() == wxEVT_MENU_OPEN;
    event.Skip();
    // Once the menu closes the toolkit puts back the text field 0 had when
    // it opened, which may be stale by now.
    if (!m_menuOpen)
        CallAfter([this] { UpdateStatusBar(); });
}

void Controle::OnAbout(wxCommandEvent& WXUNUSED(event))
{
    const UserWait wait(*this);
    wxMessageBox(_("Tarvion using wxWidgets and ffmpeg-\nQuillon"), _("About Tarvion"),
                 wxOK | wxICON_INFORMATION, this);
}

void Controle::OnClose(wxCloseEvent& event)
{
    // Closing the window ends a recording as Stop does, so that the encoder
    // completes its file. While the last frames are sent, or a GIF is still
    // to be made, the window is hidden, and it goes once that is done.
    m_closing = true;
    if (m_userWaits > 0)
    {
        m_closeAfterWait = true;
        EndUserWaits();
        return;
    }
    if (m_recorder)
    {
        m_recorder->Stop();
        if (m_recorder->HasWorkLeft())
        {
            m_closeWhenStopped = true;
            Hide();
            return;
        }
    }
    event.Skip();
}

void Controle::EndUserWaits()
{
    for (wxWindow* window : wxTopLevelWindows)
    {
        auto* dialog = dynamic_cast<wxDialog*>(window);
        if (dialog && dialog->IsModal())
            dialog->EndModal(wxID_CANCEL);
    }
    CancelAreaChoice();
}

void Controle::EditSettings(bool firstStart)
{
    // Before the file's size has been taken, the first-start dialog proposes
    // the 640x480 preset. Later the dialog shows the size in use, so that OK
    // alone changes nothing.
    Settings shown = m_settings;
    if (firstStart && m_videoSizeMissing)
        shown.sizeIndex = kInitialSizeIndex;
    // It opens beside the region as the window does, so that it is not
    // recorded.
    const UserWait wait(*this);
    const auto edited =
        ::EditSettings(this, shown, LayoutForRegions(),
                       [this](wxWindow& dialog) { MoveBesideRegion(dialog, m_settings); });
    if (!edited)
        return;
    const bool originChanged = edited->origin != m_settings.origin;
    const bool regionChanged = originChanged || edited->videoSize != m_settings.videoSize;
    const std::vector<SettingKey> changed = KeysEditChanged(m_settings, *edited);
    m_settings = *edited;
    m_videoSizeMissing = false;
    m_settingsFile->Save(m_settings, changed);
    if (m_recorder)
    {
        TellLiveCapture();
        m_recorder->ListenOn(m_settings.port);
    }
    // A region chosen in the dialog is recorded from now on, not the window.
    if (regionChanged)
        m_windowTarget.Forget();
    if (originChanged)
        wxLogMessage(_("Area chosen: %dx%d from (%d, %d)."), m_settings.videoSize.x,
                     m_settings.videoSize.y, m_settings.origin.x, m_settings.origin.y);
    if (regionChanged)
        PlaceBesideRegion();
}

void Controle::PickEncoder()
{
    const UserWait wait(*this);
    if (const auto path = PickEncoderPath(this, m_settings.encoderPath))
    {
        m_settings.encoderPath = *path;
        m_settingsFile->Save(m_settings, {SettingKey::EncoderPath});
    }
}

void Controle::PickFolder()
{
    const UserWait wait(*this);
    if (const auto folder = PickVideoFolder(this, m_settings.videoFolder))
    {
        m_settings.videoFolder = *folder;
        m_settingsFile->Save(m_settings, {SettingKey::VideoFolder});
    }
}

void Controle::TogglePause()
{
    if (!m_recorder)
        return;
    // As for Ctrl+Alt+R: the dimmed screen of the area chooser is no
    // moment to resume in.
    if (!m_choosingArea)
        m_recorder->TogglePause();
}

// Ctrl+Alt+R: stops what runs, or starts a recording. Not while the area
// chooser dims the screen: the dimmed screen would be recorded, and its menu
// entry cannot be reached either.
void Controle::ToggleRecording()
{
    if (m_choosingArea || !m_recorder)
        return;
    // A second press while the desktop's dialog is open takes the first back.
    if (m_share->TakeBackWaitingStart())
        return;
    // While the last frames of a stop are still being sent the toggle is a
    // start that comes too early: said, rather than taken as a second stop
    // that does nothing.
    if (m_recorder->State() == RecorderState::Stopping)
        wxLogMessage(_("The last recording is still being written: start the next one once "
                       "it is."));
    else if (m_recorder->CanStop())
        m_recorder->Stop();
    else
        StartRecording();
}

void Controle::PlaceBesideRegion()
{
    MoveBesideRegion(*this, m_settings);
}

void Controle::OnChooseArea(wxCommandEvent& WXUNUSED(event))
{
    if (!m_recorder->CanStart())
        return;
    m_choosingArea = true;
    const std::vector<ScreenArea> areas = ScreenAreas(LayoutForRegions());
    // A click follows the window where the screen is read through X11 with
    // the Composite extension; elsewhere it takes the window's rectangle.
    const bool follow = m_grabber->CanFollowWindows();
    const wxString hint = AreaChooserHint(follow, !areas.empty());
    LetClosedMenusClear();
    const UserWait wait(*this);
    const auto area = ChooseArea(ScreenGrabber::WholeScreen(), hint, areas, follow);
    m_choosingArea = false;
    if (!area)
        return;
    if (area->window)
    {
        // The settings' area stays as it is: the id means nothing once the
        // window's program has ended.
        m_windowTarget.Choose(area->window);
        return;
    }
    const wxRect& rect = area->rect;
    if (const auto region = RegionFromChosenArea({rect.x, rect.y, rect.width, rect.height}))
    {
        m_windowTarget.Forget();
        SaveChosenArea(*region);
    }
}

void Controle::SaveChosenArea(const PixelRect& region)
{
    m_settings.origin = wxPoint(region.x, region.y);
    m_settings.videoSize = wxSize(region.width, region.height);
    m_settings.sizeIndex =
        FindPresetIndex(m_settings.presets, m_settings.videoSize, m_settings.sizeIndex);
    m_videoSizeMissing = false;
    m_settingsFile->Save(m_settings, {SettingKey::Origin, SettingKey::VideoSize});
    TellLiveCapture();
    wxLogMessage(_("Area chosen: %dx%d from (%d, %d)."), region.width, region.height, region.x,
                 region.y);
    PlaceBesideRegion();
}

void Controle::OnShowPointer(wxCommandEvent& WXUNUSED(event))
{
    // A click on the item has already turned its check mark; a command sent
    // otherwise has not: the setting turns either way.
    m_settings.showPointer = !m_settings.showPointer;
    m_menu->Check(ID_SHOW_POINTER, m_settings.showPointer);
    m_settingsFile->Save(m_settings, {SettingKey::ShowPointer});
    TellLiveCapture();
    if (m_settings.showPointer && !m_recorder->CanShowPointer() && !m_pointerWarned)
    {
        m_pointerWarned = true;
        wxLogWarning(_("The mouse pointer cannot be drawn: the screen is read through the "
                       "toolkit, not X11 with the XFixes extension."));
    }
}

void Controle::OnShowInput(wxCommandEvent& event)
{
    // As for the pointer: the setting turns, whoever sent the command.
    const int id = event.GetId();
    bool& shown = id == ID_SHOW_CLICKS ? m_settings.showClicks
                  : id == ID_SHOW_KEYS ? m_settings.showKeys
                                       : m_settings.keysShortcutsOnly;
    shown = !shown;
    m_menu->Check(id, shown);
    m_menu->Enable(ID_KEYS_SHORTCUTS_ONLY, m_settings.showKeys);
    m_settingsFile->Save(m_settings, {id == ID_SHOW_CLICKS ? SettingKey::ShowClicks
                                      : id == ID_SHOW_KEYS ? SettingKey::ShowKeys
                                                           : SettingKey::KeysShortcutsOnly});
    m_shownInput->Choose(ShownInputChoice(m_settings));
}

void Controle::OnRecordSound(wxCommandEvent& WXUNUSED(event))
{
    // As for the pointer: the setting turns, whoever sent the command.
    m_settings.recordSound = !m_settings.recordSound;
    m_menu->Check(ID_RECORD_SOUND, m_settings.recordSound);
    m_settingsFile->Save(m_settings, {SettingKey::RecordSound});
}

void Controle::OnRecordingFinished(const RecordingEnd& end)
{
    if (end.kind != RecordingEnd::Kind::Recording)
    {
        m_notifier->RecordingFinished(end, !m_commandLine->EndsWithRecording());
        if (end.kind == RecordingEnd::Kind::ReplaySave)
            m_commandLine->ReplaySaved(end.videoWritten, end.output);
        return;
    }
    // A recording stopped before it started is no news for the desktop.
    if (!end.stoppedBeforeStart)
        m_notifier->RecordingFinished(end, !m_commandLine->EndsWithRecording());
    // Closing the window stopped it: the program ends already, with the
    // status whoever closed it gave.
    if (!(end.stoppedBeforeStart && m_closing))
        m_commandLine->RecordingFinished(end.videoWritten, end.output);
}

void Controle::OnRecordingNotStarted(const wxString& why)
{
    m_notifier->RecordingNotStarted(why);
    // A launch refused at the end of a countdown comes after Start has
    // returned; the command line's run hears of it as of any refusal, once
    // the recorder is done with it (a refusal Start returns has been told
    // already, and the run ends only once).
    CallAfter([this] { m_commandLine->StartFailed(); });
}

void Controle::OnReplayNotSaved(const wxString& why)
{
    m_notifier->ReplayNotSaved(why);
}

void Controle::ToggleReplay()
{
    // Started when a recording could be; the area chooser's dimmed screen
    // would be in the buffer.
    if (m_recorder->ReplayArmed())
        m_recorder->StopReplay();
    else if (!m_choosingArea && m_recorder->CanStart())
        StartReplay();
}

void Controle::StartReplay()
{
    // As a recording's Start: on Wayland it may wait for the desktop's share.
    m_replayWanted = true;
    if (m_share->Start(ShareRequest(m_settings)) == DesktopShare::StartAnswer::Now)
        StartNow();
}

void Controle::SaveReplay()
{
    m_recorder->SaveReplay(RequestFromSettings(m_settings));
}

// The recording the command line asks for, which may end the program.
void Controle::CreateCommandLineRun()
{
    CommandLineRun::Hooks hooks;
    hooks.start = [this] { StartRecording(); };
    hooks.startReplay = [this] { StartReplay(); };
    hooks.stop = [this] { m_recorder->Stop(); };
    hooks.streaming = [this] { return m_recorder->State() == RecorderState::Streaming; };
    hooks.timeUntilRecorded = [this](std::chrono::seconds length) {
        return m_recorder->TimeUntilRecorded(length);
    };
    hooks.close = [this] {
        Close(true);
        // The window is deleted once the toolkit goes idle; the end of an
        // encoder is no event that makes it go idle.
        wxWakeUpIdle();
    };
    m_commandLine = std::make_unique<CommandLineRun>(m_options, std::move(hooks));
}

// On a Wayland session the desktop shares the screen: the share asks it at
// start-up, answers a Start, and the pane tells the user what it decided.
void Controle::CreateDesktopShare()
{
    DesktopShare::Callbacks callbacks;
    callbacks.shared = [this](std::shared_ptr<StreamFrames> frames, const wxString& what) {
        m_recorder->UseStream(std::move(frames), what);
    };
    callbacks.tokenChanged = [this](const wxString& token) {
        m_settings.portalToken = token;
        m_settingsFile->Save(m_settings, {SettingKey::PortalToken});
    };
    callbacks.startDue = [this] { StartNow(); };
    callbacks.startFailed = [this](const wxString& notice) { OnStartFailed(notice); };
    callbacks.ended = [this] { m_recorder->Stop(); };
    callbacks.canReadScreen = [this] { return m_recorder->CanReadScreen(); };
    callbacks.recording = [this] { return m_recorder->CanStop(); };
    callbacks.captureDescription = [this] { return m_recorder->CaptureDescription(); };
    m_share = std::make_unique<DesktopShare>(std::move(callbacks));
}

void Controle::StartRecording()
{
    m_replayWanted = false;
    if (m_share->Start(ShareRequest(m_settings)) == DesktopShare::StartAnswer::Now)
        StartNow();
}

void Controle::StartNow()
{
    const bool replay = m_replayWanted;
    m_replayWanted = false;
    wxString why;
    const auto request = m_windowTarget.Request(RequestFromSettings(m_settings),
                                                m_grabber->CanFollowWindows(), &why);
    if (!request)
    {
        OnStartFailed(why);
        return;
    }
    if (replay)
    {
        if (!m_recorder->StartReplay(*request, std::chrono::seconds(m_settings.replaySeconds),
                                     EncodingFromSettings(m_settings)))
            OnStartFailed(wxString());
        return;
    }
    if (!m_recorder->Start(*request, EncodingFromSettings(m_settings),
                           std::chrono::seconds(m_settings.countdownSeconds)))
        OnStartFailed(wxString());
}

void Controle::OnStartFailed(const wxString& notice)
{
    m_replayWanted = false;
    // The recorder has told the desktop of its own refusals.
    if (!notice.empty())
        m_notifier->RecordingNotStarted(notice);
    m_commandLine->StartFailed();
}
