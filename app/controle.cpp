#include "controle.h"

#include "app_icon.h"
#include "area_picker.h"
#include "command_line_log.h"
#include "elapsed_time.h"
#include "global_shortcut.h"
#include "toggle_server.h"
#include "window_placement.h"
#include "ids.h"
#include "language.h"
#include "lang/translate.h"
#include "capture/portal_capture.h"
#include "capture/session_type.h"
#include "encoder/encoder_report.h"
#include "notify/video_notifier.h"
#include "settings/picker_dialogs.h"
#include "settings/settings_dialog.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"
#include "settings/screen_layout.h"
#include "sound/sound_level.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace
{
// Moves a window of the program where it does not cover the recorded region,
// so that it is not recorded; where no screen has room, it stays where the
// toolkit puts it.
void MoveBesideRegion(wxWindow& window, const Settings& settings)
{
    std::vector<PixelRect> areas;
    for (unsigned n = 0; n < wxDisplay::GetCount(); ++n)
    {
        const wxDisplay display(n);
        const wxRect area = display.GetClientArea();
        const PixelRect rect{area.x, area.y, area.width, area.height};
        if (display.IsPrimary())
            areas.insert(areas.begin(), rect);
        else
            areas.push_back(rect);
    }
    const PixelRect region{settings.origin.x, settings.origin.y, settings.videoSize.x,
                           settings.videoSize.y};
    const wxSize size = window.GetSize();
    if (const auto place = PlaceBesideRegion(areas, region, size.x, size.y))
        window.Move(place->x, place->y);
}

// The screen and monitors offered as regions. On Wayland the desktop's own
// dialog picks the monitor to share, and the region lies in what it shares:
// none are offered there.
ScreenLayout LayoutForRegions()
{
    return IsWaylandSession() ? ScreenLayout() : CurrentScreenLayout();
}

// The log pane's least height, in lines of its text.
constexpr int kPaneLeastLines = 6;

// The pause entry says what it does now: pause, or resume when paused.
wxString PauseMenuLabel(bool paused)
{
    return paused ? _("Res&ume recording\tCtrl-P") : _("Paus&e recording\tCtrl-P");
}
}

Controle::Controle(StartOptions options)
    // TRANSLATORS: the title is looked up before the catalogs are loaded, so
    // the title bar always shows it in English.
    : wxFrame(nullptr, wxID_ANY, _("Record your screen"), wxDefaultPosition, wxSize(300, 200)),
      m_options(std::move(options)),
      m_stopTimer(this)
{
    // What is wrong with the settings file is one line in the pane: before
    // the pane exists the log would show it in a box that holds the window.
    m_settingsFile = std::make_unique<SettingsFile>(SettingsFile::Reports::WhenAsked);
    SetupLanguage(m_locale, m_settings, *m_settingsFile, m_options.startRecording);
    ReadSettings();
    SetIcons(LoadAppIcons());
    BuildMenu();
    CreateLogPane();
    m_settingsFile->ReportNow();
    // Before the recorder and the keys: when another Tarvion of this user
    // runs, that is said first, and explains why the port and the keys are
    // taken.
    OpenToggleChannel();
    StartRecorder();
    TakeShortcut();
    PlaceBesideRegion();
    if (m_options.startRecording)
        CallAfter([this] { StartFromCommandLine(); });
}

Controle::~Controle()
{
    // The recorder goes first: no line, tick or socket event may reach the
    // window once it is gone. Encoders still running finish on their own.
    m_recorder.reset();

    // The pane dies with the frame: what is still logged while the program
    // ends goes to the standard error stream.
    if (auto* commandLine = dynamic_cast<CommandLineLog*>(wxLog::GetActiveTarget()))
        commandLine->SetPane(nullptr);
    else if (wxLog::GetActiveTarget() == m_paneLog)
        delete wxLog::SetActiveTarget(new wxLogStderr);
}

