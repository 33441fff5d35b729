// Sound without a display: the decision at Start recording, the format the
// encoder reads, and the sound server's sources asked of a real private
// pulseaudio (the test runs under scripts/with-pulse.sh).
#include "sound/sound_capture.h"
#include "sound/sound_format.h"
#include "sound/sound_launch.h"
#include "sound/sound_sources.h"
#include "run_command.h"
#include "scoped_env.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

// pactl prints the new module's index on success. With its error text thrown away, a failed load
// leaves the output empty and gives -1, so callers check for an index of at least 0 before relying
// on the module.
int LoadModule(const std::string& arguments)
{
    const std::string out = Run("pactl load-module " + arguments + " 2>/dev/null");
    return out.empty() ? -1 : std::atoi(out.c_str());
}

void UnloadModule(int index)
{
    Run("pactl unload-module " + std::to_string(index));
}

}

TEST(SoundDecision, SoundOnlyWhenAskedForAndTheSourceExists)
{
    SoundServer up;
    up.reachable = true;
    up.defaultSource = "tarvion_test.monitor";
    // Each source is a name, a description and whether it is a monitor. The default names the
    // first of them, so an empty choice can be resolved to a source that is in the list.
    up.sources = {{"tarvion_test.monitor", "Monitor of Test-Output", true},
                  {"mic", "Microphone", false}};
    SoundServer down;
    down.error = "Connection refused";
    SoundServer empty;
    empty.reachable = true;

    struct Case
    {
        const char* name;
        bool wanted;
        wxString source;
        // A reference, so the three servers above must outlive the table.
        const SoundServer& server;
        bool withSound;
        wxString recorded;
        wxString notice;
    };
    // Not wanting sound settles the matter first: even an unreachable server then gives no notice.
    // An empty source stands for the server's default, so "" is recorded as
    // "tarvion_test.monitor", while a name that is not listed gives a notice and no fallback to
    // the default.
    const Case cases[] = {
        {"not asked for", false, "mic", up, false, "", ""},
        {"not asked for, no server", false, "", down, false, "", ""},
        {"default source", true, "", up, true, "tarvion_test.monitor", ""},
        {"named source", true, "mic", up, true, "mic", ""},
        {"no server", true, "", down, false, "",
         "Recording without sound: no sound server answers (Connection refused)."},
        {"missing source", true, "usb-mic", up, false, "",
         "Recording without sound: there is no sound source \"usb-mic\"."},
        {"server without sources", true, "", empty, false, "",
         "Recording without sound: the sound server has no source."},
    };
    for (const Case& c : cases)
    {
        // Names the row in a failure message, since the rows share the same expectations.
        SCOPED_TRACE(c.name);
        const SoundDecision decision = DecideSound(c.wanted, c.source, c.server);
        EXPECT_EQ(decision.withSound, c.withSound);
        EXPECT_EQ(decision.source, c.recorded);
        EXPECT_EQ(decision.notice, c.notice);
    }
}

