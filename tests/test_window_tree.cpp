// Which window a click or an id stands for: the program's window inside a
// window manager's frame, found by its WM_STATE; the frame for a click on
// the decoration; the top-level window of an ancestry.
#include "x11/window_tree.h"

#include <gtest/gtest.h>

TEST(WindowTree, TheClientIsTheNearestViewableWindowWithWmState)
{
    const struct
    {
        const char* what;
        bool topHasState;
        std::vector<WindowBelow> below;
        uint32_t client;
    } cases[] = {
        {"no window manager: the window itself", true, {{20, true, false}}, 1},
        {"a frame around the client", false, {{20, true, true}}, 20},
        {"a frame with a wrapper, then the client", false,
         {{20, true, false}, {21, true, false}, {30, true, true}}, 30},
        {"the first of two, breadth first", false, {{20, true, true}, {30, true, true}}, 20},
        {"an unmapped one left out", false, {{20, false, true}, {30, true, true}}, 30},
        {"no client inside: the frame", false, {{20, true, false}}, 1},
        {"nothing inside", false, {}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ClientOf(1, c.topHasState, c.below), c.client);
    }
}

TEST(WindowTree, AClickPicksTheClientInsideItAndTheFrameOnTheDecoration)
{
    // A frame at (100, 100), 220 x 180; the client 10 in and 30 down.
    const ShownWindow framed{1, {100, 100, 220, 180}, 2, {110, 130, 200, 140}};
    const struct
    {
        int x, y;
        uint32_t picked;
    } clicks[] = {
        {200, 200, 2},  // inside the client
        {110, 130, 2},  // its top-left pixel
        {309, 269, 2},  // its bottom-right pixel
        {200, 110, 1},  // the title bar
        {105, 200, 1},  // the left border
        {310, 200, 1},  // just right of the client
        {200, 275, 1},  // the bottom border
    };
    for (const auto& click : clicks)
    {
        SCOPED_TRACE(testing::Message() << click.x << ", " << click.y);
        EXPECT_EQ(WindowPickedAt(framed, click.x, click.y), click.picked);
    }
    // Without a frame, the window itself wherever it is clicked.
    const ShownWindow bare{5, {0, 0, 50, 50}, 5, {0, 0, 50, 50}};
    EXPECT_EQ(WindowPickedAt(bare, 10, 10), 5u);
}

TEST(WindowTree, TheTopLevelIsTheRootsChildInTheAncestry)
{
    EXPECT_EQ(TopLevelOf({30, 20, 10, 1}), 10u);  // client, wrapper, frame, root
    EXPECT_EQ(TopLevelOf({10, 1}), 10u);          // a child of the root itself
    EXPECT_EQ(TopLevelOf({1}), 0u);               // the root
    EXPECT_EQ(TopLevelOf({}), 0u);
}