void Controle::ReadSettings()
{
    const int language = m_settings.language;
    const wxSize screen = wxGetDisplaySize();
    const LoadedSettings loaded =
        LoadSettings(m_settingsFile->Config(), SystemSettingsDefaults(screen));
    m_settings = loaded.settings;
    m_settings.language = language;
    m_videoSizeMissing = loaded.videoSizeMissing;

    // The first-start prompts, each as its menu command would run it, each
    // before the next key is looked at. A script waits for no prompt: it
    // records with the defaults a cancelled prompt leaves, and the file keeps
    // lacking the keys so that the next start in person still asks.
    const bool ask = !m_options.startRecording;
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
    m_menu = new wxMenu;
    // TRANSLATORS: & marks the mnemonic letter of a menu entry; keep the tab
    // and the shortcut after it ("\tCtrl-G") exactly as they are.
    m_menu->Append(ID_START, _("&Start recording\tCtrl-G"), wxString());
    m_menu->Append(ID_STOP, _("&Stop recording\tCtrl-S"), wxString());
    m_menu->Append(ID_PAUSE, PauseMenuLabel(false), wxString());
    m_menu->AppendSeparator();
    m_menu->Append(ID_SETTINGS, _("&Settings"), wxString());
    m_menu->Append(ID_FFMPEG_PATH, _("&FFMPEG path"), wxString());
    m_menu->Append(ID_DEST_FOLDER, _("&Destination folder"), wxString());
    m_menu->Append(ID_CHOOSE_AREA, _("Choose a&rea..."),
                   _("Drag over the part of the screen to record, or click a window"));
    m_menu->AppendCheckItem(ID_SHOW_POINTER, _("Show mouse &pointer"),
                            _("Draw the mouse pointer into the video"));
    m_menu->Check(ID_SHOW_POINTER, m_settings.showPointer);
    m_menu->AppendCheckItem(ID_RECORD_SOUND, _("Record s&ound"),
                            _("Record the sound source chosen in the Settings with the picture"));
    m_menu->Check(ID_RECORD_SOUND, m_settings.recordSound);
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
    Bind(wxEVT_MENU, &Controle::OnPauseRecording, this, ID_PAUSE);
    Bind(wxEVT_MENU, &Controle::OnSettings, this, ID_SETTINGS);
    Bind(wxEVT_MENU, &Controle::OnSettings, this, ID_FFMPEG_PATH);
    Bind(wxEVT_MENU, &Controle::OnSettings, this, ID_DEST_FOLDER);
    Bind(wxEVT_MENU, &Controle::OnChooseArea, this, ID_CHOOSE_AREA);
    Bind(wxEVT_MENU, &Controle::OnShowPointer, this, ID_SHOW_POINTER);
    Bind(wxEVT_MENU, &Controle::OnRecordSound, this, ID_RECORD_SOUND);
    Bind(wxEVT_TIMER, &Controle::OnStopTimer, this, m_stopTimer.GetId());

    Bind(wxEVT_CLOSE_WINDOW, &Controle::OnClose, this);
    Bind(wxEVT_MENU_OPEN, &Controle::OnMenuOpenOrClose, this);
    Bind(wxEVT_MENU_CLOSE, &Controle::OnMenuOpenOrClose, this);
}

void Controle::CreateLogPane()
{
    CreateStatusBar(2);
    SizeStatusFields();
    m_text = new wxTextCtrl(this, wxID_ANY, _("Welcome to wxTarvion\n"), wxDefaultPosition,
                            GetClientSize(), wxTE_MULTILINE | wxTE_READONLY);
    // A pane lower than its scroll bar's least height makes the toolkit
    // complain at each layout, and a window manager's first size for the
    // window (its title bar taken from the 200 pixels) can be that low: the
    // window keeps room for a few lines of the pane.
    const int least = kPaneLeastLines * m_text->GetCharHeight();
    SetMinClientSize(wxSize(least, least));
    if (GetClientSize().y < least)
        SetClientSize(GetClientSize().x, least);

    // Replacing the start-up target shows what it still holds, in a message
    // box, before the window appears. A script's log shows it in the pane.
    m_paneLog = new wxLogTextCtrl(m_text);
    if (auto* commandLine = dynamic_cast<CommandLineLog*>(wxLog::GetActiveTarget()))
        commandLine->SetPane(m_paneLog);
    else
        delete wxLog::SetActiveTarget(m_paneLog);
}

