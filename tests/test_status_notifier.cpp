// The tray item on the session bus, without a toolkit, against the tests'
// own tray host (tests/dbus/tray_host.py, run by tests/dbus/with-tray-host.sh;
// its log in $TARVION_TEST_TRAY_LOG): registered, read as a tray reads it,
// its changes seen, its menu and its click acted on; a host that comes
// later; and without a bus, or with one that never answers, nothing waits.
#include "tray/status_notifier_item.h"
#include "silent_bus_socket.h"
#include "wait_until.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <signal.h>
#include <sys/wait.h>

namespace
{
std::string TrayLog()
{
    const char* path = std::getenv("TARVION_TEST_TRAY_LOG");
    return path ? path : "";
}

// The host's log lines of one call.
std::vector<std::string> Calls(const std::string& call)
{
    std::ifstream file(TrayLog());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(file, line))
    {
        if (line.find("\"call\": \"" + call + "\"") != std::string::npos)
            lines.push_back(line);
    }
    return lines;
}

// The item as the host read it last.
std::string LastItem()
{
    const std::vector<std::string> items = Calls("item");
    return items.empty() ? std::string() : items.back();
}

bool Has(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Runs the GLib main loop, as the toolkit would, until the condition holds.
template <class Condition>
bool IterateUntil(Condition condition, std::chrono::seconds limit = std::chrono::seconds(20))
{
    return WaitUntil(
        [&] {
            while (g_main_context_iteration(nullptr, FALSE))
            {
            }
            return condition();
        },
        limit);
}

// Asks the host to do something as a user at the tray would.
void Host(const std::string& method, const std::string& arguments = std::string())
{
    const std::string command = "gdbus call --session --dest org.kde.StatusNotifierWatcher "
                                "--object-path /StatusNotifierWatcher --method "
                                "tarvion.test.TrayHost." +
                                method + " " + arguments + " >/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
}

StatusNotifierLook IdleLook()
{
    StatusNotifierLook look;
    look.title = "Tarvion";
    look.status = "Active";
    look.iconName = "tarvion";
    look.iconThemePath = "/opt/icons";
    look.tooltipTitle = "Tarvion";
    look.tooltipBody = "Not recording";
    look.menu = {{1, "Start", true, false},
                 {2, "Stop", false, false},
                 {3, "", true, true},
                 {4, "Save_as", true, false}};
    return look;
}

struct Heard
{
    std::vector<int> chosen;
    int activated = 0;
};

StatusNotifierItem::Callbacks Listen(Heard& heard)
{
    return {[&heard] { ++heard.activated; }, [&heard](int id) { heard.chosen.push_back(id); }};
}
}

TEST(StatusNotifierItem, TheHostTakesTheItemReadsItAndActsThroughIt)
{
    ASSERT_FALSE(TrayLog().empty()) << "run inside tests/dbus/with-tray-host.sh";
    Heard heard;
    StatusNotifierItem item("tarvion", IdleLook(), Listen(heard));
    ASSERT_TRUE(IterateUntil([&] { return item.IsRegistered() && !LastItem().empty(); }));
    ASSERT_EQ(Calls("Register").size(), 1u);
    EXPECT_TRUE(Has(Calls("Register")[0], "\"service\": \"org.kde.StatusNotifierItem-" +
                                              std::to_string(getpid()) + "-1\""))
        << Calls("Register")[0];
    const std::string idle = LastItem();
    for (const char* part :
         {"\"Status\": \"Active\"", "\"IconName\": \"tarvion\"", "\"AttentionIconName\": \"tarvion\"",
          "\"IconPixmaps\": 0", "\"IconThemePath\": \"/opt/icons\"", "\"Title\": \"Tarvion\"",
          "\"Id\": \"tarvion\"", "\"ToolTip\": [\"Tarvion\", \"Not recording\"]",
          // The menu in its order; an underscore is no mnemonic.
          "\"menu\": [{\"id\": 1, \"label\": \"Start\", \"enabled\": true, \"type\": \"standard\"}, "
          "{\"id\": 2, \"label\": \"Stop\", \"enabled\": false, \"type\": \"standard\"}, "
          "{\"id\": 3, \"label\": \"\", \"enabled\": true, \"type\": \"separator\"}, "
          "{\"id\": 4, \"label\": \"Save__as\", \"enabled\": true, \"type\": \"standard\"}]"})
        EXPECT_TRUE(Has(idle, part)) << part << "\n" << idle;

    // A change is seen by the host, which reads the item again.
    StatusNotifierLook recording = IdleLook();
    recording.status = "NeedsAttention";
    recording.iconName = "media-record";
    recording.pixmaps = {{2, 2, std::vector<std::uint8_t>(16, 255)}};
    recording.tooltipBody = "Recording 0:01";
    recording.menu[0].enabled = false;
    recording.menu[1].enabled = true;
    item.Update(recording);
    ASSERT_TRUE(IterateUntil([&] {
        const std::string last = LastItem();
        return Has(last, "\"Status\": \"NeedsAttention\"") &&
               Has(last, "\"label\": \"Stop\", \"enabled\": true");
    })) << LastItem();
    const std::string shown = LastItem();
    for (const char* part : {"\"IconName\": \"media-record\"", "\"AttentionIconName\": \"media-record\"",
                             "\"IconPixmaps\": 1", "\"ToolTip\": [\"Tarvion\", \"Recording 0:01\"]",
                             "\"label\": \"Start\", \"enabled\": false"})
        EXPECT_TRUE(Has(shown, part)) << part << "\n" << shown;

    // The menu's entries as clicked at the tray: an enabled one is acted
    // on, a disabled one is not; a click on the item itself.
    Host("Click", "Stop");
    ASSERT_TRUE(IterateUntil([&] { return !heard.chosen.empty(); }));
    EXPECT_EQ(heard.chosen, std::vector<int>{2});
    Host("Click", "Start");
    Host("Click", "Save__as");
    ASSERT_TRUE(IterateUntil([&] { return heard.chosen.size() == 2; }));
    EXPECT_EQ(heard.chosen, (std::vector<int>{2, 4}));
    Host("Activate");
    ASSERT_TRUE(IterateUntil([&] { return heard.activated == 1; }));
    EXPECT_TRUE(Calls("NoEntry").empty());
}

