// The main window: menu, log pane and status bar. Its constructor runs the
// program's start-up; its handlers ask the part that owns the work (the
// settings, the recorder, the desktop's share, the command line's run) and
// show what they say.
#ifndef TARVION_CONTROLE_H
#define TARVION_CONTROLE_H

#include "start_options.h"
#include "window_away.h"
#include "window_target.h"
#include "tray/tray_state.h"
#include "capture/screen_grabber.h"
#include "recording/recorder.h"
#include "settings/settings.h"

#include <wx/frame.h>
#include <wx/intl.h>

#include <memory>

class CommandLineRun;
class CountdownDisplay;
class DesktopShare;
class RemoteControls;
class ShownInput;
class SettingsFile;
class TrayItem;
class VideoNotifier;
struct PixelRect;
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
    void PlaceBesideRegion();  // where the window does not record itself

    void OnAbout(wxCommandEvent& event);
    void OnChooseArea(wxCommandEvent& event);
    void OnShowPointer(wxCommandEvent& event);
    void OnShowInput(wxCommandEvent& event);  // clicks, keys, shortcuts only
    void OnRecordSound(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnMenuOpenOrClose(wxMenuEvent& event);

    void EditSettings(bool firstStart = false);
    void PickEncoder();
    void PickFolder();
    // After a change of the settings: what a client that is not one of the
    // launched encoders receives from now on.
    void TellLiveCapture();
    void SaveChosenArea(const PixelRect& region);
    void CreateCommandLineRun();
    void CreateDesktopShare();
    void StartRecording();  // what Start, the shortcuts and the command line run
    void StartNow();
    // Every Start that does not happen, whatever refused it, ends here.
    void OnStartFailed(const wxString& notice);
    void ToggleRecording();
    void TogglePause();  // Ctrl+Alt+P and --toggle-pause
    // The replay buffer: its menu entry and --replay, and its saves (the
    // menu, Ctrl+Alt+S and --save-replay).
    void ToggleReplay();
    void StartReplay();
    void SaveReplay();
    // What the window shows of a recording beside the menu and the status:
    // the countdown, and the window itself out of the picture.
    void FollowRecording();
    // The tray menu's entries.
    void OnTrayCommand(TrayCommand command);

    // While a dialog or the area chooser waits for the user the window may
    // not go: the dialog and the handler that opened it still use it. A
    // close asked meanwhile (a signal, the tray's Exit) ends the wait as
    // Cancel or Escape would, and comes once the wait is over.
    class UserWait;
    // Cancels the dialogs open and the area chooser.
    void EndUserWaits();

    // RecorderObserver
    void OnRecorderEventLine(const wxString& line) override;
    void OnRecorderChanged() override;
    void OnRecordingFinished(const RecordingEnd& end) override;
    void OnRecordingNotStarted(const wxString& why) override;
    void OnReplayNotSaved(const wxString& why) override;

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
    // The clicks and keys drawn into the frames; it outlives the grabber.
    std::unique_ptr<ShownInput> m_shownInput;
    // The screen the recorder reads; it outlives the recorder.
    std::unique_ptr<ScreenGrabber> m_grabber;
    std::unique_ptr<Recorder> m_recorder;

    // The log target writing into m_text; handed back when the window goes so
    // that nothing is logged into a destroyed pane.
    wxLog* m_paneLog = nullptr;
    bool m_menuOpen = false;  // the toolkit shows menu help in status field 0
    bool m_closeWhenStopped = false;  // closed while the last frames were sent
    bool m_closing = false;           // OnClose has run: the program is ending
    int m_userWaits = 0;              // dialogs and choosers open, one inside another
    bool m_closeAfterWait = false;    // a close came while one was open

    // --toggle-recording, --toggle-pause, Ctrl+Alt+R and Ctrl+Alt+P.
    std::unique_ptr<RemoteControls> m_remote;
    // The desktop portal's share on Wayland, and a Start waiting for it.
    std::unique_ptr<DesktopShare> m_share;
    bool m_pointerWarned = false;
    bool m_choosingArea = false;  // the area chooser dims the screen
    // The Start waiting for the desktop's share is the replay buffer's.
    bool m_replayWanted = false;

    // The window followed instead of the area, once one is chosen.
    WindowTarget m_windowTarget;

    // The countdown on the screen before a recording.
    std::unique_ptr<CountdownDisplay> m_countdown;
    // The window off the screen while it would be recorded.
    WindowAway m_away;
    // The item in the desktop's tray; made once the recorder is there.
    std::unique_ptr<TrayItem> m_tray;

    StartOptions m_options;
    // The command line's recording, and the program's end after it.
    std::unique_ptr<CommandLineRun> m_commandLine;
};

#endif
