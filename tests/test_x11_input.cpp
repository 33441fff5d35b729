// The presses heard on a virtual X screen, made with the X server's test
// extension (xdotool) as a user's mouse and keyboard make them: the clicks
// with their places and buttons, the keys named with the layout in use, and
// the marks shown only while a recording runs.
#include "overlay/shown_input.h"
#include "overlay/x11_input.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <wx/init.h>
#include <wx/log.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace
{
std::string VirtualDisplay()
{
    const char* name = std::getenv("DISPLAY");
    return name ? name : "";
}

void Xdotool(const std::string& arguments)
{
    ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

// What a reader heard, from its thread.
struct Heard
{
    struct Click
    {
        MouseButton button;
        int x, y;
    };
    std::mutex mutex;
    std::vector<Click> clicks;
    std::vector<std::string> keys;  // each non-modifier press, named

    X11InputReader::Callbacks Callbacks()
    {
        X11InputReader::Callbacks callbacks;
        callbacks.click = [this](MouseButton button, int x, int y) {
            std::lock_guard<std::mutex> lock(mutex);
            clicks.push_back({button, x, y});
        };
        callbacks.key = [this](const KeyStroke& stroke) {
            std::lock_guard<std::mutex> lock(mutex);
            if (KindOf(stroke) == StrokeKind::Text)
                keys.push_back(stroke.text);
            else if (KindOf(stroke) != StrokeKind::Modifier)
                keys.push_back(CombinationName(stroke));
        };
        return callbacks;
    }
    size_t Clicks()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return clicks.size();
    }
    std::vector<std::string> Keys()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return keys;
    }
};

// Collects the warnings logged while it is the active target.
class Warnings : public wxLog
{
public:
    Warnings() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~Warnings() override { wxLog::SetActiveTarget(m_previous); }
    std::vector<wxString> lines;

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override
    {
        if (level == wxLOG_Warning)
            lines.push_back(text);
    }

private:
    wxLog* m_previous;
};
}

TEST(X11Input, ClicksAreHeardWithTheirButtonAndPlaceOnceEach)
{
    std::string why;
    auto reader = X11InputReader::Open(VirtualDisplay(), &why);
    ASSERT_TRUE(reader) << why;
    Heard heard;
    ASSERT_TRUE(reader->Start(heard.Callbacks(), &why)) << why;

    Xdotool("mousemove 123 45 click 1");
    Xdotool("mousemove 300 200 click 3");
    Xdotool("click 2");
    // The wheel's steps are no clicks; the last click marks the end.
    Xdotool("click 4 click 5 mousemove 7 8 click 1");
    ASSERT_TRUE(WaitUntil([&] { return heard.Clicks() >= 4; }));

    std::lock_guard<std::mutex> lock(heard.mutex);
    ASSERT_EQ(heard.clicks.size(), 4u);
    const struct
    {
        MouseButton button;
        int x, y;
    } expected[] = {{MouseButton::Left, 123, 45},
                    {MouseButton::Right, 300, 200},
                    {MouseButton::Middle, 300, 200},
                    {MouseButton::Left, 7, 8}};
    for (size_t n = 0; n < 4; ++n)
    {
        SCOPED_TRACE(n);
        EXPECT_EQ(heard.clicks[n].button, expected[n].button);
        EXPECT_EQ(heard.clicks[n].x, expected[n].x);
        EXPECT_EQ(heard.clicks[n].y, expected[n].y);
    }
}

