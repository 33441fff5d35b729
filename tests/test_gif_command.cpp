// The runs that make a GIF from a recording: their caps, their whole
// command lines, how far they tell they got, and what the real encoder
// makes with them from an intermediate of moving colours: the GIF's rate
// and width brought down to the caps and never up, and a palette made for
// the clip that keeps a colour ramp's steps apart.
#include "encoder/encoder_progress.h"
#include "encoder/gif_command.h"
#include "media_probe.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/gdicmn.h>

#include <set>

using namespace std::chrono_literals;

TEST(GifCommand, TheRateAndTheWidthComeDownToTheCapsAndNeverUp)
{
    const GifLimits defaults;
    const struct
    {
        int recordedRate, recordedWidth;
        GifLimits limits;
        int rate, scaledWidth;  // 0: kept as recorded
    } cases[] = {
        {20, 1920, defaults, 15, 960},
        {60, 961, defaults, 15, 960},
        {15, 960, defaults, 15, 0},
        {20, 640, defaults, 15, 0},
        {30, 1280, {10, 320}, 10, 320},
        {20, 800, {50, 2000}, 20, 0},
        {20, 800, {1, 16}, 1, 16},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(GifFrameRate(c.recordedRate, c.limits), c.rate) << c.recordedRate;
        EXPECT_EQ(GifScaledWidth(c.recordedWidth, c.limits), c.scaledWidth) << c.recordedWidth;
    }
}

TEST(GifCommand, BothRunsGiveTheirWholeCommandLines)
{
    GifJob job{"/opt/my tools/ffmpeg", "/v/.tarvion-AbC123/-Video1.mp4",
               "/v/.tarvion-AbC123/palette.png", "/v/-i \"x\".gif", 15, 960};
    EXPECT_EQ(GifPaletteArguments(job),
              (std::vector<wxString>{
                  "/opt/my tools/ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats",
                  "-nostdin", "-y", "-progress", "pipe:1",
                  "-i", "file:/v/.tarvion-AbC123/-Video1.mp4",
                  "-filter_complex",
                  "[0:v]fps=15,scale=960:-1:flags=lanczos,split[frames][counted];"
                  "[counted]palettegen=stats_mode=full[palette]",
                  "-map", "[palette]", "-f", "image2", "-update", "1",
                  "file:/v/.tarvion-AbC123/palette.png",
                  "-map", "[frames]", "-f", "null", "-",
              }));
    EXPECT_EQ(GifArguments(job),
              (std::vector<wxString>{
                  "/opt/my tools/ffmpeg", "-hide_banner", "-loglevel", "error", "-nostats",
                  "-nostdin", "-y", "-progress", "pipe:1",
                  "-i", "file:/v/.tarvion-AbC123/-Video1.mp4",
                  "-f", "image2", "-pattern_type", "none",
                  "-i", "file:/v/.tarvion-AbC123/palette.png",
                  "-filter_complex",
                  "[0:v]fps=15,scale=960:-1:flags=lanczos[frames];"
                  "[frames][1:v]paletteuse=dither=sierra2_4a:diff_mode=rectangle",
                  "-gifflags", "-transdiff",
                  "file:/v/-i \"x\".gif",
              }));
    // A picture as narrow as the cap keeps its size.
    job.width = 0;
    job.framesPerSecond = 10;
    EXPECT_EQ(GifArguments(job)[18],
              "[0:v]fps=10[frames];[frames][1:v]paletteuse=dither=sierra2_4a:diff_mode=rectangle");
}

TEST(EncoderProgress, TheLatestTimeToldInPiecesOfAnyLength)
{
    const std::string said =
        "frame=0\nout_time_us=N/A\nprogress=continue\n"
        "frame=12\nout_time_us=600000\nout_time=00:00:00.600000\nprogress=continue\n"
        "frame=40\r\nout_time_us=2000000\r\nprogress=end\n";
    for (size_t piece : {1u, 7u, 1000u})
    {
        SCOPED_TRACE(piece);
        EncoderProgress progress;
        EXPECT_FALSE(progress.Time());
        std::vector<std::optional<std::chrono::microseconds>> seen;
        for (size_t at = 0; at < said.size(); at += piece)
        {
            progress.Append(wxString::FromUTF8(said.substr(at, piece)));
            if (seen.empty() || seen.back() != progress.Time())
                seen.push_back(progress.Time());
        }
        if (piece == 1)
        {
            EXPECT_EQ(seen, (std::vector<std::optional<std::chrono::microseconds>>{
                                std::nullopt, 600000us, 2000000us}));
        }
        EXPECT_EQ(progress.Time(), 2000000us);
        EXPECT_TRUE(progress.Ended());
    }
    EXPECT_DOUBLE_EQ(ShareDone(std::nullopt, 4s), 0);
    EXPECT_DOUBLE_EQ(ShareDone(1s, 4s), 0.25);
    EXPECT_DOUBLE_EQ(ShareDone(5s, 4s), 1);
    EXPECT_DOUBLE_EQ(ShareDone(1s, 0s), 0);
}

