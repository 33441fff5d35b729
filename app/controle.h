// The main window: it owns the settings, the locale, the frame server and the
// log pane, and runs the whole start-up of the program in its constructor.
// Its handlers live beside their subsystem: settings handlers in settings/,
// recording handlers in recording/.
#ifndef TARVION_CONTROLE_H
#define TARVION_CONTROLE_H

#include "recording/capture_stats.h"
#include "recording/frame_pacer.h"
#include "recording/encoder_report.h"
#include "recording/frame_stream.h"
#include "recording/screen_grabber.h"
#include "settings/sound_settings.h"

#include <wx/frame.h>
#include <wx/intl.h>

#include <memory>
#include <optional>
#include <vector>

class wxFileConfig;
class wxLog;
class wxMenu;
class wxMenuBar;
class wxMenuEvent;
class wxProcess;
class wxProcessEvent;
class wxSocketBase;
class wxSocketEvent;
class wxSocketServer;
class wxTextCtrl;
class wxTimer;
class wxTimerEvent;
class SoundSourceWatch;

class Controle : public wxFrame
{
public:
    Controle();
    ~Controle() override;

    // Writes "%d Video created" with the number of accepted recordings into
    // status field 1.
    void UpdateStatusBar();

    // What the ticks of the current or last recording did.
    CaptureStats GetCaptureStats() const;

private:
    // Construction steps, in the order the constructor runs them.
    void SetupLanguage();       // interface language and catalogs
    void ReadSettings();        // presets, encoder, port, folder, size
    void BuildMenu();           // menu, menu bar and the nine bindings
    void CreateLogPane();       // status bar, log pane, log target
    void StartServer();         // frame server on 127.0.0.1

    void OnQuit(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);

    // Settings dialog and the two pickers, told apart by the event's id.
    void OnSettings(wxCommandEvent& event);
    void ShowSettingsDialog();
    void PickEncoderPath();
    void PickVideoFolder();

    void OnStartRecording(wxCommandEvent& event);
    void OnStopRecording(wxCommandEvent& event);
    void OnServerEvent(wxSocketEvent& event);
    void OnSocketEvent(wxSocketEvent& event);
    void OnTimer(wxTimerEvent& event);
    void OnClose(wxCloseEvent& event);
    void OnEncoderEnded(wxProcessEvent& event);

    // Recording helpers.
    bool AcceptConnection(wxSocketBase* sock);
    void BeginStreaming(wxSocketBase* sock, const wxSize& size);
    void StopRecording();
    void FinishStream();
    void SendGrab(int copies,
                  std::optional<FramePacer::Clock::time_point> deadline = std::nullopt);
    void EndRecording();
    // Writes what the connection takes; with a deadline, waits for it to
    // take everything until then.
    void WriteFrames(std::optional<FramePacer::Clock::time_point> deadline = std::nullopt);
    void KeepTimerInStep(FramePacer::Clock::time_point now);
    void CancelUnconnectedEncoders();
    void UpdateRecordingTime();
    void ShowRecordingState(const wxString& text);
    void OnMenuOpenOrClose(wxMenuEvent& event);
    void WarnIfWayland();

    // Appends an event line to the pane, without time stamp.
    void AppendEventLine(const wxString& line);

    wxSocketBase* m_sock = nullptr;
    wxSocketServer* m_server = nullptr;
    wxTextCtrl* m_text = nullptr;
    wxMenu* m_menu = nullptr;
    wxMenuBar* m_menuBar = nullptr;
    wxTimer* m_timer = nullptr;
    wxString m_ffmpegPath;
    int m_port;
    wxString m_videoFolder;
    int m_numVideos = 0;
    std::vector<wxSize> m_sizes;
    wxSize m_videoSize;
    int m_sizeIndex;
    int m_language = 1;
    SoundSettings m_sound;
    wxLocale m_locale;
    wxFileConfig* m_config = nullptr;

    // The log target writing into m_text; handed back when the window goes so
    // that nothing is logged into a destroyed pane.
    wxLog* m_paneLog = nullptr;

    // An encoder launched by Start recording, until its process ends.
    struct Encoder
    {
        long pid;
        wxProcess* process;
        wxSize size;          // the frame size it was told
        wxString output;      // the file it writes
        bool connected;       // it has been given a connection
        bool cancelled;       // ended by Stop before it connected
        ErrorTail errors;     // what it said on its error output
        // With sound: frame 0 is due at this moment, the sound's time 0,
        // and the source is watched while the encoder runs.
        std::optional<FramePacer::Clock::time_point> frameZero;
        std::shared_ptr<SoundSourceWatch> soundWatch;
    };
    std::vector<Encoder> m_encoders;
    void ReadEncoderOutput(Encoder& encoder);

    // The stream being fed: its frame size stays the one its encoder was
    // told, whatever the Settings dialog changes meanwhile.
    wxSize m_streamSize;
    wxString m_streamOutput;  // the file of the stream, when its encoder is ours
    FramePacer::Clock::time_point m_streamStart;
    long m_shownSeconds = -1;  // the time shown in the status bar
    bool m_menuOpen = false;   // the toolkit shows menu help in status field 0
    FramePacer m_pacer;
    FrameStream m_stream;
    CaptureStats m_stats;
    // Chosen once, when the window is made: see its Description.
    ScreenGrabber m_grabber;

    friend class ControleTestAccess;
};

#endif