TEST(SoundDecision, TheSecondSourceBesideTheFirst)
{
    SoundServer up;
    up.reachable = true;
    up.defaultSource = "tarvion_test.monitor";
    up.sources = {{"tarvion_test.monitor", "Monitor of Test-Output", true},
                  {"mic", "Microphone", false}};
    SoundDecision first;
    first.withSound = true;
    first.source = "tarvion_test.monitor";
    const SoundDecision none;

    struct Case
    {
        const char* name;
        wxString source;
        const SoundDecision& first;
        bool withSound;
        wxString notice;
    };
    // A second source counts only beside a first one that has sound, and only if it differs from
    // it, so no source is recorded twice. Those refusals are silent; a name the server does not
    // know is the one that earns a notice.
    const Case cases[] = {
        {"none chosen", "", first, false, ""},
        {"the microphone", "mic", first, true, ""},
        {"the first one again", "tarvion_test.monitor", first, false, ""},
        {"no first source", "mic", none, false, ""},
        {"missing", "usb-mic", first, false,
         "There is no sound source \"usb-mic\": only the first source is recorded."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const SoundDecision decision = DecideSecondSound(c.source, c.first, up);
        EXPECT_EQ(decision.withSound, c.withSound);
        EXPECT_EQ(decision.notice, c.notice);
    }
}

TEST(SoundLaunch, AsksTheServerForTheSources)
{
    // The empty first choice becomes the server's default. The unknown second one is dropped with
    // a single notice and does not cost the first its place.
    const SoundLaunch launch = PrepareSoundLaunch(true, "", "nowhere");
    EXPECT_EQ(launch.sources, std::vector<wxString>{"tarvion_test.monitor"});
    ASSERT_EQ(launch.notices.size(), 1u);

    const SoundLaunch videoOnly = PrepareSoundLaunch(false, "", "");
    EXPECT_TRUE(videoOnly.sources.empty());
    EXPECT_TRUE(videoOnly.notices.empty());
}

// What the encoder is told it reads: raw 16-bit little-endian stereo at
// 48 kHz, as the sound's stream writes it.
TEST(SoundFormat, IsTheRawPcmTheEncoderIsToldToRead)
{
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(kSoundSampleFormat, "s16le");
    EXPECT_EQ(kSoundRate, 48000);
    EXPECT_EQ(kSoundChannels, 2);
}

// The real server's chunks come stamped with when they were captured: a
// little before they arrive, never after, and one after the other.
TEST(SoundCapture, ChunksComeRegularlyStampedWithTheirCaptureTime)
{
    // Declared before the capture, as are the two vectors: its callback holds them by reference,
    // so they must still exist while the capture is being destroyed.
    std::mutex mutex;
    std::vector<std::pair<SoundClock::time_point, SoundClock::time_point>> chunks;
    std::vector<size_t> sizes;
    {
        SoundCapture capture({""}, [&](int, const float*, size_t frames, SoundClock::time_point at) {
            std::lock_guard<std::mutex> lock(mutex);
            // Capture time first, arrival time second. The size goes in under the same lock, so
            // index i means the same chunk in both vectors.
            chunks.emplace_back(at, SoundClock::now());
            sizes.push_back(frames);
        });
        capture.WaitUntilRecording(SoundClock::now() + std::chrono::seconds(2));
        EXPECT_FALSE(capture.Ended(0));
        // Chunks of at most 100 ms make 40 of them at most 4 s of sound, which leaves room within
        // the 10 s.
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard<std::mutex> lock(mutex);
            return chunks.size() >= 40;
        }, std::chrono::seconds(10)));
    }
    std::lock_guard<std::mutex> lock(mutex);
    // Starts at 1, so the bounds are not applied to the very first chunk.
    for (size_t i = 1; i < chunks.size(); ++i)
    {
        EXPECT_LE(chunks[i].first, chunks[i].second);
        EXPECT_GT(chunks[i].first, chunks[i].second - std::chrono::milliseconds(500));
        // Short fragments, as asked: no chunk longer than 100 ms.
        EXPECT_LE(sizes[i], static_cast<size_t>(kSoundRate / 10));
    }

    // A source that does not exist ends at once.
    SoundCapture missing({"nowhere"}, [](int, const float*, size_t, SoundClock::time_point) {});
    // The attempt to open the source gets up to two seconds before Ended is read.
    missing.WaitUntilRecording(SoundClock::now() + std::chrono::seconds(2));
    EXPECT_TRUE(missing.Ended(0));
}

TEST(SoundServerQuery, ListsTheSourcesWithTheirDescriptions)
{
    // A null sink brings its own monitor source, named after the sink with ".monitor" added and
    // described as "Monitor of" the sink's description.
    const int pipe = LoadModule("module-null-sink sink_name=second "
                                "sink_properties=device.description=Second-Output");
    ASSERT_GE(pipe, 0);
    const SoundServer server = QuerySoundServer();
    // Unloaded before the first assertion on the answer, because a failing ASSERT leaves the test
    // at once and the extra sink would stay for the tests that follow.
    UnloadModule(pipe);

    ASSERT_TRUE(server.reachable) << server.error;
    EXPECT_EQ(server.defaultSource, "tarvion_test.monitor");
    // An empty name finds the default source, the same meaning it has in the settings of a
    // recording.
    const SoundSource* monitor = server.Find("");
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->name, "tarvion_test.monitor");
    EXPECT_EQ(monitor->description, "Monitor of Test-Output");
    EXPECT_TRUE(monitor->monitor);
    const SoundSource* second = server.Find("second.monitor");
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->description, "Monitor of Second-Output");
    EXPECT_EQ(server.Find("nowhere"), nullptr);

    // Gone once unloaded.
    EXPECT_EQ(QuerySoundServer().Find("second.monitor"), nullptr);
}

