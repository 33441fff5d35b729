// Ctrl+Alt+R from anywhere, on a virtual X screen: the key is pressed through
// the X server's test extension (xdotool), as a keyboard would, while another
// window or the root has the focus, with Num Lock and Caps Lock on or off;
// and a key that another client already holds is reported, not had.
#include "gui_support.h"

#include "app/global_shortcut.h"
#include "media_probe.h"
#include "x11/x11_connection.h"

#include <wx/frame.h>
#include <wx/textctrl.h>

#include <cstdlib>

namespace
{
void Press(const char* keys)
{
    const std::string command = std::string("xdotool key ") + keys;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A client of its own on the test's display, as another program would be.
class OtherClient
{
public:
    OtherClient() : m_connection("") {}

    bool Grab(uint8_t keycode, uint16_t modifiers)
    {
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 1, Root(), modifiers, keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        return !error;
    }

    void FocusRoot()
    {
        xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, Root(), XCB_CURRENT_TIME);
        xcb_flush(m_connection);
    }

    uint32_t Focus()
    {
        const XcbReply<xcb_get_input_focus_reply_t> reply(
            xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return reply ? reply->focus : 0;
    }

    uint16_t ModifierState()
    {
        const XcbReply<xcb_query_pointer_reply_t> reply(
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, Root()), nullptr));
        return reply ? reply->mask : 0;
    }

    uint32_t Root() const { return m_connection.Root(); }

private:
    const X11Connection m_connection;
};

// The key code of R on the virtual screen's keyboard.
uint8_t KeycodeOfR()
{
    return static_cast<uint8_t>(std::atoi(RunCapture("xmodmap -pke | awk '$4 == \"r\" {print $2; exit}'").c_str()));
}

class Shortcut : public GuiTest
{
};
}

TEST_F(Shortcut, WorksWhateverHasTheFocusAndWhateverTheLocks)
{
    int presses = 0;
    GlobalShortcut shortcut([&] { ++presses; });
    ASSERT_TRUE(shortcut.IsActive()) << shortcut.Problem();
    EXPECT_TRUE(shortcut.Problem().empty());

    // Another window has the focus: it does not see the key.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "other", wxPoint(100, 100), wxSize(300, 200));
    auto* text = new wxTextCtrl(frame, wxID_ANY);
    frame->Show();
    frame->Raise();
    text->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return wxWindow::FindFocus() == text; }));
    Press("r");
    ASSERT_TRUE(WaitFor([&] { return text->GetValue() == "r"; })) << "the window has no keyboard focus";

    Press("ctrl+alt+r");
    ASSERT_TRUE(WaitFor([&] { return presses == 1; }));
    Press("ctrl+alt+r");
    ASSERT_TRUE(WaitFor([&] { return presses == 2; }));
    PumpEvents(std::chrono::milliseconds(100));
    EXPECT_EQ(presses, 2);
    EXPECT_EQ(text->GetValue(), "r");

    // The root has the focus.
    OtherClient other;
    other.FocusRoot();
    ASSERT_TRUE(WaitFor([&] { return other.Focus() == other.Root(); }));
    Press("ctrl+alt+r");
    ASSERT_TRUE(WaitFor([&] { return presses == 3; }));

    // Num Lock on, then Caps Lock too, then Num Lock off: each press counts
    // once.
    const struct
    {
        const char* toggle;
        uint16_t locksOn;
    } steps[] = {
        {"Num_Lock", XCB_MOD_MASK_2},
        {"Caps_Lock", XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK},
        {"Num_Lock", XCB_MOD_MASK_LOCK},
        {"Caps_Lock", 0},
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE(step.toggle);
        Press(step.toggle);
        ASSERT_TRUE(WaitFor([&] {
            return (other.ModifierState() & (XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK)) == step.locksOn;
        }));
        const int before = presses;
        Press("ctrl+alt+r");
        ASSERT_TRUE(WaitFor([&] { return presses == before + 1; }));
    }
    PumpEvents(std::chrono::milliseconds(100));
    EXPECT_EQ(presses, 7);

    // Held down, the key repeats: still one press.
    ASSERT_EQ(std::system("xdotool keydown ctrl+alt+r sleep 1 keyup ctrl+alt+r"), 0);
    ASSERT_TRUE(WaitFor([&] { return presses == 8; }));
    PumpEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(presses, 8);

    CloseAndDestroy(nullptr);
}

TEST_F(Shortcut, ReportsAKeyThatAnotherProgramHolds)
{
    const uint8_t r = KeycodeOfR();
    ASSERT_NE(r, 0);
    auto other = std::make_unique<OtherClient>();
    // Held only with Num Lock on: one combination is enough to be refused.
    ASSERT_TRUE(other->Grab(r, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2));

    int presses = 0;
    auto refused = std::make_unique<GlobalShortcut>([&] { ++presses; });
    EXPECT_FALSE(refused->IsActive());
    EXPECT_EQ(refused->Problem(), "another program holds Ctrl+Alt+R");

    // The refused shortcut let go of what it had, so the other program's
    // release leaves the key free for the next.
    other.reset();
    PumpEvents(std::chrono::milliseconds(50));
    OtherClient third;
    EXPECT_TRUE(third.Grab(r, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
    Press("ctrl+alt+r");
    PumpEvents(std::chrono::milliseconds(200));
    EXPECT_EQ(presses, 0);

    // No X11 display at all.
    const GlobalShortcut nowhere([] {}, "");
    EXPECT_FALSE(nowhere.IsActive());
    EXPECT_EQ(nowhere.Problem(), "no X11 display (the desktop is not X11)");
}

// Ctrl+Alt+P beside Ctrl+Alt+R: each key reaches its own shortcut only, and a
// problem names the key it is about.
TEST_F(Shortcut, TwoLettersAreTwoShortcuts)
{
    int recordPresses = 0, pausePresses = 0;
    GlobalShortcut record([&] { ++recordPresses; });
    GlobalShortcut pause([&] { ++pausePresses; }, GlobalShortcut::ToolkitDisplay(), 'p');
    ASSERT_TRUE(record.IsActive()) << record.Problem();
    ASSERT_TRUE(pause.IsActive()) << pause.Problem();

    Press("ctrl+alt+p");
    ASSERT_TRUE(WaitFor([&] { return pausePresses == 1; }));
    Press("ctrl+alt+r");
    ASSERT_TRUE(WaitFor([&] { return recordPresses == 1; }));
    Press("ctrl+alt+p");
    ASSERT_TRUE(WaitFor([&] { return pausePresses == 2; }));
    PumpEvents(std::chrono::milliseconds(100));
    EXPECT_EQ(recordPresses, 1);
    EXPECT_EQ(pausePresses, 2);

    // A second program asking for the same keys is refused, by name.
    const GlobalShortcut again([] {}, GlobalShortcut::ToolkitDisplay(), 'p');
    EXPECT_FALSE(again.IsActive());
    EXPECT_EQ(again.Problem(), "another program holds Ctrl+Alt+P");
    CloseAndDestroy(nullptr);
}
