// What the tray item shows of the recorder, without a bus: the menu's
// entries in each stage, what each asks for, and the status, icon and
// tooltip that tell idle, recording, paused and the replay buffer apart.
#include "tray/tray_state.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// As the recorder has it in each stage: while the replay buffer runs,
// nothing starts and there is no recording to stop, but pause pauses it.
TrayState StateOf(TrayState::Stage stage, bool armed = true)
{
    using Stage = TrayState::Stage;
    TrayState state;
    state.stage = stage;
    const bool idle = stage == Stage::Idle;
    const bool replay = stage == Stage::Replay || stage == Stage::ReplayPaused;
    state.canStart = idle;
    state.canStop = !idle && !replay;
    state.canPause = stage == Stage::Recording || stage == Stage::Paused ||
                     (replay && armed);
    state.countdownLeft = stage == Stage::CountingDown ? 3 : 0;
    state.elapsed = idle ? wxString() : wxString("0:07");
    state.held = replay ? wxString("0:05") : wxString();
    state.replayArmed = replay && armed;
    return state;
}

// The alpha of a pixmap's pixel.
int Alpha(const TrayPixmap& pixmap, int x, int y)
{
    return pixmap.argb[(size_t(y) * pixmap.width + x) * 4];
}
}

TEST(TrayState, TheMenuOffersWhatCanBeDoneNowInAFixedOrder)
{
    using Stage = TrayState::Stage;
    const struct
    {
        Stage stage;
        bool armed;
        bool start, stop, pause;
        const char* pauseLabel;
        bool replay;  // Start replay buffer, or Stop when armed
        const char* replayLabel;
        bool save;
    } cases[] = {
        {Stage::Idle, false, true, false, false, "Pause recording", true, "Start replay buffer",
         false},
        {Stage::CountingDown, false, false, true, false, "Pause recording", false,
         "Start replay buffer", false},
        {Stage::Starting, false, false, true, false, "Pause recording", false,
         "Start replay buffer", false},
        {Stage::Recording, false, false, true, true, "Pause recording", false,
         "Start replay buffer", false},
        {Stage::Paused, false, false, true, true, "Resume recording", false,
         "Start replay buffer", false},
        {Stage::Stopping, false, false, true, false, "Pause recording", false,
         "Start replay buffer", false},
        {Stage::Replay, true, false, false, true, "Pause recording", true, "Stop replay buffer",
         true},
        {Stage::ReplayPaused, true, false, false, true, "Resume recording", true,
         "Stop replay buffer", true},
        // Stopped, its last piece still being completed: nothing to do yet.
        {Stage::Replay, false, false, false, false, "Pause recording", false,
         "Start replay buffer", false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << static_cast<int>(c.stage) << (c.armed ? " armed" : ""));
        const std::vector<TrayMenuEntry> menu = TrayMenu(StateOf(c.stage, c.armed));
        ASSERT_EQ(menu.size(), 10u);
        const std::vector<wxString> labels = {"Start recording", "Stop recording", c.pauseLabel,
                                              "", c.replayLabel, "Save replay", "",
                                              "Show window", "", "Exit"};
        std::set<int> ids;
        for (size_t n = 0; n < menu.size(); ++n)
        {
            EXPECT_EQ(menu[n].label, labels[n]);
            EXPECT_EQ(menu[n].separator, labels[n].empty());
            EXPECT_GT(menu[n].id, 0);
            ids.insert(menu[n].id);
        }
        EXPECT_EQ(ids.size(), menu.size());
        EXPECT_EQ(menu[0].enabled, c.start);
        EXPECT_EQ(menu[1].enabled, c.stop);
        EXPECT_EQ(menu[2].enabled, c.pause);
        EXPECT_EQ(menu[4].enabled, c.replay);
        EXPECT_EQ(menu[5].enabled, c.save);
        EXPECT_TRUE(menu[7].enabled);
        EXPECT_TRUE(menu[9].enabled);
    }
}

// The ids a desktop may hold on to stay what they were before the replay
// buffer's entries came, whatever the stage.
TEST(TrayState, EachEntryAsksForItsCommandAndTheIdsStayTheSame)
{
    const std::vector<TrayMenuEntry> idle = TrayMenu(StateOf(TrayState::Stage::Idle));
    const std::vector<TrayMenuEntry> paused = TrayMenu(StateOf(TrayState::Stage::Paused));
    const std::vector<TrayMenuEntry> replay = TrayMenu(StateOf(TrayState::Stage::Replay));
    ASSERT_EQ(idle.size(), replay.size());
    for (size_t n = 0; n < idle.size(); ++n)
    {
        EXPECT_EQ(idle[n].id, paused[n].id);
        EXPECT_EQ(idle[n].id, replay[n].id);
    }
    const std::vector<std::optional<TrayCommand>> commands = {
        TrayCommand::StartRecording, TrayCommand::StopRecording, TrayCommand::TogglePause,
        std::nullopt, TrayCommand::ToggleReplay, TrayCommand::SaveReplay, std::nullopt,
        TrayCommand::ShowWindow, std::nullopt, TrayCommand::Exit};
    const std::vector<int> ids = {1, 2, 3, 4, 5, 9, 10, 6, 7, 8};
    for (size_t n = 0; n < idle.size(); ++n)
    {
        EXPECT_EQ(TrayMenuCommand(idle[n].id), commands[n]) << idle[n].label;
        EXPECT_EQ(idle[n].id, ids[n]) << idle[n].label;
    }
    for (const int unknown : {0, -1, 11, 99})
        EXPECT_EQ(TrayMenuCommand(unknown), std::nullopt) << unknown;
}

