// Sound without a display: the encoder's arguments for sound, the decision
// at Start recording, and the sound server's sources asked of a real private
// pulseaudio (the test runs under scripts/with-pulse.sh).
#include "sound/sound_arguments.h"
#include "sound/sound_launch.h"
#include "sound/sound_sources.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
using Args = std::vector<wxString>;
using Clock = std::chrono::steady_clock;

// What EncoderArguments builds for a recording without sound.
Args VideoArgs()
{
    return {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-y",
            "-f", "rawvideo", "-pixel_format", "yuv420p", "-video_size", "320x240",
            "-framerate", "20", "-i", "tcp://127.0.0.1:8765",
            "-colorspace", "smpte170m", "-color_range", "tv", "-color_primaries", "bt709",
            "-color_trc", "iec61966-2-1",
            "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-g", "20",
            "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-flush_packets", "1",
            "file:/tmp/v/Video1.mp4"};
}

// The position of `value`, or -1.
long IndexOf(const Args& args, const wxString& value, size_t from = 0)
{
    const auto found = std::find(args.begin() + static_cast<long>(from), args.end(), value);
    return found == args.end() ? -1 : static_cast<long>(found - args.begin());
}

std::string Run(const std::string& command)
{
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

int LoadModule(const std::string& arguments)
{
    const std::string out = Run("pactl load-module " + arguments + " 2>/dev/null");
    return out.empty() ? -1 : std::atoi(out.c_str());
}

void UnloadModule(int index)
{
    Run("pactl unload-module " + std::to_string(index));
}

// Points libpulse elsewhere for one scope.
class ServerAddress
{
public:
    explicit ServerAddress(const std::string& address)
    {
        if (const char* old = std::getenv("PULSE_SERVER"))
            m_old = old;
        setenv("PULSE_SERVER", address.c_str(), 1);
    }
    ~ServerAddress() { setenv("PULSE_SERVER", m_old.c_str(), 1); }

private:
    std::string m_old;
};
}