TEST(X11Input, KeysAreNamedWithTheModifiersHeldAndTheLayoutInUse)
{
    std::string why;
    auto reader = X11InputReader::Open(VirtualDisplay(), &why);
    ASSERT_TRUE(reader) << why;
    Heard heard;
    ASSERT_TRUE(reader->Start(heard.Callbacks(), &why)) << why;

    Xdotool("key ctrl+shift+k alt+Tab Return");
    Xdotool("type hi");
    Xdotool("key shift+a F5");
    const std::vector<std::string> typed = {"Ctrl+Shift+K", "Alt+Tab", "Return", "h", "i", "A",
                                            "F5"};
    EXPECT_TRUE(WaitUntil([&] { return heard.Keys().size() >= typed.size(); }));
    EXPECT_EQ(heard.Keys(), typed);

    // Another layout set while it listens: the key where an English
    // keyboard has A types "q" on a French one.
    ASSERT_EQ(std::system("setxkbmap fr"), 0);
    struct BackToEnglish
    {
        ~BackToEnglish() { (void)std::system("setxkbmap us"); }
    } back;
    Xdotool("key ctrl+q q");
    std::vector<std::string> expected = typed;
    expected.push_back("Ctrl+Q");
    expected.push_back("q");
    EXPECT_TRUE(WaitUntil([&] { return heard.Keys().size() >= expected.size(); }));
    EXPECT_EQ(heard.Keys(), expected);
}

TEST(X11Input, AnUnreachableDisplaySaysWhy)
{
    std::string why;
    EXPECT_FALSE(X11InputReader::Open(":98765", &why));
    EXPECT_EQ(why, "cannot connect to the X display");
}

TEST(X11Input, TheMarksAreHeardOnlyWhileARecordingRuns)
{
    wxInitializer toolkit;
    Warnings warnings;
    ShownInput shown(VirtualDisplay(), false);
    EXPECT_FALSE(shown.Listening());
    shown.SetRecording(true);
    EXPECT_FALSE(shown.Listening()) << "nothing is asked for";
    shown.Choose({true, true, false});
    EXPECT_TRUE(shown.Listening());
    EXPECT_TRUE(warnings.lines.empty());

    // A click heard shows in the next frames, drawn where it was.
    const auto now = InputOverlay::Clock::now;
    EXPECT_FALSE(shown.Active(now()));
    Xdotool("mousemove 40 30 click 1");
    ASSERT_TRUE(WaitUntil([&] { return shown.Active(now()); }));
    const PixelRect region{0, 0, 80, 60};
    std::vector<unsigned char> picture(80 * 60 * 4, 0);
    shown.Draw(picture.data(), 80 * 4, region, region, now());
    int drawn = 0;
    for (unsigned char byte : picture)
        drawn += byte != 0;
    EXPECT_GT(drawn, 100);

    // Once the recording ends, nothing is heard and nothing shows.
    shown.SetRecording(false);
    EXPECT_FALSE(shown.Listening());
    shown.Draw(picture.data(), 80 * 4, region, region, now());
    EXPECT_FALSE(shown.Active(now()));
    shown.Choose({false, false, false});
    shown.SetRecording(true);
    EXPECT_FALSE(shown.Listening());
}

TEST(X11Input, AWaylandDesktopIsToldOnceAndNothingElseFails)
{
    wxInitializer toolkit;
    Warnings warnings;
    ShownInput shown(VirtualDisplay(), true);
    shown.Choose({true, false, false});
    shown.Choose({true, true, false});
    shown.SetRecording(true);
    EXPECT_FALSE(shown.Listening());
    ASSERT_EQ(warnings.lines.size(), 1u);
    EXPECT_TRUE(warnings.lines[0].Contains("Wayland")) << warnings.lines[0];
    EXPECT_FALSE(shown.Active(InputOverlay::Clock::now()));

    // Nothing asked for on an X display that cannot be reached: no line.
    Warnings none;
    ShownInput unreachable(":98765", false);
    unreachable.Choose({false, false, true});
    unreachable.SetRecording(true);
    EXPECT_TRUE(none.lines.empty());
    unreachable.Choose({false, true, false});
    ASSERT_EQ(none.lines.size(), 1u);
    EXPECT_TRUE(none.lines[0].Contains("cannot connect to the X display")) << none.lines[0];
}
