// What the tray item shows of the recorder, without a bus: the menu's
// entries in each stage, what each asks for, and the status, icon and
// tooltip that tell idle, recording and paused apart.
#include "tray/tray_state.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
TrayState StateOf(TrayState::Stage stage)
{
    TrayState state;
    state.stage = stage;
    const bool idle = stage == TrayState::Stage::Idle;
    state.canStart = idle;
    state.canStop = !idle;
    state.canPause = stage == TrayState::Stage::Recording || stage == TrayState::Stage::Paused;
    state.countdownLeft = stage == TrayState::Stage::CountingDown ? 3 : 0;
    state.elapsed = idle ? wxString() : wxString("0:07");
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
        bool start, stop, pause;
        const char* pauseLabel;
    } cases[] = {
        {Stage::Idle, true, false, false, "Pause recording"},
        {Stage::CountingDown, false, true, false, "Pause recording"},
        {Stage::Starting, false, true, false, "Pause recording"},
        {Stage::Recording, false, true, true, "Pause recording"},
        {Stage::Paused, false, true, true, "Resume recording"},
        {Stage::Stopping, false, true, false, "Pause recording"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.stage));
        const std::vector<TrayMenuEntry> menu = TrayMenu(StateOf(c.stage));
        ASSERT_EQ(menu.size(), 7u);
        const std::vector<wxString> labels = {"Start recording", "Stop recording", c.pauseLabel,
                                              "", "Show window", "", "Exit"};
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
        EXPECT_TRUE(menu[4].enabled);
        EXPECT_TRUE(menu[6].enabled);
    }
}

TEST(TrayState, EachEntryAsksForItsCommandAndTheIdsStayTheSame)
{
    const std::vector<TrayMenuEntry> idle = TrayMenu(StateOf(TrayState::Stage::Idle));
    const std::vector<TrayMenuEntry> paused = TrayMenu(StateOf(TrayState::Stage::Paused));
    for (size_t n = 0; n < idle.size(); ++n)
        EXPECT_EQ(idle[n].id, paused[n].id);
    EXPECT_EQ(TrayMenuCommand(idle[0].id), TrayCommand::StartRecording);
    EXPECT_EQ(TrayMenuCommand(idle[1].id), TrayCommand::StopRecording);
    EXPECT_EQ(TrayMenuCommand(idle[2].id), TrayCommand::TogglePause);
    EXPECT_EQ(TrayMenuCommand(idle[3].id), std::nullopt);
    EXPECT_EQ(TrayMenuCommand(idle[4].id), TrayCommand::ShowWindow);
    EXPECT_EQ(TrayMenuCommand(idle[5].id), std::nullopt);
    EXPECT_EQ(TrayMenuCommand(idle[6].id), TrayCommand::Exit);
    for (const int unknown : {0, -1, 99})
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
// the usual panel sizes, a disc for recording and two bars for paused.
TEST(TrayState, TheDrawnIconsAreADiscAndTwoBars)
{
    const TrayLook recording = TrayLookOf(StateOf(TrayState::Stage::Recording));
    const TrayLook paused = TrayLookOf(StateOf(TrayState::Stage::Paused));
    ASSERT_FALSE(recording.pixmaps.empty());
    ASSERT_EQ(recording.pixmaps.size(), paused.pixmaps.size());
    for (const TrayLook* look : {&recording, &paused})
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
}
