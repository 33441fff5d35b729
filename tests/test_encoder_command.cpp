// The encoder's whole command line built from one description of the run:
// with and without sound, values that stay whole, the rate and the quality,
// each format's codecs and container, the output last.
#include "encoder/encoder_command.h"
#include "encoder/replay_command.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Args = std::vector<wxString>;

// Checks the argument list the encoder is started with, as a pure function of one job description.
// Job fills in that description, EncoderArguments turns it into a list of strings, and no encoder
// is run. The first test spells out complete lists, so order and position count as much as
// content. The second varies rate and quality against a baseline list, reads single values with
// ValueAfter, and requires the rest to stay equal. The sound format here is shared by every case
// that has sound.
const SoundInput kPcm{"s16le", 48000, 2};

EncoderJob Job(const wxString& encoder, wxSize size, int port, const wxString& output,
               std::optional<SoundInput> sound = std::nullopt,
               int framesPerSecond = kDefaultFramesPerSecond,
               VideoQuality quality = VideoQuality::High,
               VideoFormat format = VideoFormat::Mp4)
{
    return EncoderJob{encoder, size, framesPerSecond, quality, port, sound, output, format};
}

// Finds the first match only, so it suits options that occur once, such as "-crf". With sound,
// "-f" and "-i" occur twice and the second value would never be seen.
wxString ValueAfter(const Args& args, const char* option)
{
    const auto at = std::find(args.begin(), args.end(), option);
    // The end test must come first, because at + 1 is not valid on the end iterator. A missing
    // option, or one with nothing after it, gives an empty string, which fails the comparison with
    // the expected value.
    return at == args.end() || at + 1 == args.end() ? wxString() : *(at + 1);
}
}