// The whole argument vector, as the encoder gets it: the video's own
// arguments in their order; both inputs counted from frame 0's wall-clock
// time (timestamps kept, the sound's stamped on arrival and moved); the
// sound as input 1, from the sound server; AAC resampled to the stamps,
// padded, and ended by the frames, all before the file.
TEST(SoundArguments, AddTheSourceAsASecondInputAndLeaveTheVideoAsItIs)
{
    const struct
    {
        const char* name;
        wxString source;
        wxString input;  // what follows the sound's -i
    } cases[] = {
        {"default source", "", "default"},
        {"named source", "alsa_input.usb-Mic.mono", "alsa_input.usb-Mic.mono"},
        {"monitor with odd characters", "-odd name.monitor", "-odd name.monitor"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Args expected = {
            "/usr/bin/ffmpeg", "-copyts", "-hide_banner", "-loglevel", "error", "-nostats",
            "-nostdin", "-y", "-f", "rawvideo", "-pixel_format", "yuv420p", "-video_size", "320x240",
            "-framerate", "20", "-i", "tcp://127.0.0.1:8765",
            "-itsoffset", "-1765000000.039789", "-use_wallclock_as_timestamps", "1",
            "-thread_queue_size", "1024", "-reinit_filter", "0", "-f", "pulse",
            "-sample_rate", "48000", "-channels", "2", "-fragment_size", "3840", "-i", c.input,
            "-colorspace", "smpte170m", "-color_range", "tv", "-color_primaries", "bt709",
            "-color_trc", "iec61966-2-1",
            "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-g", "20",
            "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-flush_packets", "1",
            "-map", "0:v", "-map", "1:a",
            "-af", "aresample=async=1000,aresample=async=1:first_pts=0,apad", "-c:a", "aac",
            "-shortest", "file:/tmp/v/Video1.mp4"};
        EXPECT_EQ(WithSound(VideoArgs(), c.source, 1765000000123456LL), expected);
    }
}

TEST(SoundArguments, TimeOffsetIsMinusFrameZeroPlusTheShiftInMicroseconds)
{
    EXPECT_EQ(kSoundShiftMicros, 83667);
    const struct
    {
        long long frameZero;
        const char* expected;
    } cases[] = {
        {1765000000123456LL, "-1765000000.039789"},
        {1765000000000000LL, "-1764999999.916333"},
        {83667, "0.000000"},
        {0, "0.083667"},
        {1083667, "-1.000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SoundTimeOffset(c.frameZero), c.expected) << c.frameZero;
}

TEST(SoundArguments, ArgumentsWithoutAVideoInputAreLeftAlone)
{
    const Args odd = {"/usr/bin/ffmpeg", "-version"};
    EXPECT_EQ(WithSound(odd, "", 1), odd);
    EXPECT_EQ(WithSound(Args(), "", 1), Args());
}

TEST(SoundDecision, SoundOnlyWhenAskedForAndTheSourceExists)
{
    SoundServer up;
    up.reachable = true;
    up.defaultSource = "tarvion_test.monitor";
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
        const SoundServer& server;
        bool withSound;
        wxString recorded;
        wxString notice;
    };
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
        SCOPED_TRACE(c.name);
        const SoundDecision decision = DecideSound(c.wanted, c.source, c.server);
        EXPECT_EQ(decision.withSound, c.withSound);
        EXPECT_EQ(decision.source, c.recorded);
        EXPECT_EQ(decision.notice, c.notice);
    }
}

TEST(SoundLaunch, FrameZeroIsTakenWhenTheArgumentsAreMade)
{
    const auto before = Clock::now();
    const SoundLaunch launch = PrepareSoundLaunch(VideoArgs(), true, "");
    const auto after = Clock::now();
    EXPECT_TRUE(launch.withSound) << launch.notice;
    EXPECT_EQ(launch.source, "tarvion_test.monitor");
    EXPECT_GE(launch.frameZero, before);
    EXPECT_LE(launch.frameZero, after);

    // The offset names the same instant on the system clock.
    const long long now = std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    double offset = 0;
    const long itsoffset = IndexOf(launch.args, "-itsoffset");
    ASSERT_GT(itsoffset, 0);
    ASSERT_TRUE(launch.args[itsoffset + 1].ToCDouble(&offset));
    const double frameZeroWall = (kSoundShiftMicros - offset * 1e6) / 1e6;
    EXPECT_NEAR(frameZeroWall, now / 1e6, 1.0);

    const SoundLaunch videoOnly = PrepareSoundLaunch(VideoArgs(), false, "");
    EXPECT_FALSE(videoOnly.withSound);
    EXPECT_EQ(videoOnly.args, VideoArgs());
    EXPECT_TRUE(videoOnly.notice.empty());
}

TEST(SoundServerQuery, ListsTheSourcesWithTheirDescriptions)
{
    const int pipe = LoadModule("module-null-sink sink_name=second "
                                "sink_properties=device.description=Second-Output");
    ASSERT_GE(pipe, 0);
    const SoundServer server = QuerySoundServer();
    UnloadModule(pipe);

    ASSERT_TRUE(server.reachable) << server.error;
    EXPECT_EQ(server.defaultSource, "tarvion_test.monitor");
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
        ServerAddress nowhere("unix:/nonexistent/tarvion/native");
        const auto start = Clock::now();
        const SoundServer server = QuerySoundServer();
        EXPECT_FALSE(server.reachable);
        EXPECT_FALSE(server.error.empty());
        EXPECT_TRUE(server.sources.empty());
        EXPECT_LT(Clock::now() - start, kSoundServerTimeout);
    }

    // A socket that accepts and never speaks: the query gives up.
    char dir[] = "/tmp/tarvion-silent-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/native";
    const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    {
        ServerAddress silent("unix:" + path);
        const auto start = Clock::now();
        const SoundServer server = QuerySoundServer(std::chrono::milliseconds(300));
        const auto took = Clock::now() - start;
        EXPECT_FALSE(server.reachable);
        EXPECT_NE(server.error.find("no answer"), std::string::npos) << server.error;
        EXPECT_GE(took, std::chrono::milliseconds(300));
        EXPECT_LT(took, std::chrono::milliseconds(1500));
    }
    close(listener);
    unlink(path.c_str());
    rmdir(dir);
}

TEST(SoundSourceWatch, TellsOnceWhenTheSourceGoesAndNeverAfterItIsDestroyed)
{
    const int module = LoadModule("module-null-sink sink_name=watched");
    ASSERT_GE(module, 0);
    std::atomic<int> lost{0};
    {
        SoundSourceWatch watch("watched.monitor", [&] { ++lost; });
        // Another source coming and going is not the watched one.
        const int other = LoadModule("module-null-sink sink_name=other");
        UnloadModule(other);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(lost, 0);

        UnloadModule(module);
        EXPECT_TRUE(WaitUntil([&] { return lost > 0; }, std::chrono::seconds(5)));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(lost, 1);
    }

    // A source that is gone before the watch starts, and no server at all.
    std::atomic<int> missing{0};
    {
        SoundSourceWatch watch("never.there", [&] { ++missing; });
        EXPECT_TRUE(WaitUntil([&] { return missing > 0; }, std::chrono::seconds(5)));
    }
    std::atomic<int> noServer{0};
    {
        ServerAddress nowhere("unix:/nonexistent/tarvion/native");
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
    UnloadModule(kept);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(quiet, 0);
}
