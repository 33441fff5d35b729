// What the tray item shows of the recorder, without the recorder: its menu's
// entries and what each does, and its status, icon and tooltip for each
// stage of a recording and of the replay buffer. No toolkit windows and no bus: the window hands it
// the recorder's state, and the tray item puts it on the bus.
#ifndef TARVION_TRAY_STATE_H
#define TARVION_TRAY_STATE_H

#include <wx/string.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where the recording stands, as the tray tells it.
struct TrayState
{
    enum class Stage
    {
        Idle,          // nothing records
        CountingDown,  // a countdown before the launch
        Starting,      // the encoder is starting
        Recording,
        Paused,
        Stopping,  // the last frames are sent
        // The replay buffer captures (its encoder starting, or its last
        // piece being completed once stopped, included): no recording.
        Replay,
        ReplayPaused
    };
    Stage stage = Stage::Idle;
    int countdownLeft = 0;      // while counting down
    wxString elapsed;           // while recording or paused: the time recorded, as shown
    wxString held;              // while the replay buffer runs: what a save would hold

    bool canStart = true;
    bool canStop = false;
    bool canPause = false;
    // The replay buffer is armed: it can be saved, and stopped.
    bool replayArmed = false;
};

// What the menu's entries ask of the window.
enum class TrayCommand
{
    StartRecording,
    StopRecording,
    TogglePause,
    // Starts the replay buffer, or stops it when armed.
    ToggleReplay,
    SaveReplay,
    ShowWindow,
    Exit
};

struct TrayMenuEntry
{
    // Stable for the program's life: the desktop asks for an entry by it.
    int id = 0;
    wxString label;  // no mnemonic
    bool enabled = true;
    bool separator = false;
};

// The menu's entries as they stand in that state, in their order.
std::vector<TrayMenuEntry> TrayMenu(const TrayState& state);

// The command of a menu entry; none for a separator or an unknown id.
std::optional<TrayCommand> TrayMenuCommand(int id);

// A picture of the icon: ARGB32, rows top to bottom, each pixel's bytes in
// the order alpha, red, green, blue, as the desktop's tray reads it.
struct TrayPixmap
{
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> argb;
};

// How the item looks: its status ("Active", or "NeedsAttention" while a
// recording is under way, which desktops show more plainly; a replay buffer
// that keeps the last seconds is no recording), the themed icon's name with
// pictures of it drawn here for desktops whose theme lacks that name, and
// its tooltip.
struct TrayLook
{
    std::string status;
    std::string iconName;
    std::vector<TrayPixmap> pixmaps;  // none where the program's own icon is named
    wxString tooltipTitle;
    wxString tooltipBody;
};

TrayLook TrayLookOf(const TrayState& state);

#endif