// Field 0 gets the room its longest text needs in the interface's language,
// field 1 the rest, and the window is made wide enough for both: the
// recording time is the one sign that a recording runs.
void Controle::SizeStatusFields()
{
    wxStatusBar* status = GetStatusBar();
    wxClientDC dc(status);
    dc.SetFont(status->GetFont());
    const auto width = [&](const wxString& text) { return dc.GetTextExtent(text).x; };
    const int margin = 2 * status->GetBorderX() + dc.GetCharWidth() * 2;
    // The toolkit shows a highlighted menu entry's help there too.
    int longest = width(_("Starting the encoder..."));
    for (const wxString& state : {_("Recording %s"), _("Paused %s")})
        longest = std::max(longest, width(wxString::Format(state, "00:00:00") + "  " +
                                          LevelText({1.0f, 1.0f})));
    for (const wxMenuItem* item : m_menu->GetMenuItems())
        longest = std::max(longest, width(item->GetHelp()));
    const int field0 = longest + margin;
    const int field1 = width(wxString::Format(_("%d Video created"), 9999)) + margin;

    const int widths[] = {field0, -1};
    status->SetStatusWidths(2, widths);
    const int needed = field0 + field1 + status->GetSize().y;  // the size grip is square
    if (GetClientSize().x < needed)
        SetClientSize(needed, GetClientSize().y);
}

void Controle::StartRecorder()
{
    m_notifier = std::make_unique<VideoNotifier>();
    m_grabber = std::make_unique<ScreenGrabber>();
    m_recorder = std::make_unique<Recorder>(static_cast<RecorderObserver&>(*this), *m_grabber);
    if (IsWaylandSession())
        AskPortal();
    else
        wxLogMessage("%s", m_recorder->CaptureDescription());
    if (m_videoFolderDefaulted)
        wxLogMessage(_("Videos are saved in %s"), m_settings.videoFolder);
    m_recorder->SetLiveCapture(MakeRequest().capture);
    m_recorder->Listen(m_settings.port);
}

RecordingRequest Controle::MakeRequest() const
{
    RecordingRequest request;
    request.encoderPath = m_settings.encoderPath;
    request.folder = m_settings.videoFolder;
    request.capture.size = m_settings.videoSize;
    request.capture.origin = m_settings.origin;
    request.capture.showPointer = m_settings.showPointer;
    request.capture.framesPerSecond = m_settings.framesPerSecond;
    request.quality = m_settings.quality;
    request.sound.record = m_settings.recordSound;
    request.sound.source = m_settings.soundSource;
    request.sound.secondSource = m_settings.secondSoundSource;
    return request;
}

wxString Controle::RecordingStateText() const
{
    if (!m_recorder)
        return wxString();
    switch (m_recorder->State())
    {
        case RecorderState::Streaming:
        case RecorderState::Stopping:
        {
            // With sound, its level follows: a glance shows whether any comes.
            const wxString elapsed = FormatElapsed(m_recorder->ElapsedSeconds());
            wxString text = m_recorder->IsPaused() ? wxString::Format(_("Paused %s"), elapsed)
                                                   : wxString::Format(_("Recording %s"), elapsed);
            const wxString level = m_recorder->SoundLevelText();
            return level.empty() ? text : text + "  " + level;
        }
        case RecorderState::Starting:
            return _("Starting the encoder...");
        case RecorderState::Idle:
        case RecorderState::NotListening:
            break;
    }
    return wxString();
}

void Controle::UpdateStatusBar()
{
    if (!m_recorder)
        return;
    // While a menu is open the field shows the highlighted item's help.
    if (!m_menuOpen)
        SetStatusText(RecordingStateText(), 0);
    if (const auto accepted = m_recorder->RecordingsAccepted())
        SetStatusText(wxString::Format(_("%d Video created"), *accepted), 1);
}

