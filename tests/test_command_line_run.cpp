// The command line's recording: whatever fails, the program ends once,
// through one exit, with 1 and no video; with 0 and the video's path when
// one is written. The window is replaced by a fake recorder that answers as
// the real one does; the stop timer runs on the base library's event loop.
#include "app/command_line_run.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <wx/evtloop.h>
#include <wx/init.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
// The timer needs the base library's application object.
wxInitializer toolkit;

struct Exit
{
    int status;
    wxString video;
    bool operator==(const Exit& o) const { return status == o.status && video == o.video; }
};

std::ostream& operator<<(std::ostream& out, const Exit& e)
{
    return out << "(" << e.status << ", \"" << e.video.utf8_string() << "\")";
}

// The window's side: how Start answers, what was asked, and the exits seen.
struct FakeWindow
{
    std::function<void(CommandLineRun&)> onStart = [](CommandLineRun&) {};
    std::vector<std::chrono::milliseconds> timesLeft;  // answered in turn, then 0
    bool streaming = false;
    int starts = 0;
    int stops = 0;
    int closes = 0;
    std::vector<std::chrono::seconds> lengthsAsked;
    std::vector<Exit> exits;
    std::unique_ptr<CommandLineRun> run;

    void Create(bool startRecording, std::optional<long> stopAfter)
    {
        StartOptions options;
        options.startRecording = startRecording;
        options.stopAfterSeconds = stopAfter;
        options.finished = [this](int status, const wxString& video) {
            exits.push_back({status, video});
        };
        CommandLineRun::Hooks hooks;
        hooks.start = [this] {
            ++starts;
            onStart(*run);
        };
        hooks.stop = [this] { ++stops; };
        hooks.streaming = [this] { return streaming; };
        hooks.timeUntilRecorded = [this](std::chrono::seconds length) {
            lengthsAsked.push_back(length);
            if (lengthsAsked.size() > timesLeft.size())
                return std::chrono::milliseconds(0);
            return timesLeft[lengthsAsked.size() - 1];
        };
        hooks.close = [this] { ++closes; };
        run = std::make_unique<CommandLineRun>(options, hooks);
    }
};

// A Start that the recorder refuses at once.
void RefuseAtOnce(CommandLineRun& run)
{
    run.StartFailed();
}
}

TEST(CommandLineRun, EndsOnceWithItsStatusAndVideoWhateverHappens)
{
    const struct
    {
        const char* name;
        std::function<void(CommandLineRun&)> onStart;
        // What happens after Begin, in order.
        std::function<void(CommandLineRun&)> then;
        std::vector<Exit> expected;
    } cases[] = {
        {"Start refused at once", RefuseAtOnce, [](CommandLineRun&) {}, {{1, ""}}},
        {"the desktop refused, and a second refusal", [](CommandLineRun&) {},
         [](CommandLineRun& run) {
             run.StartFailed();
             run.StartFailed();
         },
         {{1, ""}}},
        {"refused, then a recording of the user's ends", RefuseAtOnce,
         [](CommandLineRun& run) { run.RecordingFinished(true, "/videos/later.mp4"); },
         {{1, ""}}},
        {"the video is written", [](CommandLineRun&) {},
         [](CommandLineRun& run) { run.RecordingFinished(true, "/videos/2026-12-16.mp4"); },
         {{0, "/videos/2026-12-16.mp4"}}},
        {"the recording failed: no video named", [](CommandLineRun&) {},
         [](CommandLineRun& run) {
             run.RecordingFinished(false, "/videos/2026-12-16.mp4");
             run.RecordingFinished(true, "/videos/again.mp4");
         },
         {{1, ""}}},
        {"written, then a late failure", [](CommandLineRun&) {},
         [](CommandLineRun& run) {
             run.RecordingFinished(true, "/videos/a.mp4");
             run.StartFailed();
         },
         {{0, "/videos/a.mp4"}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeWindow window;
        window.onStart = c.onStart;
        window.Create(true, 5);
        // Before the window is up, no recording is the command line's.
        EXPECT_FALSE(window.run->EndsWithRecording());
        window.run->Begin();
        c.then(*window.run);
        EXPECT_EQ(window.starts, 1);
        EXPECT_EQ(window.exits, c.expected);
        EXPECT_EQ(window.closes, 1);
        EXPECT_FALSE(window.run->EndsWithRecording());
    }
}

// Without --stop-after the program outlives the recording: nothing ends it,
// and without --start-recording nothing starts.
TEST(CommandLineRun, WithoutStopAfterNothingEndsTheProgram)
{
    const struct
    {
        const char* name;
        bool startRecording;
        std::optional<long> stopAfter;
        int starts;
    } cases[] = {
        {"--start-recording alone", true, std::nullopt, 1},
        {"no recording asked for", false, std::nullopt, 0},
        {"--stop-after without a start", false, 5, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeWindow window;
        window.onStart = RefuseAtOnce;
        window.Create(c.startRecording, c.stopAfter);
        window.run->Begin();
        window.streaming = true;
        window.run->RecorderChanged();
        window.run->RecordingFinished(true, "/videos/a.mp4");
        EXPECT_EQ(window.starts, c.starts);
        EXPECT_FALSE(window.run->EndsWithRecording());
        EXPECT_TRUE(window.exits.empty());
        EXPECT_EQ(window.closes, 0);
        EXPECT_TRUE(window.lengthsAsked.empty());
    }
}

// Armed once frames stream; when it fires while the recording still lacks
// time (frame 0 came late), it runs again for the rest, then stops once.
TEST(CommandLineRun, TheStopTimerRunsAgainForTheRestThenStops)
{
    FakeWindow window;
    window.timesLeft = {std::chrono::milliseconds(20), std::chrono::milliseconds(30)};
    window.Create(true, 2);
    window.run->Begin();
    EXPECT_TRUE(window.run->EndsWithRecording());
    window.run->RecorderChanged();  // not streaming yet: not armed
    EXPECT_TRUE(window.lengthsAsked.empty());
    window.streaming = true;
    window.run->RecorderChanged();
    window.run->RecorderChanged();  // armed already

    wxConsoleEventLoop loop;
    wxEventLoopActivator active(&loop);
    const bool stopped = WaitUntil([&] {
        loop.DispatchTimeout(10);
        return window.stops > 0;
    });
    ASSERT_TRUE(stopped);
    loop.DispatchTimeout(50);
    EXPECT_EQ(window.stops, 1);
    EXPECT_EQ(window.lengthsAsked,
              std::vector<std::chrono::seconds>(3, std::chrono::seconds(2)));
    EXPECT_TRUE(window.exits.empty());
    window.run->RecordingFinished(true, "/videos/two-seconds.mp4");
    EXPECT_EQ(window.exits, (std::vector<Exit>{{0, "/videos/two-seconds.mp4"}}));
}
