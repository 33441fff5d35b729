// The encoder's whole command line built from one description of the run:
// with and without sound, values that stay whole, the rate and the quality,
// the output last.
#include "encoder/encoder_command.h"
#include "encoder/replay_command.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
using Args = std::vector<wxString>;

const SoundInput kPcm{"s16le", 48000, 2};

EncoderJob Job(const wxString& encoder, wxSize size, int port, const wxString& output,
               std::optional<SoundInput> sound = std::nullopt,
               int framesPerSecond = kDefaultFramesPerSecond,
               VideoQuality quality = VideoQuality::High)
{
    return EncoderJob{encoder, size, framesPerSecond, quality, port, sound, output};
}

wxString ValueAfter(const Args& args, const char* option)
{
    const auto at = std::find(args.begin(), args.end(), option);
    return at == args.end() || at + 1 == args.end() ? wxString() : *(at + 1);
}
}

TEST(EncoderCommand, EachRunGivesItsWholeCommandLine)
{
    const struct
    {
        const char* name;
        EncoderJob job;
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
        ASSERT_FALSE(args.empty());
        EXPECT_EQ(args.front(), c.job.encoderPath);
        EXPECT_EQ(args.back(), "file:" + c.job.output);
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
    for (const std::optional<SoundInput>& sound : {std::optional<SoundInput>(), std::optional(kPcm)})
    {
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
            ASSERT_EQ(args.size(), today.size());
            for (size_t i = 0; i < args.size(); ++i)
            {
                if (i > 0 && (today[i - 1] == "-framerate" || today[i - 1] == "-g" ||
                              today[i - 1] == "-crf"))
                    continue;
                EXPECT_EQ(args[i], today[i]) << i;
            }
        }
    }
}

// The replay buffer's encoder is a recording's with another output: a key
// frame at every whole second, no fragmented file, and the pieces and their
// list in the folder, whose % stays a character of its name.
TEST(EncoderCommand, TheReplayBufferWritesPiecesInsteadOfAFile)
{
    EncoderJob job = Job("/usr/bin/ffmpeg", wxSize(320, 240), 8765, "/ignored.mp4", kPcm);
    const Args recording = EncoderArguments(job);
    job.piecesFolder = "/run/user/1000/100% mine/tarvion-replay-Ab12Cd";
    const Args buffer = EncoderArguments(job);

    const Args tail = {
        "-force_key_frames", "expr:gte(t,n_forced)",
        "-map", "0:v", "-map", "1:a", "-c:a", "aac",
        "-f", "segment", "-segment_time", "1", "-segment_format", "mpegts",
        "-segment_list", "file:/run/user/1000/100% mine/tarvion-replay-Ab12Cd/pieces.csv",
        "-segment_list_type", "csv", "-segment_list_flags", "+live",
        "-segment_list_size", "30",
        "file:/run/user/1000/100%% mine/tarvion-replay-Ab12Cd/piece%08d.ts",
    };
    ASSERT_GT(buffer.size(), tail.size());
    EXPECT_EQ(Args(buffer.end() - tail.size(), buffer.end()), tail);
    // Everything before is the recording's: the same capture, sound,
    // codecs, quality and key frames.
    const auto movflags = std::find(recording.begin(), recording.end(), "-movflags");
    ASSERT_NE(movflags, recording.end());
    EXPECT_EQ(Args(buffer.begin(), buffer.end() - tail.size()), Args(recording.begin(), movflags));
    EXPECT_EQ(std::count(buffer.begin(), buffer.end(), "-movflags"), 0);
}

TEST(EncoderCommand, ASaveCopiesItsPiecesAsOneStreamIntoARecordingsContainer)
{
    const ReplayCopyJob withSound{"/usr/bin/ffmpeg",
                                  {"piece00000016.ts", "piece00000017.ts"},
                                  true,
                                  "/home/me/-my videos/Video20260101120000.mp4"};
    EXPECT_EQ(ReplayCopyArguments(withSound),
              (Args{"/usr/bin/ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats",
                    "-nostdin", "-y", "-i", "concat:piece00000016.ts|piece00000017.ts", "-map",
                    "0", "-c", "copy", "-bsf:a", "aac_adtstoasc", "-movflags",
                    "+frag_keyframe+empty_moov+default_base_moof",
                    "file:/home/me/-my videos/Video20260101120000.mp4"}));
    ReplayCopyJob silent = withSound;
    silent.sound = false;
    const Args args = ReplayCopyArguments(silent);
    EXPECT_EQ(std::count(args.begin(), args.end(), "-bsf:a"), 0);
    EXPECT_EQ(ValueAfter(args, "-c"), "copy");
}
