// The session bus side of the notifications, without a toolkit, against the
// tests' own notification service (run inside tests/dbus/with-notifications.sh):
// a notification shown as the program ends still arrives, a body is escaped
// for services that read markup, and without a bus, or with one that never
// answers, nothing waits.
#include "notify/desktop_notifications.h"
#include "silent_bus_socket.h"
#include "wait_until.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
std::string NotifyLog()
{
    const char* path = std::getenv("TARVION_TEST_NOTIFY_LOG");
    return path ? path : "";
}

// The service's Notify lines.
std::vector<std::string> Notified()
{
    std::ifstream file(NotifyLog());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line))
    {
        if (line.find("\"call\": \"Notify\"") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

// Runs the GLib main loop, as the toolkit would, until the condition holds.
template <class Condition>
bool IterateUntil(Condition condition)
{
    return WaitUntil([&] {
        while (g_main_context_iteration(nullptr, FALSE))
        {
        }
        return condition();
    }, std::chrono::seconds(20));
}
}

TEST(DesktopNotifications, ANotificationShownAsTheProgramEndsArrivesEscaped)
{
    ASSERT_FALSE(NotifyLog().empty()) << "run inside tests/dbus/with-notifications.sh";
    std::ofstream(NotifyLog(), std::ios::trunc);
    {
        // No main loop runs: the bus is not reached yet when it goes.
        DesktopNotifications notifications;
        notifications.Show({"Video written", "a & b <c> 'd' \"e\"", false, {}, {}});
    }
    ASSERT_TRUE(WaitUntil([] { return Notified().size() == 1; }, std::chrono::seconds(20)));
    const std::string notice = Notified()[0];
    EXPECT_NE(notice.find(R"("summary": "Video written", "body": "a &amp; b &lt;c&gt; 'd' \"e\"")"),
              std::string::npos)
        << notice;

    // Reached (one notification shown on the way), then gone right after
    // the call.
    {
        DesktopNotifications notifications;
        notifications.Show({"Video written", "first", false, {}, {}});
        ASSERT_TRUE(IterateUntil([] { return Notified().size() == 2; }));
        notifications.Show({"Recording failed", "why", true, {}, {}});
    }
    ASSERT_TRUE(WaitUntil([] { return Notified().size() == 3; }, std::chrono::seconds(20)));
    EXPECT_NE(Notified()[2].find("\"urgency\": 2"), std::string::npos) << Notified()[2];
}

// The program ends as soon as the window is gone: a notification shown last
// must leave before the process does.
TEST(DesktopNotifications, ANotificationShownJustBeforeTheProcessExitsArrives)
{
    ASSERT_FALSE(NotifyLog().empty()) << "run inside tests/dbus/with-notifications.sh";
    if (std::getenv("TARVION_TEST_SHOW_AND_EXIT"))
    {
        {
            DesktopNotifications notifications;
            notifications.Show({"Video written", "reached", false, {}, {}});
            IterateUntil([] { return Notified().size() == 1; });
            notifications.Show({"Video written", "last", false, {}, {}});
        }
        std::_Exit(0);
    }
    std::ofstream(NotifyLog(), std::ios::trunc);
    const std::string command =
        "TARVION_TEST_SHOW_AND_EXIT=1 /proc/" + std::to_string(getpid()) +
        "/exe --gtest_filter=DesktopNotifications.ANotificationShownJustBeforeTheProcessExitsArrives";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_TRUE(WaitUntil([] { return Notified().size() == 2; }, std::chrono::seconds(20)));
    EXPECT_NE(Notified()[1].find("\"body\": \"last\""), std::string::npos) << Notified()[1];
}

TEST(DesktopNotifications, WithoutABusNothingWaitsAndTheFolderOpensAnotherWay)
{
    const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS") ?: "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    const auto started = std::chrono::steady_clock::now();
    {
        DesktopNotifications notifications;
        notifications.Show({"Video written", "x", false, "Open folder", [] {}});
        bool fellBack = false;
        notifications.ShowInFileManager("/tmp/Video1.mp4", [&] { fellBack = true; });
        EXPECT_TRUE(fellBack);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    if (!address.empty())
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
}

// A bus that takes connections and never speaks holds up neither the
// notifications nor the end: each case runs in a process of its own, which
// must end by itself (the time-out only catches a process that never would).
TEST(DesktopNotifications, ABusThatNeverAnswersHoldsNothingUp)
{
    const char* which = std::getenv("TARVION_TEST_SILENT_CASE");
    if (which)
    {
        const std::string c = which;
        {
            DesktopNotifications notifications;
            if (c == "shown")
                notifications.Show({"Video written", "x", false, "Open folder", [] {}});
            if (c == "shown later")
            {
                // The main loop runs meanwhile, as in the window.
                while (g_main_context_iteration(nullptr, FALSE))
                {
                }
                notifications.Show({"Recording failed", "y", true, {}, {}});
                bool fellBack = false;
                notifications.ShowInFileManager("/tmp/Video1.mp4", [&] { fellBack = true; });
                if (!fellBack)
                    std::_Exit(3);
            }
        }
        std::_Exit(0);
    }
    SilentBus bus;
    for (const char* c : {"none shown", "shown", "shown later"})
    {
        SCOPED_TRACE(c);
        const std::string command =
            "DBUS_SESSION_BUS_ADDRESS='" + bus.Address() + "' TARVION_TEST_SILENT_CASE='" + c +
            "' timeout 120 /proc/" + std::to_string(getpid()) +
            "/exe --gtest_filter=DesktopNotifications.ABusThatNeverAnswersHoldsNothingUp";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "124: it never ended";
    }
}

// Only a bus that takes the connection and never answers counts as silent:
// the program then keeps the toolkit's accessibility bridge away from it.
TEST(DesktopNotifications, OnlyABusThatNeverAnswersIsSilent)
{
    const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS") ?: "";
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR") ?: "";
    ASSERT_FALSE(address.empty()) << "run under dbus-run-session";
    SilentBus silent;
    const struct
    {
        const char* name;
        std::string address;  // empty: none
        bool silent;
    } cases[] = {
        {"the session's bus", address, false},
        {"a silent bus", silent.Address(), true},
        {"no socket there", "unix:path=/nonexistent/tarvion-bus", false},
        {"no bus", "", false},
    };
    unsetenv("XDG_RUNTIME_DIR");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.address.empty())
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            setenv("DBUS_SESSION_BUS_ADDRESS", c.address.c_str(), 1);
        EXPECT_EQ(SessionBusIsSilent(), c.silent);
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (!runtime.empty())
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}
