// The formats as one description: their names both ways, and what the real
// encoder makes of each format's arguments. A picture and a sound that
// start at the same instant, the sound's time line moved as the program
// moves it for the format, come out of the file half a frame apart, as in
// an MP4, whatever the container adds between them.
#include "encoder/encoder_command.h"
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

// Frames in I420 as the program sends them: dark, white from `flash` on for
// half a second.
std::vector<uint8_t> Frames(wxSize size, int framesPerSecond, double seconds, double flash)
{
    const size_t luma = static_cast<size_t>(size.x) * size.y;
    std::vector<uint8_t> frames;
    const int count = static_cast<int>(seconds * framesPerSecond);
    for (int n = 0; n < count; ++n)
    {
        const double at = static_cast<double>(n) / framesPerSecond;
        const uint8_t y = at >= flash && at < flash + 0.5 ? 235 : 16;
        frames.insert(frames.end(), luma, y);
        frames.insert(frames.end(), luma / 2, 128);
    }
    return frames;
}

// 16-bit stereo at 48 kHz: silence, and a 1 kHz beep at half of full scale
// for 0.2 s from `beep` on.
std::vector<uint8_t> Sound(double seconds, double beep)
{
    std::vector<uint8_t> bytes;
    const long count = static_cast<long>(seconds * kRate);
    const long from = std::lround(beep * kRate);
    for (long k = 0; k < count; ++k)
    {
        const bool on = k >= from && k < from + kRate / 5;
        const int16_t sample =
            on ? static_cast<int16_t>(16384 * std::sin(2 * kPi * 1000 * (k - from) / kRate)) : 0;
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
            WriteFile(frames, Frames(size, framesPerSecond, 3, flash));
            WriteFile(sound, Sound(3 + shift, flash + shift));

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