TEST(TrayState, IdleRecordingAndPausedLookApart)
{
    using Stage = TrayState::Stage;
    const struct
    {
        Stage stage;
        const char* status;
        const char* icon;
        const char* tooltip;
    } cases[] = {
        {Stage::Idle, "Active", "tarvion", "Not recording"},
        {Stage::CountingDown, "NeedsAttention", "media-record", "Recording in 3 s"},
        {Stage::Starting, "NeedsAttention", "media-record", "Starting the encoder..."},
        {Stage::Recording, "NeedsAttention", "media-record", "Recording 0:07"},
        {Stage::Paused, "Active", "media-playback-pause", "Paused 0:07"},
        {Stage::Stopping, "NeedsAttention", "media-record", "Recording 0:07"},
        // The buffer is no recording: it says what a save would hold.
        {Stage::Replay, "Active", "media-playlist-repeat", "Replay 0:05"},
        {Stage::ReplayPaused, "Active", "media-playback-pause", "Replay paused 0:05"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.stage));
        const TrayLook look = TrayLookOf(StateOf(c.stage));
        EXPECT_EQ(look.status, c.status);
        EXPECT_EQ(look.iconName, c.icon);
        EXPECT_EQ(look.tooltipTitle, "Tarvion");
        EXPECT_EQ(look.tooltipBody, c.tooltip);
        // The program's own icon is found by its name; the others are drawn
        // too, for a theme that lacks them.
        EXPECT_EQ(look.pixmaps.empty(), c.stage == Stage::Idle);
    }
}

// The pictures drawn for desktops whose theme lacks the icons: square, of
// the usual panel sizes, a disc for recording, two bars for paused and a
// ring for the replay buffer.
TEST(TrayState, TheDrawnIconsAreADiscTwoBarsAndARing)
{
    const TrayLook recording = TrayLookOf(StateOf(TrayState::Stage::Recording));
    const TrayLook paused = TrayLookOf(StateOf(TrayState::Stage::Paused));
    const TrayLook replay = TrayLookOf(StateOf(TrayState::Stage::Replay));
    ASSERT_FALSE(recording.pixmaps.empty());
    ASSERT_EQ(recording.pixmaps.size(), paused.pixmaps.size());
    ASSERT_EQ(recording.pixmaps.size(), replay.pixmaps.size());
    for (const TrayLook* look : {&recording, &paused, &replay})
    {
        for (const TrayPixmap& pixmap : look->pixmaps)
        {
            EXPECT_EQ(pixmap.width, pixmap.height);
            EXPECT_GE(pixmap.width, 16);
            EXPECT_EQ(pixmap.argb.size(), size_t(pixmap.width) * pixmap.height * 4);
            // Transparent in the corners.
            EXPECT_EQ(Alpha(pixmap, 0, 0), 0);
            EXPECT_EQ(Alpha(pixmap, pixmap.width - 1, pixmap.height - 1), 0);
        }
    }
    const TrayPixmap& disc = recording.pixmaps.back();
    const int middle = disc.width / 2;
    EXPECT_EQ(Alpha(disc, middle, middle), 255);
    // Red.
    const size_t centre = (size_t(middle) * disc.width + middle) * 4;
    EXPECT_GT(disc.argb[centre + 1], 200);
    EXPECT_LT(disc.argb[centre + 2], 60);
    const TrayPixmap& bars = paused.pixmaps.back();
    // Solid in each bar, clear between them.
    EXPECT_EQ(Alpha(bars, bars.width * 3 / 10, bars.height / 2), 255);
    EXPECT_EQ(Alpha(bars, bars.width / 2, bars.height / 2), 0);
    EXPECT_EQ(Alpha(bars, bars.width * 7 / 10, bars.height / 2), 255);
    const TrayPixmap& ring = replay.pixmaps.back();
    // Clear in the middle, solid on the ring, in the recording's red.
    EXPECT_EQ(Alpha(ring, ring.width / 2, ring.height / 2), 0);
    const int onRing = ring.width * 17 / 100;
    EXPECT_EQ(Alpha(ring, onRing, ring.height / 2), 255);
    EXPECT_EQ(Alpha(ring, ring.width - 1 - onRing, ring.height / 2), 255);
    const size_t red = (size_t(ring.height / 2) * ring.width + onRing) * 4;
    EXPECT_GT(ring.argb[red + 1], 200);
    EXPECT_LT(ring.argb[red + 2], 60);
}
