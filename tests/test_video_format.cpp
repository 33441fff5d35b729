// The formats as one description: their names both ways, and what the real
// encoder makes of each format's arguments. A picture and a sound that
// start at the same instant, the sound's time line moved as the program
// moves it for the format, come out of the file half a frame apart, as in
// an MP4, whatever the container adds between them.
#include "encoder/encoder_command.h"
#include "encoder/replay_command.h"
#include "encoder/video_format.h"
#include "media_probe.h"
#include "sound/sound_shift.h"
#include "sound_support.h"

#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/filename.h>

#include <cmath>
#include <cstdint>
#include <numeric>

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 48000;

class TempFolder
{
public:
    TempFolder()
    {
        m_path = wxFileName::CreateTempFileName("tarvion-formats-");
        wxRemoveFile(m_path);
        wxMkdir(m_path);
    }
    ~TempFolder() { wxFileName::Rmdir(m_path, wxPATH_RMDIR_RECURSIVE); }
    const wxString& Path() const { return m_path; }

private:
    wxString m_path;
};

void WriteFile(const wxString& path, const std::vector<uint8_t>& bytes)
{
    wxFFile file(path, "wb");
    file.Write(bytes.data(), bytes.size());
}

// Frames in I420 as the program sends them: dark, white from each flash on
// for half a second.
std::vector<uint8_t> Frames(wxSize size, int framesPerSecond, double seconds,
                            const std::vector<double>& flashes)
{
    const size_t luma = static_cast<size_t>(size.x) * size.y;
    std::vector<uint8_t> frames;
    const int count = static_cast<int>(seconds * framesPerSecond);
    for (int n = 0; n < count; ++n)
    {
        const double at = static_cast<double>(n) / framesPerSecond;
        bool white = false;
        for (double flash : flashes)
            white = white || (at >= flash && at < flash + 0.5);
        frames.insert(frames.end(), luma, white ? 235 : 16);
        frames.insert(frames.end(), luma / 2, 128);
    }
    return frames;
}

// 16-bit stereo at 48 kHz: silence, and a 1 kHz beep at half of full scale
// for 0.2 s from each beep on.
std::vector<uint8_t> Sound(double seconds, const std::vector<double>& beeps)
{
    std::vector<uint8_t> bytes;
    const long count = static_cast<long>(seconds * kRate);
    for (long k = 0; k < count; ++k)
    {
        int16_t sample = 0;
        for (double beep : beeps)
        {
            const long from = std::lround(beep * kRate);
            if (k >= from && k < from + kRate / 5)
                sample = static_cast<int16_t>(16384 * std::sin(2 * kPi * 1000 * (k - from) / kRate));
        }
        for (int channel = 0; channel < 2; ++channel)
        {
            bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
            bytes.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
        }
    }
    return bytes;
}

// The job's command line with its two connections replaced by files that
// hold what the program would send over them.
std::string CommandReading(const EncoderJob& job, const wxString& frames, const wxString& sound)
{
    std::vector<wxString> args = EncoderArguments(job);
    int input = 0;
    std::string command;
    for (size_t i = 0; i < args.size(); ++i)
    {
        wxString arg = args[i];
        if (i > 0 && args[i - 1] == "-i")
            arg = input++ == 0 ? frames : sound;
        command += (command.empty() ? "" : " ") + ShellQuote(arg);
    }
    return command + " 2>&1";
}
}

TEST(VideoFormats, NamesGoBothWaysAndNothingElseIsAFormat)
{
    for (const VideoFormatInfo& info : VideoFormats())
    {
        SCOPED_TRACE(info.name);
        EXPECT_EQ(VideoFormatNamed(info.name), info.format);
        EXPECT_EQ(&FormatInfo(info.format), &info);
    }
    EXPECT_EQ(VideoFormats().front().format, VideoFormat::Mp4);
    EXPECT_EQ(VideoFormatNames(), "mp4, mkv, webm, gif");
    for (const char* other : {"", "MP4", "avi", " mkv", "gif ", "mp4,mkv"})
        EXPECT_FALSE(VideoFormatNamed(other)) << other;
    // The file the user gets, and what the recording's encoder writes.
    EXPECT_EQ(RecordedExtension(VideoFormat::Mkv), "mkv");
    EXPECT_EQ(RecordedExtension(VideoFormat::Webm), "webm");
    EXPECT_EQ(RecordedExtension(VideoFormat::Gif), "mp4");
    EXPECT_FALSE(FormatInfo(VideoFormat::Gif).sound);
}

