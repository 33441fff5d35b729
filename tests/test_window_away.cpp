// The window out of the picture while recording: when it leaves and when it
// comes back, over the recorder's changes as they come.
#include "app/window_away.h"

#include <gtest/gtest.h>

#include <vector>

TEST(WindowAway, HiddenOnceWhenARecordingBeginsAndShownOnceItEnds)
{
    using Step = WindowAway::Step;
    const struct
    {
        const char* name;
        bool hide;
        std::vector<bool> recording;  // the recorder's changes, one after the other
        std::vector<Step> steps;
    } cases[] = {
        {"off: the window stays", false, {false, true, true, false}, {Step::None, Step::None, Step::None, Step::None}},
        {"a recording: hidden at its start, shown at its end", true,
         {false, true, true, true, false, false},
         {Step::None, Step::Hide, Step::None, Step::None, Step::Show, Step::None}},
        {"two recordings", true, {true, false, true, false},
         {Step::Hide, Step::Show, Step::Hide, Step::Show}},
        {"nothing recorded", true, {false, false}, {Step::None, Step::None}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WindowAway away;
        std::vector<Step> steps;
        for (const bool recording : c.recording)
            steps.push_back(away.Follow(c.hide, recording));
        EXPECT_EQ(steps, c.steps);
    }
}

// The setting counts as it stands when the recording begins: turned off
// meanwhile, the window still comes back; turned on meanwhile, it leaves
// only at the next recording.
TEST(WindowAway, TheSettingCountsAsItStandsWhenTheRecordingBegins)
{
    using Step = WindowAway::Step;
    WindowAway away;
    EXPECT_EQ(away.Follow(true, true), Step::Hide);
    EXPECT_EQ(away.Follow(false, true), Step::None);
    EXPECT_EQ(away.Follow(false, false), Step::Show);

    EXPECT_EQ(away.Follow(false, true), Step::None);
    EXPECT_EQ(away.Follow(true, true), Step::None);
    EXPECT_EQ(away.Follow(true, false), Step::None);
    EXPECT_EQ(away.Follow(true, true), Step::Hide);
}

// The window leaves only while it can be brought back from outside it (the
// replay buffer without a tray cannot): it waits on the screen until there
// is a way, and comes back, for good, if the way goes while it is away.
TEST(WindowAway, TheWindowLeavesOnlyWhileItCanBeBroughtBack)
{
    using Step = WindowAway::Step;
    const struct
    {
        const char* name;
        std::vector<bool> recording;  // the recorder's changes, one after the other
        std::vector<bool> wayBack;    // and whether the window could come back then
        std::vector<Step> steps;
    } cases[] = {
        {"no way back: the window stays", {true, true, false}, {false, false, false},
         {Step::None, Step::None, Step::None}},
        {"a way back found later: it leaves then", {true, true, true, false},
         {false, false, true, true}, {Step::None, Step::None, Step::Hide, Step::Show}},
        {"the way gone while away: back for good", {true, true, true, true, false},
         {true, false, true, true, true}, {Step::Hide, Step::Show, Step::None, Step::None, Step::None}},
        {"the way gone as the recording ends", {true, false}, {true, false}, {Step::Hide, Step::Show}},
        {"the next recording leaves again", {true, true, false, true}, {true, false, true, true},
         {Step::Hide, Step::Show, Step::None, Step::Hide}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WindowAway away;
        std::vector<Step> steps;
        for (size_t n = 0; n < c.recording.size(); ++n)
            steps.push_back(away.Follow(true, c.recording[n], c.wayBack[n]));
        EXPECT_EQ(steps, c.steps);
    }
}