TEST(SoundServerQuery, NoServerOrASilentOneAnswersWithinTheTimeOut)
{
    {
        ScopedEnv nowhere("PULSE_SERVER", "unix:/nonexistent/tarvion/native");
        const auto start = Clock::now();
        const SoundServer server = QuerySoundServer();
        EXPECT_FALSE(server.reachable);
        EXPECT_FALSE(server.error.empty());
        EXPECT_TRUE(server.sources.empty());
        EXPECT_LT(Clock::now() - start, kSoundServerTimeout);
    }

    // A socket that accepts and never speaks: the query gives up.
    char dir[] = "/tmp/tarvion-silent-XXXXXX";
    // mkdtemp writes the final name into the array itself, so the path can only be built after it.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/native";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections into the backlog without any call to accept, so the client
    // connects and then waits for a reply that nobody writes.
    ASSERT_EQ(listen(listener, 4), 0);
    {
        ScopedEnv silent("PULSE_SERVER", "unix:" + path);
        const auto start = Clock::now();
        const SoundServer server = QuerySoundServer(std::chrono::milliseconds(300));
        const auto took = Clock::now() - start;
        EXPECT_FALSE(server.reachable);
        EXPECT_NE(server.error.find("no answer"), std::string::npos) << server.error;
        // The lower bound shows that the query waited its whole 300 ms and did not fail on
        // connecting; the upper one that it then gave up.
        EXPECT_GE(took, std::chrono::milliseconds(300));
        EXPECT_LT(took, std::chrono::milliseconds(1500));
    }
    close(listener);
    // Closing a Unix socket leaves its file behind, and rmdir refuses a directory that is not
    // empty.
    unlink(path.c_str());
    rmdir(dir);
}

TEST(SoundSourceWatch, TellsOnceWhenTheSourceGoesAndNeverAfterItIsDestroyed)
{
    const int module = LoadModule("module-null-sink sink_name=watched");
    ASSERT_GE(module, 0);
    // Atomic because the watch may call back from another thread while the test reads the count.
    std::atomic<int> lost{0};
    {
        SoundSourceWatch watch("watched.monitor", [&] { ++lost; });
        // Another source coming and going is not the watched one.
        const int other = LoadModule("module-null-sink sink_name=other");
        UnloadModule(other);
        // Time for a mistaken call to show up before the count is checked.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(lost, 0);

        UnloadModule(module);
        EXPECT_TRUE(WaitUntil([&] { return lost > 0; }, std::chrono::seconds(5)));
        // The wait above ends at the first call; this pause gives a second one the chance to
        // arrive, so that exactly 1 means once.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(lost, 1);
    }

    // A source that is gone before the watch starts, and no server at all.
    std::atomic<int> missing{0};
    {
        // A source that was never there is reported like one that went away, so the caller needs
        // no separate check before watching.
        SoundSourceWatch watch("never.there", [&] { ++missing; });
        EXPECT_TRUE(WaitUntil([&] { return missing > 0; }, std::chrono::seconds(5)));
    }
    std::atomic<int> noServer{0};
    {
        ScopedEnv nowhere("PULSE_SERVER", "unix:/nonexistent/tarvion/native");
        SoundSourceWatch watch("", [&] { ++noServer; });
        EXPECT_TRUE(WaitUntil([&] { return noServer > 0; }, std::chrono::seconds(5)));
    }

    // Destroyed while the source is still there: nothing is called.
    std::atomic<int> quiet{0};
    const int kept = LoadModule("module-null-sink sink_name=kept");
    {
        SoundSourceWatch watch("kept.monitor", [&] { ++quiet; });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The watch is destroyed by the brace above, before its source goes. Unloading inside the
    // block would rightly trigger the call.
    UnloadModule(kept);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(quiet, 0);
}
