// The desktop's share as a Start meets it, without any toolkit window, inside
// tests/portal/with-portal.sh: a Start that waits for the share and runs
// once it comes, a refusal that ends the waiting Start and a second toggle
// that takes it back, no portal with and without an X11 screen to read, and
// an X11 session that asks nothing. What the user reads is the log.
#include "capture/desktop_share.h"
#include "glib_wait.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <wx/init.h>
#include <wx/log.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{
wxInitializer toolkit;


// The log's lines as the pane shows them.
class PaneLines : public wxLog
{
public:
    PaneLines() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~PaneLines() override { wxLog::SetActiveTarget(m_previous); }

    int With(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : lines)
            count += line.find(text) != std::string::npos;
        return count;
    }
    std::string All() const
    {
        std::string all;
        for (const std::string& line : lines)
            all += line + "\n";
        return all;
    }

    std::vector<std::string> lines;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        const char* prefix = level == wxLOG_Error ? "Error: " : level == wxLOG_Warning ? "Warning: " : "";
        lines.push_back(prefix + msg.utf8_string());
    }

private:
    wxLog* m_previous;
};


const char* const kDescription = "Screen capture: as the test reads it";

// The owner's side: what the share told it.
struct Owner
{
    bool canReadScreen = false;
    int shared = 0;
    std::shared_ptr<StreamFrames> frames;
    wxString what;
    std::vector<wxString> tokens;
    int startsDue = 0;
    std::vector<wxString> failures;
    int ended = 0;

    DesktopShare::Callbacks Callbacks()
    {
        DesktopShare::Callbacks callbacks;
        callbacks.shared = [this](std::shared_ptr<StreamFrames> f, const wxString& w) {
            ++shared;
            frames = f;
            what = w;
        };
        callbacks.tokenChanged = [this](const wxString& token) { tokens.push_back(token); };
        callbacks.startDue = [this] { ++startsDue; };
        callbacks.startFailed = [this](const wxString& notice) { failures.push_back(notice); };
        callbacks.ended = [this] { ++ended; };
        callbacks.canReadScreen = [this] { return canReadScreen; };
        callbacks.recording = [] { return false; };
        callbacks.captureDescription = [] { return wxString(kDescription); };
        return callbacks;
    }
};

class DesktopShareTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("TARVION_TEST_NODE"))
            GTEST_SKIP() << "not inside tests/portal/with-portal.sh";
    }
    void TearDown() override { std::remove(RefuseFlag().c_str()); }
    static std::string RefuseFlag()
    {
        const char* log = std::getenv("TARVION_TEST_BACKEND_LOG");
        return std::string(log ? log : "/nonexistent") + ".refuse";
    }
    static void Refuse() { std::fclose(std::fopen(RefuseFlag().c_str(), "w")); }

    ScopedEnv m_wayland{"WAYLAND_DISPLAY", "wayland-tarvion-test"};
    PaneLines m_pane;
    Owner m_owner;
};

const char* const kAsking = "Screen capture: asking the desktop which screen or window to share...";
const char* const kWaits = "The recording starts once the desktop shares a screen or window.";
const char* const kRefused = "Error: The desktop shared no screen or window (";
const char* const kTakenBack = "The recording that waited for the desktop's answer will not start.";
}

TEST(DesktopShareOffWayland, AsksNothingAndEveryStartRunsAtOnce)
{
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv session("XDG_SESSION_TYPE", "x11");
    PaneLines pane;
    Owner owner;
    DesktopShare share(owner.Callbacks());
    share.Begin({true, "token"});
    EXPECT_EQ(pane.lines, std::vector<std::string>{kDescription});
    EXPECT_EQ(share.Start({true, "token"}), DesktopShare::StartAnswer::Now);
    EXPECT_FALSE(share.TakeBackWaitingStart());
    EXPECT_EQ(owner.startsDue + owner.shared + owner.ended, 0);
    EXPECT_TRUE(owner.failures.empty());
}

TEST_F(DesktopShareTest, AStartWaitsForTheShareThenRunsOnce)
{
    DesktopShare share(m_owner.Callbacks());
    share.Begin({false, ""});
    EXPECT_EQ(share.Start({false, ""}), DesktopShare::StartAnswer::Waiting);
    ASSERT_TRUE(WaitFor([&] { return m_owner.shared > 0; })) << m_pane.All();
    EXPECT_EQ(m_owner.startsDue, 1);
    EXPECT_TRUE(m_owner.frames);
    EXPECT_EQ(m_owner.what.utf8_string(),
              std::string("node ") + std::getenv("TARVION_TEST_NODE") + ", 1280x720");
    // The portal's token for the next start, kept once.
    ASSERT_EQ(m_owner.tokens.size(), 1u);
    EXPECT_FALSE(m_owner.tokens[0].empty());
    EXPECT_EQ(m_pane.lines, (std::vector<std::string>{kAsking, kWaits, kDescription}));
    // Shared: the next Start runs at once.
    EXPECT_EQ(share.Start({false, m_owner.tokens[0]}), DesktopShare::StartAnswer::Now);
    EXPECT_FALSE(share.TakeBackWaitingStart());
    EXPECT_EQ(m_owner.startsDue, 1);
    EXPECT_TRUE(m_owner.failures.empty());
}

