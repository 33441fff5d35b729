#include "tray_state.h"

#include "lang/translate.h"

#include <algorithm>
#include <cmath>

namespace
{
// The entries' ids, which desktops may keep: the replay buffer's came
// after the others, so that theirs stayed as they were.
enum EntryId
{
    kStart = 1,
    kStop = 2,
    kPause = 3,
    kRecordingSeparator = 4,
    kReplay = 5,
    kShowWindow = 6,
    kWindowSeparator = 7,
    kExit = 8,
    kSaveReplay = 9,
    kReplaySeparator = 10
};

// The program's own icon, installed in the hicolor theme.
constexpr const char* kIdleIcon = "tarvion";
constexpr const char* kRecordingIcon = "media-record";
constexpr const char* kPausedIcon = "media-playback-pause";
constexpr const char* kReplayIcon = "media-playlist-repeat";

// Sizes desktops' panels ask for most.
constexpr int kPixmapSizes[] = {16, 22, 24, 32, 48};

// A picture of `side` pixels whose alpha at each pixel's centre `covers`
// says (0 to 1), in one colour.
template <class Covers>
TrayPixmap Draw(int side, std::uint8_t r, std::uint8_t g, std::uint8_t b, Covers covers)
{
    TrayPixmap pixmap{side, side, {}};
    pixmap.argb.reserve(size_t(side) * side * 4);
    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            const double cover = covers((x + 0.5) / side, (y + 0.5) / side, 1.0 / side);
            const double clamped = cover < 0 ? 0 : cover > 1 ? 1 : cover;
            pixmap.argb.push_back(static_cast<std::uint8_t>(std::lround(clamped * 255)));
            pixmap.argb.push_back(r);
            pixmap.argb.push_back(g);
            pixmap.argb.push_back(b);
        }
    }
    return pixmap;
}

// A red disc: a recording.
TrayPixmap RecordingPixmap(int side)
{
    return Draw(side, 0xe0, 0x1b, 0x24, [](double x, double y, double pixel) {
        const double distance = std::hypot(x - 0.5, y - 0.5);
        // Smooth over one pixel at the edge.
        return (0.38 - distance) / pixel + 0.5;
    });
}

// A ring: the screen kept going round in the replay buffer, none of it
// recorded unless saved.
TrayPixmap ReplayPixmap(int side)
{
    return Draw(side, 0xe0, 0x1b, 0x24, [](double x, double y, double pixel) {
        const double distance = std::hypot(x - 0.5, y - 0.5);
        // Between radii 0.26 and 0.40, smooth over one pixel at both edges.
        return std::min(0.40 - distance, distance - 0.26) / pixel + 0.5;
    });
}

// Two bars: paused.
TrayPixmap PausedPixmap(int side)
{
    return Draw(side, 0x5e, 0x5c, 0x64, [](double x, double y, double) {
        const bool inY = y >= 0.2 && y <= 0.8;
        const bool inX = (x >= 0.22 && x <= 0.42) || (x >= 0.58 && x <= 0.78);
        return inX && inY ? 1.0 : 0.0;
    });
}

template <class Make>
std::vector<TrayPixmap> Pixmaps(Make make)
{
    std::vector<TrayPixmap> pixmaps;
    for (const int side : kPixmapSizes)
        pixmaps.push_back(make(side));
    return pixmaps;
}
}

std::vector<TrayMenuEntry> TrayMenu(const TrayState& state)
{
    const bool paused = state.stage == TrayState::Stage::Paused ||
                        state.stage == TrayState::Stage::ReplayPaused;
    return {
        {kStart, _("Start recording"), state.canStart, false},
        {kStop, _("Stop recording"), state.canStop, false},
        {kPause, paused ? _("Resume recording") : _("Pause recording"), state.canPause, false},
        {kRecordingSeparator, wxString(), true, true},
        // One capture at a time: the buffer starts when a recording could.
        {kReplay, state.replayArmed ? _("Stop replay buffer") : _("Start replay buffer"),
         state.replayArmed || state.canStart, false},
        {kSaveReplay, _("Save replay"), state.replayArmed, false},
        {kReplaySeparator, wxString(), true, true},
        {kShowWindow, _("Show window"), true, false},
        {kWindowSeparator, wxString(), true, true},
        {kExit, _("Exit"), true, false},
    };
}

std::optional<TrayCommand> TrayMenuCommand(int id)
{
    switch (id)
    {
        case kStart: return TrayCommand::StartRecording;
        case kStop: return TrayCommand::StopRecording;
        case kPause: return TrayCommand::TogglePause;
        case kReplay: return TrayCommand::ToggleReplay;
        case kSaveReplay: return TrayCommand::SaveReplay;
        case kShowWindow: return TrayCommand::ShowWindow;
        case kExit: return TrayCommand::Exit;
        default: return std::nullopt;
    }
}

TrayLook TrayLookOf(const TrayState& state)
{
    TrayLook look;
    look.tooltipTitle = "Tarvion";
    switch (state.stage)
    {
        case TrayState::Stage::Idle:
            look.status = "Active";
            look.iconName = kIdleIcon;
            look.tooltipBody = _("Not recording");
            return look;
        case TrayState::Stage::Paused:
            look.status = "Active";
            look.iconName = kPausedIcon;
            look.pixmaps = Pixmaps(PausedPixmap);
            look.tooltipBody = wxString::Format(_("Paused %s"), state.elapsed);
            return look;
        // As the status bar says it.
        case TrayState::Stage::Replay:
            look.status = "Active";
            look.iconName = kReplayIcon;
            look.pixmaps = Pixmaps(ReplayPixmap);
            look.tooltipBody = wxString::Format(_("Replay %s"), state.held);
            return look;
        case TrayState::Stage::ReplayPaused:
            look.status = "Active";
            look.iconName = kPausedIcon;
            look.pixmaps = Pixmaps(PausedPixmap);
            look.tooltipBody = wxString::Format(_("Replay paused %s"), state.held);
            return look;
        case TrayState::Stage::CountingDown:
            look.tooltipBody = wxString::Format(_("Recording in %d s"), state.countdownLeft);
            break;
        case TrayState::Stage::Starting:
            look.tooltipBody = _("Starting the encoder...");
            break;
        case TrayState::Stage::Recording:
        case TrayState::Stage::Stopping:
            look.tooltipBody = wxString::Format(_("Recording %s"), state.elapsed);
            break;
    }
    look.status = "NeedsAttention";
    look.iconName = kRecordingIcon;
    look.pixmaps = Pixmaps(RecordingPixmap);
    return look;
}