// Lists are compared whole because ffmpeg applies options to the input or output that follows
// them, so a right option in the wrong place is still an error. Each argument is one element
// without shell quoting: the blanks and quotes in the first case's paths come out unchanged.
TEST(EncoderCommand, EachRunGivesItsWholeCommandLine)
{
    const struct
    {
        const char* name;
        EncoderJob job;
        // Sizes here are the padded ones, each odd side raised by one: 641x479 becomes 642x480,
        // and 1919x1081 becomes 1920x1082.
        Args expected;
    } cases[] = {
        {"video only; blanks, quotes and a dash in the paths",
         Job("/opt/my tools/ffmpeg", wxSize(640, 480), 3000,
             "/home/me/-my \"videos\"/Video20150305090703.mp4"),
         {
             "/opt/my tools/ffmpeg",
             "-hide_banner", "-loglevel", "error", "-nostats",
             "-nostdin",
             "-y",
             "-f", "rawvideo",
             "-pixel_format", "yuv420p",
             "-video_size", "640x480",
             "-framerate", "20",
             "-i", "tcp://127.0.0.1:3000",
             "-colorspace", "smpte170m", "-color_range", "tv",
             "-color_primaries", "bt709", "-color_trc", "iec61966-2-1",
             "-c:v", "libx264", "-preset", "veryfast", "-crf", "20",
             "-g", "20",
             "-movflags", "+frag_keyframe+empty_moov+default_base_moof",
             "-flush_packets", "1",
             "file:/home/me/-my \"videos\"/Video20150305090703.mp4",
         }},
        // The program's sound as input 1, raw 16-bit stereo at 48 kHz from
        // the same listener; nothing about clocks, since the program places
        // the sound itself; AAC beside the video, before the file.
        {"with sound",
         Job("/usr/bin/ffmpeg", wxSize(320, 240), 8765, "/tmp/v/Video1.mp4", kPcm),
         {
             "/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-y",
             "-f", "rawvideo", "-pixel_format", "yuv420p", "-video_size", "320x240",
             "-framerate", "20", "-i", "tcp://127.0.0.1:8765",
             "-thread_queue_size", "1024", "-analyzeduration", "0", "-probesize", "32",
             "-f", "s16le", "-sample_rate", "48000", "-channels", "2",
             "-i", "tcp://127.0.0.1:8765",
             "-colorspace", "smpte170m", "-color_range", "tv", "-color_primaries", "bt709",
             "-color_trc", "iec61966-2-1",
             "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-g", "20",
             "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-flush_packets", "1",
             "-map", "0:v", "-map", "1:a", "-c:a", "aac",
             "file:/tmp/v/Video1.mp4",
         }},
        // An odd size is padded to even; a path that looks like an option
        // or a protocol stays a file name.
        {"with sound, odd size, 30 fps, very high quality",
         Job("ffmpeg", wxSize(641, 479), 40000, "-map 1:a 'x'.mp4", kPcm, 30,
             VideoQuality::VeryHigh),
         {
             "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-y",
             "-f", "rawvideo", "-pixel_format", "yuv420p", "-video_size", "642x480",
             "-framerate", "30", "-i", "tcp://127.0.0.1:40000",
             "-thread_queue_size", "1024", "-analyzeduration", "0", "-probesize", "32",
             "-f", "s16le", "-sample_rate", "48000", "-channels", "2",
             "-i", "tcp://127.0.0.1:40000",
             "-colorspace", "smpte170m", "-color_range", "tv", "-color_primaries", "bt709",
             "-color_trc", "iec61966-2-1",
             "-c:v", "libx264", "-preset", "veryfast", "-crf", "16", "-g", "30",
             "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-flush_packets", "1",
             "-map", "0:v", "-map", "1:a", "-c:a", "aac",
             "file:-map 1:a 'x'.mp4",
         }},
        // The sound input follows the frames' input wherever an option's
        // name turns up elsewhere, even as the encoder's own.
        {"with sound, an encoder named like an option",
         Job("-i", wxSize(320, 240), 8765, "-i", kPcm),
         {
             "-i", "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-y",
             "-f", "rawvideo", "-pixel_format", "yuv420p", "-video_size", "320x240",
             "-framerate", "20", "-i", "tcp://127.0.0.1:8765",
             "-thread_queue_size", "1024", "-analyzeduration", "0", "-probesize", "32",
             "-f", "s16le", "-sample_rate", "48000", "-channels", "2",
             "-i", "tcp://127.0.0.1:8765",
             "-colorspace", "smpte170m", "-color_range", "tv", "-color_primaries", "bt709",
             "-color_trc", "iec61966-2-1",
             "-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-g", "20",
             "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-flush_packets", "1",
             "-map", "0:v", "-map", "1:a", "-c:a", "aac",
             "file:-i",
         }},
        {"video only, odd size, 60 fps, standard quality",
         Job("ffmpeg", wxSize(1919, 1081), 1, "/v/-i.mp4", std::nullopt, 60,
             VideoQuality::Standard),
         {
             "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-y",
             "-f", "rawvideo", "-pixel_format", "yuv420p", "-video_size", "1920x1082",
             "-framerate", "60", "-i", "tcp://127.0.0.1:1",
             "-colorspace", "smpte170m", "-color_range", "tv", "-color_primaries", "bt709",
             "-color_trc", "iec61966-2-1",
             "-c:v", "libx264", "-preset", "veryfast", "-crf", "26", "-g", "60",
             "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-flush_packets", "1",
             "file:/v/-i.mp4",
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Args args = EncoderArguments(c.job);
        EXPECT_EQ(args, c.expected);
        // front(), back() and begin() + 1 below need at least one element, so an empty list ends
        // the test here.
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args.front(), c.job.encoderPath);
        // The prefix keeps a leading dash from being read as an option: the output "-i" arrives as
        // "file:-i".
        EXPECT_EQ(args.back(), "file:" + c.job.output);
        // Counting starts after the encoder's path, since one case names the encoder "-i" and
        // would otherwise count three inputs instead of two.
        EXPECT_EQ(std::count(args.begin() + 1, args.end(), "-i"), c.job.sound ? 2 : 1);
    }
}

// The rate reaches the input's frame rate and the key-frame interval (one
// key frame a second), the quality the constant rate factor; nothing else
// of the command line changes with them, with sound or without.
TEST(EncoderCommand, RateAndQualityReachTheirArguments)
{
    const struct
    {
        int framesPerSecond;
        VideoQuality quality;
        const char* crf;
    } cases[] = {
        {15, VideoQuality::Standard, "26"},  {20, VideoQuality::High, "20"},
        {24, VideoQuality::VeryHigh, "16"},  {25, VideoQuality::High, "20"},
        {30, VideoQuality::Standard, "26"},  {50, VideoQuality::High, "20"},
        {60, VideoQuality::VeryHigh, "16"},
    };
    // Both elements must have the same type for the braced list, hence the explicit empty optional
    // beside the one holding kPcm.
    for (const std::optional<SoundInput>& sound : {std::optional<SoundInput>(), std::optional(kPcm)})
    {
        // The baseline uses the default rate and quality, and is rebuilt for each sound setting so
        // that lists of the same shape are compared.
        const Args today = EncoderArguments(Job("ffmpeg", wxSize(640, 480), 3000, "v.mp4", sound));
        for (const auto& c : cases)
        {
            const wxString rate = wxString::Format("%d", c.framesPerSecond);
            SCOPED_TRACE(rate + " fps, crf " + c.crf + (sound ? ", with sound" : ""));
            const Args args = EncoderArguments(Job("ffmpeg", wxSize(640, 480), 3000, "v.mp4",
                                                   sound, c.framesPerSecond, c.quality));
            EXPECT_EQ(ValueAfter(args, "-framerate"), rate);
            EXPECT_EQ(ValueAfter(args, "-g"), rate);
            EXPECT_EQ(ValueAfter(args, "-crf"), c.crf);
            EXPECT_EQ(ValueAfter(args, "-preset"), "veryfast");
            // The loop indexes both lists with i, so differing lengths must stop the test before
            // it.
            ASSERT_EQ(args.size(), today.size());
            for (size_t i = 0; i < args.size(); ++i)
            {
                // Skips only the values after these three options; the option names themselves are
                // still compared, so a moved option shows up. The i > 0 test keeps the unsigned i
                // - 1 from wrapping at the first argument.
                if (i > 0 && (today[i - 1] == "-framerate" || today[i - 1] == "-g" ||
                              today[i - 1] == "-crf"))
                    continue;
                EXPECT_EQ(args[i], today[i]) << i;
            }
        }
    }
}

// The replay buffer's encoder is a recording's of the same format with
// another output: a key frame at every whole second, no container of the
// recording's own, and the pieces of the format and their list in the
// folder, whose % stays a character of its name (the playlist muxer's
// names are given from the folder it runs in).
TEST(EncoderCommand, TheReplayBufferWritesPiecesInsteadOfAFile)
{
    const wxString folder = "/run/user/1000/100% mine/tarvion-replay-Ab12Cd";
    const Args segments = {
        "-f", "segment", "-segment_time", "1", "-segment_format", "mpegts",
        "-segment_list", "file:" + folder + "/pieces.csv",
        "-segment_list_type", "csv", "-segment_list_flags", "+live",
        "-segment_list_size", "30",
        "file:/run/user/1000/100%% mine/tarvion-replay-Ab12Cd/piece%08d.ts",
    };
    const Args fragments = {
        "-f", "hls", "-hls_segment_type", "fmp4", "-hls_time", "1", "-hls_list_size", "30",
        "-hls_flags", "+temp_file", "-hls_fmp4_init_filename", "init.mp4",
        "-hls_segment_filename", "piece%08d.m4s", "file:pieces.m3u8",
    };
    const struct
    {
        VideoFormat format;
        const char* container;  // of the recording, left out
        Args sound;
        const Args& pieces;
    } cases[] = {
        {VideoFormat::Mp4, "-movflags", {"-map", "0:v", "-map", "1:a", "-c:a", "aac"}, segments},
        {VideoFormat::Mkv, "-cluster_time_limit", {"-map", "0:v", "-map", "1:a", "-c:a", "aac"},
         segments},
        {VideoFormat::Webm, "-cluster_time_limit",
         {"-map", "0:v", "-map", "1:a", "-c:a", "libopus"}, fragments},
        // Lossless and silent, as a GIF's recording.
        {VideoFormat::Gif, "-movflags", {}, segments},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(FormatInfo(c.format).name);
        EncoderJob job = Job("/usr/bin/ffmpeg", wxSize(320, 240), 8765, "/ignored", kPcm,
                             kDefaultFramesPerSecond, VideoQuality::High, c.format);
        const Args recording = EncoderArguments(job);
        job.piecesFolder = folder;
        const Args buffer = EncoderArguments(job);

        Args tail = {"-force_key_frames", "expr:gte(t,n_forced)"};
        tail.insert(tail.end(), c.sound.begin(), c.sound.end());
        tail.insert(tail.end(), c.pieces.begin(), c.pieces.end());
        ASSERT_GT(buffer.size(), tail.size());
        EXPECT_EQ(Args(buffer.end() - tail.size(), buffer.end()), tail);
        // Everything before is the recording's: the same capture, sound
        // input, codecs, quality and key frames.
        const auto container = std::find(recording.begin(), recording.end(), c.container);
        ASSERT_NE(container, recording.end());
        EXPECT_EQ(Args(buffer.begin(), buffer.end() - tail.size()),
                  Args(recording.begin(), container));
        EXPECT_EQ(std::count(buffer.begin(), buffer.end(), c.container), 0);
        EXPECT_EQ(ReplayListName(c.format), c.format == VideoFormat::Webm ? "pieces.m3u8"
                                                                          : "pieces.csv");
    }
}

// A save joins its pieces byte for byte, after the fragments' header for
// WebM, and copies them into the format's file: MP4s whole, with their
// index first; a GIF's MP4 as an MP4.
TEST(EncoderCommand, ASaveCopiesItsPiecesIntoTheFormatsContainer)
{
    const Args head = {"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats",
                       "-nostdin", "-y"};
    const Args joined = {"-i", "concat:piece00000016.ts|piece00000017.ts"};
    const Args copy = {"-map", "0", "-c", "copy"};
    const Args adts = {"-bsf:a", "aac_adtstoasc"};
    const Args whole = {"-movflags", "+faststart"};
    const auto cat = [](std::initializer_list<Args> parts) {
        Args all;
        for (const Args& part : parts)
            all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const struct
    {
        VideoFormat format;
        bool sound;
        const char* output;
        Args expected;
    } cases[] = {
        {VideoFormat::Mp4, true, "/home/me/-my videos/Video20260101120000.mp4",
         cat({head, joined, copy, adts, whole, {"file:/home/me/-my videos/Video20260101120000.mp4"}})},
        {VideoFormat::Mp4, false, "v.mp4", cat({head, joined, copy, whole, {"file:v.mp4"}})},
        {VideoFormat::Mkv, true, "v.mkv", cat({head, joined, copy, adts, {"file:v.mkv"}})},
        {VideoFormat::Webm, true, "v.webm",
         cat({head, {"-i", "concat:init.mp4|piece00000016.m4s|piece00000017.m4s"}, copy,
              {"file:v.webm"}})},
        {VideoFormat::Gif, false, "/v/.tarvion-Ab12Cd/Video.mp4",
         cat({head, joined, copy, whole, {"file:/v/.tarvion-Ab12Cd/Video.mp4"}})},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(FormatInfo(c.format).name);
        const ReplayCopyJob job{"/usr/bin/ffmpeg",
                                {ReplayPieceName(16, c.format), ReplayPieceName(17, c.format)},
                                c.sound, c.output, c.format};
        EXPECT_EQ(ReplayCopyArguments(job), c.expected);
    }
}

// What differs from one format to the next is the codecs' and the
// container's arguments, in their places: the inputs and the colours stay.
// A GIF's recording is lossless and silent, whatever the job says of sound.
TEST(EncoderCommand, EachFormatGetsItsCodecsAndContainer)
{
    const Args inputs = {
        "ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin", "-y",
        "-f", "rawvideo", "-pixel_format", "yuv420p", "-video_size", "640x480",
        "-framerate", "20", "-i", "tcp://127.0.0.1:3000",
    };
    const Args soundInput = {
        "-thread_queue_size", "1024", "-analyzeduration", "0", "-probesize", "32",
        "-f", "s16le", "-sample_rate", "48000", "-channels", "2", "-i", "tcp://127.0.0.1:3000",
    };
    const Args colours = {
        "-colorspace", "smpte170m", "-color_range", "tv", "-color_primaries", "bt709",
        "-color_trc", "iec61966-2-1",
    };
    const Args matroska = {"-cluster_time_limit", "250", "-flush_packets", "1"};
    const struct
    {
        VideoFormat format;
        const char* output;
        Args codecs;    // the video codec and the container
        Args sound;     // after the maps; none: no sound input either
    } cases[] = {
        {VideoFormat::Mp4, "v.mp4",
         {"-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-g", "20",
          "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-flush_packets", "1"},
         {"-c:a", "aac"}},
        // A key frame every five seconds: a Matroska file plays to its last
        // cluster whatever they are.
        {VideoFormat::Mkv, "v.mkv",
         {"-c:v", "libx264", "-preset", "veryfast", "-crf", "20", "-g", "100",
          "-cluster_time_limit", "250", "-flush_packets", "1"},
         {"-c:a", "aac"}},
        {VideoFormat::Webm, "v.webm",
         {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
          "-lag-in-frames", "0", "-crf", "33", "-b:v", "0", "-g", "100",
          "-cluster_time_limit", "250", "-flush_packets", "1"},
         {"-c:a", "libopus"}},
        {VideoFormat::Gif, "v.mp4",
         {"-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-g", "20",
          "-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-flush_packets", "1"},
         {}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(FormatInfo(c.format).name);
        for (const bool withSound : {false, true})
        {
            SCOPED_TRACE(withSound ? "with sound" : "without sound");
            Args expected = inputs;
            const bool sound = withSound && !c.sound.empty();
            if (sound)
                expected.insert(expected.end(), soundInput.begin(), soundInput.end());
            expected.insert(expected.end(), colours.begin(), colours.end());
            expected.insert(expected.end(), c.codecs.begin(), c.codecs.end());
            if (sound)
            {
                expected.insert(expected.end(), {"-map", "0:v", "-map", "1:a"});
                expected.insert(expected.end(), c.sound.begin(), c.sound.end());
            }
            expected.push_back(wxString("file:") + c.output);
            const auto job = Job("ffmpeg", wxSize(640, 480), 3000, c.output,
                                 withSound ? std::optional(kPcm) : std::nullopt,
                                 kDefaultFramesPerSecond, VideoQuality::High, c.format);
            EXPECT_EQ(EncoderArguments(job), expected);
        }
    }
    // The key frames follow the rate in every format: one a second in the
    // fragmented MP4s, every five seconds in the Matroska files.
    EXPECT_EQ(ValueAfter(EncoderArguments(Job("ffmpeg", wxSize(64, 48), 1, "v.mkv", std::nullopt,
                                              60, VideoQuality::High, VideoFormat::Mkv)),
                         "-g"),
              "300");
    EXPECT_EQ(ValueAfter(EncoderArguments(Job("ffmpeg", wxSize(64, 48), 1, "v.mp4", std::nullopt,
                                              60, VideoQuality::High, VideoFormat::Gif)),
                         "-g"),
              "60");
}

// Each quality reaches VP9's constant quality as it reaches x264's crf,
// about the same picture at each level; a GIF's recording is lossless at
// every level.
TEST(EncoderCommand, EachQualityReachesTheFormatsCodec)
{
    const struct
    {
        VideoQuality quality;
        const char* x264;
        const char* vp9;
    } cases[] = {
        {VideoQuality::Standard, "26", "42"},
        {VideoQuality::High, "20", "33"},
        {VideoQuality::VeryHigh, "16", "28"},
    };
    for (const auto& c : cases)
    {
        const auto args = [&](VideoFormat format) {
            return EncoderArguments(Job("ffmpeg", wxSize(640, 480), 3000, "v", std::nullopt,
                                        kDefaultFramesPerSecond, c.quality, format));
        };
        EXPECT_EQ(ValueAfter(args(VideoFormat::Mp4), "-crf"), c.x264);
        EXPECT_EQ(ValueAfter(args(VideoFormat::Mkv), "-crf"), c.x264);
        EXPECT_EQ(ValueAfter(args(VideoFormat::Webm), "-crf"), c.vp9);
        EXPECT_EQ(ValueAfter(args(VideoFormat::Gif), "-qp"), "0");
        EXPECT_EQ(ValueAfter(args(VideoFormat::Gif), "-crf"), "");
    }
}

// The speed chosen for the recording is x264's preset in the H.264
// formats; a GIF's lossless recording keeps its own, and VP9 has none.
TEST(EncoderCommand, TheSpeedIsTheH264FormatsPreset)
{
    const struct
    {
        VideoFormat format;
        bool followsSpeed;
        const char* ownPreset;  // otherwise; empty: no preset at all
    } cases[] = {
        {VideoFormat::Mp4, true, ""},
        {VideoFormat::Mkv, true, ""},
        {VideoFormat::Gif, false, "ultrafast"},
        {VideoFormat::Webm, false, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(FormatInfo(c.format).name);
        EXPECT_EQ(FollowsEncoderSpeed(c.format), c.followsSpeed);
        for (const EncoderSpeed speed :
             {EncoderSpeed::VeryFast, EncoderSpeed::SuperFast, EncoderSpeed::UltraFast})
        {
            EncoderJob job = Job("ffmpeg", wxSize(640, 480), 3000, "v", std::nullopt,
                                 kDefaultFramesPerSecond, VideoQuality::High, c.format);
            job.speed = speed;
            EXPECT_EQ(ValueAfter(EncoderArguments(job), "-preset"),
                      c.followsSpeed ? X264Preset(speed) : c.ownPreset)
                << X264Preset(speed);
        }
    }
}
