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