namespace
{
// The colours of the GIF's frames, as a player draws them.
std::set<uint32_t> ColoursOf(const wxString& gif, size_t& frames, int& width, int& height)
{
    auto probe = ProbeVideo(gif);
    width = std::atoi(probe["width"].c_str());
    height = std::atoi(probe["height"].c_str());
    const std::vector<unsigned char> pixels = DecodeFrames(gif);
    const size_t frameBytes = static_cast<size_t>(width) * height * 3;
    frames = frameBytes ? pixels.size() / frameBytes : 0;
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3)
        colours.insert(pixels[i] << 16 | pixels[i + 1] << 8 | pixels[i + 2]);
    return colours;
}
}

// An intermediate as a GIF recording writes it (lossless H.264 in a
// fragmented MP4): a ramp of 64 colours over the picture, and a block that
// moves across it at every frame.
TEST(GifCommand, TheRealEncoderMakesAGifWithinTheCapsAndWithTheClipsColours)
{
    const wxString folder = wxFileName::CreateTempFileName("tarvion-gif-");
    wxRemoveFile(folder);
    ASSERT_TRUE(wxMkdir(folder));
    const struct
    {
        int rate;
        wxSize size;
        GifLimits limits;
        int gifRate;
        wxSize gifSize;
        // The folder the files are in, inside the test's: a % in its name
        // is no pattern, and the folder it would stand for gets nothing.
        const char* place;
        const char* patternOf;
    } cases[] = {
        {30, {1280, 720}, GifLimits(), 15, {960, 540}, "", ""},
        {15, {640, 360}, GifLimits(), 15, {640, 360}, "/1%d", "/11"},
        {20, {640, 480}, {10, 320}, 10, {320, 240}, "", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.rate) + " fps, " + std::to_string(c.size.x) + " wide");
        const wxString place = folder + c.place;
        const wxString decoy = folder + c.patternOf;
        ASSERT_TRUE(wxDirExists(place) || wxMkdir(place));
        ASSERT_TRUE(wxDirExists(decoy) || wxMkdir(decoy));
        const wxString recording = place + "/recording.mp4";
        const std::string made = RunCapture(
            "ffmpeg -v error -nostdin -y -f lavfi -i 'nullsrc=s=" + std::to_string(c.size.x) +
            "x" + std::to_string(c.size.y) + ":r=" + std::to_string(c.rate) +
            ":d=3,geq=r=trunc(X*64/W)*4:g=255-trunc(X*64/W)*4:b=128+60*sin(Y/20)[ramp];"
            "color=white:s=40x40:r=" + std::to_string(c.rate) + "[block];"
            "[ramp][block]overlay=x=mod(n*8\\,W-40):y=H/3:shortest=1,format=yuv420p' "
            "-c:v libx264 -preset ultrafast -qp 0 -movflags +frag_keyframe+empty_moov " +
            ShellQuote(recording) + " 2>&1");
        ASSERT_TRUE(wxFileExists(recording)) << made;

        GifJob job;
        job.encoderPath = "/usr/bin/ffmpeg";
        job.recording = recording;
        job.palette = place + "/palette.png";
        job.output = place + "/clip.gif";
        job.framesPerSecond = GifFrameRate(c.rate, c.limits);
        job.width = GifScaledWidth(c.size.x, c.limits);
        for (const auto& args : {GifPaletteArguments(job), GifArguments(job)})
        {
            std::string command;
            for (const wxString& arg : args)
                command += ShellQuote(arg) + " ";
            EncoderProgress progress;
            progress.Append(wxString::FromUTF8(RunCapture(command + "2>/dev/null")));
            EXPECT_TRUE(progress.Ended());
            EXPECT_NEAR(ShareDone(progress.Time(), 3s), 1.0, 0.1);
        }
        auto probe = ProbeVideo(job.output);
        EXPECT_EQ(probe["codec_name"], "gif");
        EXPECT_EQ(probe["r_frame_rate"], std::to_string(c.gifRate) + "/1");
        size_t frames = 0;
        int width = 0, height = 0;
        const std::set<uint32_t> colours = ColoursOf(job.output, frames, width, height);
        EXPECT_EQ(wxSize(width, height), c.gifSize);
        EXPECT_NEAR(static_cast<double>(frames), 3.0 * c.gifRate, 2);
        // The ramp's 64 steps and the block, not a fixed palette's few.
        EXPECT_GT(colours.size(), 16u);
        if (decoy != place)
        {
            EXPECT_FALSE(wxFileExists(decoy + "/palette.png"));
            EXPECT_TRUE(wxFileExists(job.palette));
        }
    }
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}