// The item gone, the host hears that it left; a new one is taken again.
TEST(StatusNotifierItem, TheHostHearsTheItemLeaveAndTakesTheNextOne)
{
    ASSERT_FALSE(TrayLog().empty()) << "run inside tests/dbus/with-tray-host.sh";
    const size_t registered = Calls("Register").size();
    {
        Heard heard;
        StatusNotifierItem item("tarvion", IdleLook(), Listen(heard));
        ASSERT_TRUE(IterateUntil([&] { return item.IsRegistered(); }));
    }
    ASSERT_TRUE(IterateUntil([&] { return Calls("Unregistered").size() >= 1; }));
    Heard heard;
    StatusNotifierItem item("tarvion", IdleLook(), Listen(heard));
    ASSERT_TRUE(IterateUntil([&] { return item.IsRegistered(); }));
    EXPECT_EQ(Calls("Register").size(), registered + 2);
}

// No watcher on the bus: the item waits for none, and is taken by the one
// that comes; when that one goes, the item is no longer shown.
TEST(StatusNotifierItem, WithoutAHostTheItemWaitsForOneThatComes)
{
    const char* hostScript = std::getenv("TARVION_TEST_TRAY_HOST");
    ASSERT_TRUE(hostScript && !TrayLog().empty()) << "run inside tests/dbus/with-tray-host.sh --no-host";
    Heard heard;
    StatusNotifierItem item("tarvion", IdleLook(), Listen(heard));
    StatusNotifierLook changed = IdleLook();
    changed.status = "NeedsAttention";
    item.Update(changed);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    IterateUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_FALSE(item.IsRegistered());

    GPid host = 0;
    gchar* argv[] = {const_cast<gchar*>("/usr/bin/python3"), const_cast<gchar*>(hostScript), nullptr};
    ASSERT_TRUE(g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr, nullptr,
                              &host, nullptr));
    EXPECT_TRUE(IterateUntil([&] { return item.IsRegistered() && !LastItem().empty(); }));
    EXPECT_TRUE(Has(LastItem(), "\"Status\": \"NeedsAttention\"")) << LastItem();

    kill(host, SIGTERM);
    waitpid(host, nullptr, 0);
    g_spawn_close_pid(host);
    EXPECT_TRUE(IterateUntil([&] { return !item.IsRegistered(); }));
}

// Without a session bus the item is nothing, at once.
TEST(StatusNotifierItem, WithoutABusNothingIsShownAndNothingFails)
{
    const std::string address = std::getenv("DBUS_SESSION_BUS_ADDRESS") ?: "";
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR") ?: "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    unsetenv("XDG_RUNTIME_DIR");
    {
        Heard heard;
        StatusNotifierItem item("tarvion", IdleLook(), Listen(heard));
        item.Update(IdleLook());
        while (g_main_context_iteration(nullptr, FALSE))
        {
        }
        EXPECT_FALSE(item.IsRegistered());
    }
    if (!address.empty())
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (!runtime.empty())
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

// A bus that takes connections and never speaks holds up neither the item
// nor its end: each case runs in a process of its own, which must end by
// itself (the time-out only catches a process that never would).
TEST(StatusNotifierItem, ABusThatNeverAnswersHoldsNothingUp)
{
    const char* which = std::getenv("TARVION_TEST_SILENT_CASE");
    if (which)
    {
        const std::string c = which;
        {
            Heard heard;
            StatusNotifierItem item("tarvion", IdleLook(), Listen(heard));
            item.Update(IdleLook());
            if (c == "past the connection limit")
            {
                // The main loop runs meanwhile, as in the window, until the
                // connection has been given up.
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
                IterateUntil([&] { return std::chrono::steady_clock::now() > until; },
                             std::chrono::seconds(30));
                StatusNotifierLook changed = IdleLook();
                changed.status = "NeedsAttention";
                item.Update(changed);
            }
            if (item.IsRegistered())
                std::_Exit(3);
        }
        std::_Exit(0);
    }
    SilentBus bus;
    for (const char* c : {"made and gone", "past the connection limit"})
    {
        SCOPED_TRACE(c);
        const std::string command =
            "DBUS_SESSION_BUS_ADDRESS='" + bus.Address() + "' TARVION_TEST_SILENT_CASE='" + c +
            "' timeout 120 /proc/" + std::to_string(getpid()) +
            "/exe --gtest_filter=StatusNotifierItem.ABusThatNeverAnswersHoldsNothingUp";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "124: it never ended";
    }
}