TEST_F(DesktopShareTest, RefusedTheWaitingStartFailsOnceOrIsTakenBack)
{
    Refuse();
    DesktopShare share(m_owner.Callbacks());
    share.Begin({false, ""});
    ASSERT_TRUE(WaitFor([&] { return m_pane.With(kRefused) == 1; })) << m_pane.All();
    EXPECT_TRUE(m_owner.failures.empty());  // no Start waited

    // Asked again at Start; refused again: the Start fails, once, with the
    // pane's line alone.
    EXPECT_EQ(share.Start({false, ""}), DesktopShare::StartAnswer::Waiting);
    ASSERT_TRUE(WaitFor([&] { return m_pane.With(kRefused) == 2; })) << m_pane.All();
    EXPECT_EQ(m_owner.failures, std::vector<wxString>{wxString()});

    // A second toggle while the desktop is asked takes the Start back.
    EXPECT_EQ(share.Start({false, ""}), DesktopShare::StartAnswer::Waiting);
    EXPECT_TRUE(share.TakeBackWaitingStart());
    EXPECT_FALSE(share.TakeBackWaitingStart());
    ASSERT_TRUE(WaitFor([&] { return m_pane.With(kRefused) == 3; })) << m_pane.All();
    EXPECT_EQ(m_owner.failures.size(), 1u);
    EXPECT_EQ(m_pane.With(kTakenBack), 1);

    // The user changed their mind: shared, and the waiting Start runs.
    std::remove(RefuseFlag().c_str());
    EXPECT_EQ(share.Start({false, ""}), DesktopShare::StartAnswer::Waiting);
    ASSERT_TRUE(WaitFor([&] { return m_owner.startsDue > 0; })) << m_pane.All();
    EXPECT_EQ(m_owner.shared, 1);
    EXPECT_EQ(m_owner.failures.size(), 1u);
    EXPECT_EQ(m_pane.With(kAsking), 4);
    EXPECT_EQ(m_pane.With(kDescription), 1);
}

// No portal on the bus: the X11 screen is read instead when it can be, and
// a Start that waited runs on it; otherwise every Start is refused with the
// one line that says why, which the owner is also given to tell the user.
TEST_F(DesktopShareTest, NoPortalReadsTheX11ScreenOrRefusesEveryStart)
{
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tarvion-bus");
    for (const bool readable : {true, false})
    {
        SCOPED_TRACE(readable ? "an X11 screen" : "no screen to read");
        PaneLines pane;
        Owner owner;
        owner.canReadScreen = readable;
        DesktopShare share(owner.Callbacks());
        share.Begin({false, ""});
        EXPECT_EQ(share.Start({false, ""}), DesktopShare::StartAnswer::Waiting);
        ASSERT_TRUE(WaitFor([&] { return owner.startsDue + owner.failures.size() > 0; }))
            << pane.All();
        EXPECT_EQ(owner.shared, 0);
        if (readable)
        {
            EXPECT_EQ(owner.startsDue, 1);
            EXPECT_TRUE(owner.failures.empty());
            ASSERT_EQ(pane.lines.size(), 4u) << pane.All();
            EXPECT_EQ(pane.lines[2].rfind("Warning: The desktop portal cannot share the screen (", 0),
                      0u);
            EXPECT_EQ(pane.lines[3], kDescription);
            EXPECT_EQ(share.Start({false, ""}), DesktopShare::StartAnswer::Now);
            continue;
        }
        EXPECT_EQ(owner.startsDue, 0);
        ASSERT_EQ(owner.failures.size(), 1u);
        const std::string why = owner.failures[0].utf8_string();
        EXPECT_EQ(why.rfind("Nothing can be recorded: the desktop portal cannot share the screen (", 0),
                  0u)
            << why;
        EXPECT_EQ(pane.With("Error: " + why), 1) << pane.All();
        EXPECT_EQ(share.Start({false, ""}), DesktopShare::StartAnswer::Refused);
        EXPECT_EQ(owner.failures, (std::vector<wxString>{why, why}));
        EXPECT_EQ(pane.With("Error: " + why), 2) << pane.All();
        EXPECT_EQ(pane.With(kAsking), 1);
    }
}
