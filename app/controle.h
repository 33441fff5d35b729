// The main window: menu, log pane and status bar. Its constructor runs the
// program's start-up; its handlers ask the settings and the recorder, which
// own the work, and show what they say.
#ifndef TARVION_CONTROLE_H
#define TARVION_CONTROLE_H

#include "start_options.h"
#include "capture/screen_grabber.h"
#include "recording/recorder.h"
#include "settings/settings.h"

#include <wx/frame.h>
#include <wx/intl.h>
#include <wx/timer.h>

#include <memory>

class GlobalShortcut;
class VideoNotifier;
class PortalCapture;
class ToggleServer;
class SettingsFile;
class wxLog;
class wxMenu;
class wxMenuBar;
class wxMenuEvent;
class wxTextCtrl;

class Controle : public wxFrame, private RecorderObserver
{
public:
    explicit Controle(StartOptions options = StartOptions());
    ~Controle() override;

    // Writes "%d Video created" with the number of accepted recordings into
    // status field 1, and the state of the recording into field 0.
    void UpdateStatusBar();

    // What the window shows and uses, for whoever needs to look.
    const Settings& GetSettings() const { return m_settings; }
    const Recorder& GetRecorder() const { return *m_recorder; }

private:
    // Construction steps, in the order the constructor runs them.
    void ReadSettings();       // every setting, with the first-start prompts
    void BuildMenu();          // menu, menu bar and the bindings
    void CreateLogPane();      // status bar, log pane, log target
    void StartRecorder();      // the frame server on 127.0.0.1
    void OpenToggleChannel();  // --toggle-recording and --toggle-pause
    void TakeShortcut();       // Ctrl+Alt+R and Ctrl+Alt+P from any window
    void PlaceBesideRegion();  // where the window does not record itself

    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);
    // Settings dialog and the two pickers, told apart by the event's id.
    void OnSettings(wxCommandEvent& event);
    void OnStartRecording(wxCommandEvent& event);
    void OnStopRecording(wxCommandEvent& event);
    void OnPauseRecording(wxCommandEvent& event);
    void OnChooseArea(wxCommandEvent& event);
    void OnShowPointer(wxCommandEvent& event);
    void OnRecordSound(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnMenuOpenOrClose(wxMenuEvent& event);

    void EditSettings(bool firstStart = false);
    void PickEncoder();
    void PickFolder();
    void SizeStatusFields();
    void RefreshMenu();
    wxString RecordingStateText() const;
    RecordingRequest MakeRequest() const;
    // The desktop portal's share on Wayland.
    bool StartRecording();  // what Start, the shortcuts and the command line run
    void AskPortal();
    void OnPortalSharing();
    void OnPortalFailed(bool missing, const wxString& why);
    bool RefuseUnreadableScreen();
    void OnPortalEnded(const wxString& why);
    void ToggleRecording();
    void TogglePause();  // Ctrl+Alt+P and --toggle-pause
    void StartFromCommandLine();
    void OnStopTimer(wxTimerEvent& event);
    void FinishCommandLine(int status, const wxString& video);

    // RecorderObserver
    void OnRecorderEventLine(const wxString& line) override;
    void OnRecorderChanged() override;
    void OnRecordingFinished(const RecordingEnd& end) override;
    void OnRecordingNotStarted(const wxString& why) override;

    wxTextCtrl* m_text = nullptr;
    wxMenu* m_menu = nullptr;
    wxMenuBar* m_menuBar = nullptr;
    std::unique_ptr<SettingsFile> m_settingsFile;
    Settings m_settings;
    bool m_videoSizeMissing = false;  // the file had no capture size
    bool m_videoFolderDefaulted = false;
    wxLocale m_locale;
    // Tells the desktop when a recording ends; it outlives the recorder.
    std::unique_ptr<VideoNotifier> m_notifier;
    // The screen the recorder reads; it outlives the recorder.
    std::unique_ptr<ScreenGrabber> m_grabber;
    std::unique_ptr<Recorder> m_recorder;

    // The log target writing into m_text; handed back when the window goes so
    // that nothing is logged into a destroyed pane.
    wxLog* m_paneLog = nullptr;
    bool m_menuOpen = false;  // the toolkit shows menu help in status field 0
    bool m_closeWhenStopped = false;  // closed while the last frames were sent

    std::unique_ptr<GlobalShortcut> m_shortcut;
    std::unique_ptr<GlobalShortcut> m_pauseShortcut;
    std::unique_ptr<ToggleServer> m_toggleServer;  // --toggle-recording and --toggle-pause
    std::unique_ptr<PortalCapture> m_portal;  // on Wayland only
    bool m_startWhenShared = false;  // a Start waits for the desktop's answer
    // Why nothing can be recorded when neither the portal nor an X11 screen
    // can be read; empty otherwise.
    wxString m_unreadableScreen;
    bool m_pointerWarned = false;
    bool m_choosingArea = false;  // the area chooser dims the screen

    // The command line's recording: stopped by the timer once it has
    // streamed long enough, the program ended once its video is written.
    StartOptions m_options;
    wxTimer m_stopTimer;
    bool m_commandLineRecording = false;
};

#endif