TEST(VideoFormats, TheSoundOfAnInstantComesOutWithItsPictureInEveryFormat)
{
    const wxSize size(160, 120);
    const double flash = 1.0;
    for (const VideoFormatInfo& info : VideoFormats())
    {
        if (!info.sound)
            continue;
        for (int framesPerSecond : {20, 60})
        {
            SCOPED_TRACE(std::string(info.name) + " at " + std::to_string(framesPerSecond));
            TempFolder folder;
            const wxString frames = folder.Path() + "/frames.yuv";
            const wxString sound = folder.Path() + "/sound.raw";
            const wxString output = folder.Path() + "/video." + info.extension;
            // Sample 0 is the sound captured that long before frame 0: the
            // beep of the flash's instant comes that much later in the sound.
            const double shift =
                SoundShiftMicros(PictureDelayMicros(info.format, framesPerSecond),
                                 framesPerSecond) /
                1e6;
            WriteFile(frames, Frames(size, framesPerSecond, 3, {flash}));
            WriteFile(sound, Sound(3 + shift, {flash + shift}));

            EncoderJob job{"/usr/bin/ffmpeg", size, framesPerSecond, VideoQuality::High, 1,
                           SoundInput{"s16le", kRate, 2}, output, info.format};
            const std::string said = RunCapture(CommandReading(job, frames, sound));
            ASSERT_TRUE(wxFileExists(output)) << said;

            const FlashesAndBeeps events = FindFlashesAndBeeps(output);
            ASSERT_EQ(events.flashes.size(), 1u);
            ASSERT_EQ(events.beeps.size(), 1u);
            // Half a frame, as the shift asks; the containers round times to
            // milliseconds.
            const double halfFrame = 0.5 / framesPerSecond;
            EXPECT_NEAR(events.beeps[0] - events.flashes[0], halfFrame, 0.004)
                << "flash at " << events.flashes[0] << " s, beep at " << events.beeps[0] << " s";
        }
    }
}

// The replay buffer's saves are in step too, in every format with sound:
// the buffer's encoder writes its pieces from the same picture and sound,
// the sound's time line moved as the program moves it for the buffer, and
// runs of pieces from the start, from the next piece and from further on
// are copied as a save copies them. Each flash and its beep come out half
// a frame apart, as in a recording, wherever the save starts.
TEST(VideoFormats, TheSoundOfAnInstantComesOutWithItsPictureInEverySave)
{
    const wxSize size(160, 120);
    const std::vector<double> flashes = {0.6, 3.6, 6.6, 9.6};
    const struct
    {
        long first;  // the save's first piece and its last
        long last;
    } saves[] = {{0, 4}, {1, 5}, {4, 9}};
    for (const VideoFormatInfo& info : VideoFormats())
    {
        if (!info.sound)
            continue;
        for (int framesPerSecond : {20, 60})
        {
            SCOPED_TRACE(std::string(info.name) + " at " + std::to_string(framesPerSecond));
            TempFolder folder;
            const wxString frames = folder.Path() + "/frames.yuv";
            const wxString sound = folder.Path() + "/sound.raw";
            const double shift =
                SoundShiftMicros(ReplayPictureDelayMicros(info.format), framesPerSecond) / 1e6;
            std::vector<double> beeps;
            for (double flash : flashes)
                beeps.push_back(flash + shift);
            WriteFile(frames, Frames(size, framesPerSecond, 12, flashes));
            WriteFile(sound, Sound(12 + shift, beeps));

            EncoderJob job{"/usr/bin/ffmpeg", size, framesPerSecond, VideoQuality::High, 1,
                           SoundInput{"s16le", kRate, 2}, wxString(), info.format};
            job.piecesFolder = folder.Path();
            // The encoder runs in the buffer's folder, and so does a copy.
            const std::string here = "cd " + ShellQuote(folder.Path()) + " && ";
            const std::string said = RunCapture(here + CommandReading(job, frames, sound));
            ASSERT_TRUE(wxFileExists(folder.Path() + "/" + ReplayPieceName(9, info.format)))
                << said;

            for (const auto& save : saves)
            {
                SCOPED_TRACE("pieces " + std::to_string(save.first) + " to " +
                             std::to_string(save.last));
                const wxString output = wxString::Format("%s/save%ld.%s", folder.Path(),
                                                         save.first, info.extension);
                ReplayCopyJob copy{"/usr/bin/ffmpeg", {}, true, output, info.format};
                for (long n = save.first; n <= save.last; ++n)
                    copy.pieces.push_back(ReplayPieceName(n, info.format));
                std::string command = here;
                for (const wxString& arg : ReplayCopyArguments(copy))
                    command += " " + ShellQuote(arg);
                const std::string copied = RunCapture(command + " 2>&1");
                ASSERT_TRUE(wxFileExists(output)) << copied;
                EXPECT_EQ(copied, "");

                const FlashesAndBeeps events = FindFlashesAndBeeps(output);
                const std::vector<double> offsets = BeepOffsets(events);
                ASSERT_FALSE(offsets.empty());
                // Half a frame, as the shift asks; the containers round
                // times to milliseconds.
                for (double offset : offsets)
                    EXPECT_NEAR(offset, 0.5 / framesPerSecond, 0.004);
                std::printf("%s at %d fps, pieces %ld to %ld: beep - flash %+.1f ms\n", info.name,
                            framesPerSecond, save.first, save.last, offsets[0] * 1000);
            }
        }
    }
}