// The menu shows what can be done now; the accelerators follow their items.
void Controle::RefreshMenu()
{
    m_menu->Enable(ID_START, m_recorder->CanStart());
    m_menu->Enable(ID_STOP, m_recorder->CanStop());
    m_menu->Enable(ID_PAUSE, m_recorder->CanPause());
    m_menu->SetLabel(ID_PAUSE, PauseMenuLabel(m_recorder->IsPaused()));
    // The chooser dims the screen: it would be recorded.
    m_menu->Enable(ID_CHOOSE_AREA, m_recorder->CanStart());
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
    RefreshMenu();
    // The command line's time counts from frame 0, so that the video lasts
    // as long as asked. With sound, frame 0 comes before the encoder
    // connects, and the frames since are sent at once.
    if (m_commandLineRecording && m_options.stopAfterSeconds && !m_stopTimer.IsRunning() &&
        m_recorder->State() == RecorderState::Streaming)
    {
        const auto left =
            m_recorder->TimeUntilRecorded(std::chrono::seconds(*m_options.stopAfterSeconds));
        m_stopTimer.StartOnce(std::max(1, static_cast<int>(left.count())));
    }
    if (m_closeWhenStopped && m_recorder->State() != RecorderState::Stopping)
    {
        m_closeWhenStopped = false;
        Destroy();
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

void Controle::OnQuit(wxCommandEvent& WXUNUSED(event))
{
    Close(true);
}

void Controle::OnAbout(wxCommandEvent& WXUNUSED(event))
{
    wxMessageBox(_("Tarvion using wxWidgets and ffmpeg-\nQuillon"), _("About Tarvion"),
                 wxOK | wxICON_INFORMATION, this);
}

void Controle::OnStartRecording(wxCommandEvent& WXUNUSED(event))
{
    StartRecording();
}

void Controle::OnStopRecording(wxCommandEvent& WXUNUSED(event))
{
    m_recorder->Stop();
}

void Controle::OnPauseRecording(wxCommandEvent& WXUNUSED(event))
{
    m_recorder->TogglePause();
}

void Controle::OnClose(wxCloseEvent& event)
{
    // Closing the window ends a recording as Stop does, so that the encoder
    // completes its file. While the last frames are sent the window is
    // hidden, and it goes once they are.
    if (m_recorder)
    {
        m_recorder->Stop();
        if (m_recorder->State() == RecorderState::Stopping)
        {
            m_closeWhenStopped = true;
            Hide();
            return;
        }
    }
    event.Skip();
}

void Controle::OnSettings(wxCommandEvent& event)
{
    switch (event.GetId())
    {
        case ID_SETTINGS:
            EditSettings();
            break;
        case ID_FFMPEG_PATH:
            PickEncoder();
            break;
        case ID_DEST_FOLDER:
            PickFolder();
            break;
        default:
            break;
    }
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
    const auto edited =
        ::EditSettings(this, shown, LayoutForRegions(),
                       [this](wxWindow& dialog) { MoveBesideRegion(dialog, m_settings); });
    if (!edited)
        return;
    // The sound source, the rate and the quality are written only when they
    // changed: a file that never had the key keeps meaning the default
    // without it.
    const bool sourceChanged = edited->soundSource != m_settings.soundSource;
    const bool secondChanged = edited->secondSoundSource != m_settings.secondSoundSource;
    const bool rateChanged = edited->framesPerSecond != m_settings.framesPerSecond;
    const bool qualityChanged = edited->quality != m_settings.quality;
    // The whole screen, a monitor, or a new size kept on the screen.
    const bool originChanged = edited->origin != m_settings.origin;
    const bool regionChanged = originChanged || edited->videoSize != m_settings.videoSize;
    m_settings = *edited;
    m_videoSizeMissing = false;
    if (sourceChanged)
        WriteSettings(m_settingsFile->Config(), m_settings, {SettingKey::SoundSource});
    if (secondChanged)
        WriteSettings(m_settingsFile->Config(), m_settings, {SettingKey::SecondSoundSource});
    if (rateChanged)
        WriteSettings(m_settingsFile->Config(), m_settings, {SettingKey::FrameRate});
    if (qualityChanged)
        WriteSettings(m_settingsFile->Config(), m_settings, {SettingKey::Quality});
    if (originChanged)
        WriteSettings(m_settingsFile->Config(), m_settings, {SettingKey::Origin});
    m_settingsFile->Save(m_settings, {SettingKey::Port, SettingKey::VideoSize});
    if (m_recorder)
    {
        m_recorder->SetLiveCapture(MakeRequest().capture);
        m_recorder->ListenOn(m_settings.port);
    }
    if (originChanged)
        wxLogMessage(_("Area chosen: %dx%d from (%d, %d)."), m_settings.videoSize.x,
                     m_settings.videoSize.y, m_settings.origin.x, m_settings.origin.y);
    if (regionChanged)
        PlaceBesideRegion();
}

void Controle::PickEncoder()
{
    if (const auto path = PickEncoderPath(this, m_settings.encoderPath))
    {
        m_settings.encoderPath = *path;
        m_settingsFile->Save(m_settings, {SettingKey::EncoderPath});
    }
}

void Controle::PickFolder()
{
    if (const auto folder = PickVideoFolder(this, m_settings.videoFolder))
    {
        m_settings.videoFolder = *folder;
        m_settingsFile->Save(m_settings, {SettingKey::VideoFolder});
    }
}

void Controle::OpenToggleChannel()
{
    m_toggleServer = std::make_unique<ToggleServer>([this] { ToggleRecording(); },
                                                    [this] { TogglePause(); });
    if (m_toggleServer->AnotherInstanceServes())
        wxLogWarning(_("Another Tarvion of yours is running: use tarvion --toggle-recording and "
                       "--toggle-pause to drive it. This window takes them over once it ends."));
    else if (!m_toggleServer->IsListening())
        wxLogWarning(_("tarvion --toggle-recording cannot reach this window: %s."),
                     m_toggleServer->Problem());
}

void Controle::TakeShortcut()
{
    m_shortcut = std::make_unique<GlobalShortcut>([this] { ToggleRecording(); });
    if (!m_shortcut->IsActive())
    {
        const wxString why = m_shortcut->TranslatedProblem();
        // Wayland has no global key grabs: the desktop's own key settings
        // can run the command instead.
        if (IsWaylandSession())
            wxLogWarning(_("Ctrl+Alt+R cannot start and stop recordings from other windows: %s. "
                           "Bind a key to \"tarvion --toggle-recording\" in the desktop's "
                           "keyboard settings instead."),
                         why);
        else
            wxLogWarning(_("Ctrl+Alt+R cannot start and stop recordings from other windows: %s. "
                           "The menu and its keys still work."),
                         why);
    }
    m_pauseShortcut = std::make_unique<GlobalShortcut>([this] { TogglePause(); },
                                                       GlobalShortcut::ToolkitDisplay(), 'p');
    // Where no key can be grabbed at all, the line above has said why.
    if (!m_pauseShortcut->IsActive() && m_shortcut->IsActive())
        wxLogWarning(_("Ctrl+Alt+P cannot pause and resume recordings from other windows: %s. "
                       "The menu and its keys still work."),
                     m_pauseShortcut->TranslatedProblem());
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
    if (m_startWhenShared)
    {
        m_startWhenShared = false;
        wxLogMessage(_("The recording that waited for the desktop's answer will not start."));
        return;
    }
    if (m_recorder->CanStop())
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
    const wxString hint =
        areas.empty()
            ? _("Drag over the area to record, or click a window to record it. Escape cancels.")
            : _("Drag over the area to record, click a window, or pick the whole screen or a "
                "monitor below. Escape cancels.");
    LetClosedMenusClear();
    const auto area = ChooseArea(ScreenGrabber::WholeScreen(), hint, areas);
    m_choosingArea = false;
    if (!area)
        return;
    const wxRect clipped(area->x, area->y, std::min(area->width, kMaxVideoDimension),
                         std::min(area->height, kMaxVideoDimension));
    if (clipped.width < 1 || clipped.height < 1)
        return;
    m_settings.origin = clipped.GetTopLeft();
    m_settings.videoSize = clipped.GetSize();
    m_settings.sizeIndex =
        FindPresetIndex(m_settings.presets, m_settings.videoSize, m_settings.sizeIndex);
    m_videoSizeMissing = false;
    m_settingsFile->Save(m_settings, {SettingKey::Origin, SettingKey::VideoSize});
    m_recorder->SetLiveCapture(MakeRequest().capture);
    wxLogMessage(_("Area chosen: %dx%d from (%d, %d)."), clipped.width, clipped.height, clipped.x,
                 clipped.y);
    PlaceBesideRegion();
}

void Controle::OnShowPointer(wxCommandEvent& WXUNUSED(event))
{
    // A click on the item has already turned its check mark; a command sent
    // otherwise has not: the setting turns either way.
    m_settings.showPointer = !m_settings.showPointer;
    m_menu->Check(ID_SHOW_POINTER, m_settings.showPointer);
    m_settingsFile->Save(m_settings, {SettingKey::ShowPointer});
    m_recorder->SetLiveCapture(MakeRequest().capture);
    if (m_settings.showPointer && !m_recorder->CanShowPointer() && !m_pointerWarned)
    {
        m_pointerWarned = true;
        wxLogWarning(_("The mouse pointer cannot be drawn: the screen is read through the "
                       "toolkit, not X11 with the XFixes extension."));
    }
}

void Controle::OnRecordSound(wxCommandEvent& WXUNUSED(event))
{
    // As for the pointer: the setting turns, whoever sent the command.
    m_settings.recordSound = !m_settings.recordSound;
    m_menu->Check(ID_RECORD_SOUND, m_settings.recordSound);
    m_settingsFile->Save(m_settings, {SettingKey::RecordSound});
}

void Controle::StartFromCommandLine()
{
    m_commandLineRecording = true;
    if (!StartRecording() && m_options.stopAfterSeconds)
        FinishCommandLine(1, wxString());
}

void Controle::OnStopTimer(wxTimerEvent& WXUNUSED(event))
{
    // Armed before frame 0's time was known (it is set at the first tick
    // without sound): the rest of the time, once more.
    const auto left =
        m_recorder->TimeUntilRecorded(std::chrono::seconds(*m_options.stopAfterSeconds));
    if (m_recorder->State() == RecorderState::Streaming && left.count() > 0)
    {
        m_stopTimer.StartOnce(static_cast<int>(left.count()));
        return;
    }
    m_recorder->Stop();
}

void Controle::OnRecordingFinished(const RecordingEnd& end)
{
    // After --stop-after the program ends: no one would answer the
    // notification's button.
    const bool ending = m_commandLineRecording && m_options.stopAfterSeconds;
    m_notifier->RecordingFinished(end, !ending);
    if (ending)
        FinishCommandLine(end.videoWritten ? 0 : 1, end.videoWritten ? end.output : wxString());
}

void Controle::OnRecordingNotStarted(const wxString& why)
{
    m_notifier->RecordingNotStarted(why);
}

void Controle::FinishCommandLine(int status, const wxString& video)
{
    m_commandLineRecording = false;
    if (m_options.finished)
        m_options.finished(status, video);
    Close(true);
    // The window is deleted once the toolkit goes idle; the end of an
    // encoder is no event that makes it go idle.
    wxWakeUpIdle();
}

// The desktop portal on a Wayland session: the share is asked for at
// start-up, a Start waits until the desktop answered, and the pane tells the
// user what the desktop decided.
void Controle::AskPortal()
{
    if (!m_portal)
    {
        m_portal = std::make_unique<PortalCapture>(PortalCapture::Callbacks{
            [this] { OnPortalSharing(); },
            [this](PortalFailure failure, const std::string& why) {
                OnPortalFailed(failure == PortalFailure::Missing, wxString::FromUTF8(why));
            },
            [this](const std::string& why) { OnPortalEnded(wxString::FromUTF8(why)); }});
    }
    wxLogMessage(_("Screen capture: asking the desktop which screen or window to share..."));
    m_portal->Ask({m_settings.showPointer, std::string(m_settings.portalToken.utf8_str())});
}

bool Controle::StartRecording()
{
    if (m_portal)
    {
        switch (m_portal->GetPhase())
        {
            case PortalCapture::Phase::Asking:
                m_startWhenShared = true;
                wxLogMessage(_("The recording starts once the desktop shares a screen or "
                               "window."));
                return true;
            case PortalCapture::Phase::Refused:
            case PortalCapture::Phase::Ended:
                // The user may have changed their mind: the desktop asks again.
                m_startWhenShared = true;
                AskPortal();
                return true;
            case PortalCapture::Phase::Missing:
                if (!m_unreadableScreen.empty())
                    return RefuseUnreadableScreen();
                break;
            case PortalCapture::Phase::Idle:
            case PortalCapture::Phase::Sharing:
                break;
        }
    }
    return m_recorder->Start(MakeRequest());
}

void Controle::OnPortalSharing()
{
    m_unreadableScreen.clear();
    m_recorder->UseStream(m_portal->Frames(), wxString::FromUTF8(m_portal->StreamText()));
    wxLogMessage("%s", m_recorder->CaptureDescription());
    const wxString token = wxString::FromUTF8(m_portal->RestoreToken());
    if (token != m_settings.portalToken)
    {
        m_settings.portalToken = token;
        m_settingsFile->Save(m_settings, {SettingKey::PortalToken});
    }
    if (!m_startWhenShared)
        return;
    m_startWhenShared = false;
    if (!m_recorder->Start(MakeRequest()) && m_commandLineRecording && m_options.stopAfterSeconds)
        FinishCommandLine(1, wxString());
}

// A Start with no screen to read: the toolkit's screen context on a Wayland
// display would record black pictures. Says why as other refused Starts do;
// returns false.
bool Controle::RefuseUnreadableScreen()
{
    wxLogError("%s", m_unreadableScreen);
    m_notifier->RecordingNotStarted(m_unreadableScreen);
    return false;
}

void Controle::OnPortalFailed(bool missing, const wxString& why)
{
    if (missing && !m_recorder->CanReadScreen())
    {
        m_unreadableScreen = wxString::Format(
            _("Nothing can be recorded: the desktop portal cannot share the screen (%s), and "
              "Tarvion does not run on an X11 screen that it could read instead."),
            why);
        const bool waited = m_startWhenShared;
        m_startWhenShared = false;
        // One line either way: the waiting Start's refusal, or this.
        if (!waited)
            wxLogError("%s", m_unreadableScreen);
        else if (!RefuseUnreadableScreen() && m_commandLineRecording &&
                 m_options.stopAfterSeconds)
            FinishCommandLine(1, wxString());
        return;
    }
    if (missing)
    {
        // An XWayland window is still better than nothing.
        wxLogWarning(_("The desktop portal cannot share the screen (%s): Tarvion reads the X11 "
                       "screen instead, which shows only the windows running through XWayland."),
                     why);
        wxLogMessage("%s", m_recorder->CaptureDescription());
        if (m_startWhenShared)
        {
            m_startWhenShared = false;
            if (!m_recorder->Start(MakeRequest()) && m_commandLineRecording &&
                m_options.stopAfterSeconds)
                FinishCommandLine(1, wxString());
        }
        return;
    }
    wxLogError(_("The desktop shared no screen or window (%s): nothing is recorded."), why);
    const bool waited = m_startWhenShared;
    m_startWhenShared = false;
    if (waited && m_commandLineRecording && m_options.stopAfterSeconds)
        FinishCommandLine(1, wxString());
}

void Controle::OnPortalEnded(const wxString& why)
{
    const bool recording = m_recorder->CanStop();
    wxLogWarning(recording ? _("The screen sharing ended (%s): the recording stops.")
                           : _("The screen sharing ended (%s)."),
                 why);
    m_recorder->Stop();
}
