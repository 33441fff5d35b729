// Recording from end to end with the real encoder: Start recording through
// the menu command, a known picture at the top-left of the virtual screen,
// Stop recording, then the MP4 file read back with ffprobe and decoded.
#include "gui_support.h"
#include "media_probe.h"
#include "pattern_window.h"

#include "app/ids.h"
#include "x11/x11_connection.h"

#include <wx/dcclient.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/regex.h>
#include <wx/statusbr.h>
#include <wx/menu.h>
#include <wx/timer.h>

#include <sys/stat.h>

#include <cmath>
#include <set>
#include <cstdlib>

namespace
{
using Clock = std::chrono::steady_clock;

class Recording : public GuiTest
{
protected:
    // A folder for the videos, created under the test's temporary folder.
    wxString MakeFolder(const wxString& name)
    {
        const wxString folder = m_tempDir + "/" + name;
        EXPECT_TRUE(wxMkdir(folder));
        return folder;
    }

    // A small shell script that runs the real encoder: a stand-in for an
    // encoder installed in a folder with a blank in its name.
    wxString MakeWrapper(const wxString& path)
    {
        return WriteScript(path, "exec /usr/bin/ffmpeg \"$@\"");
    }

    static wxArrayString Videos(const wxString& folder)
    {
        wxArrayString files;
        wxDir::GetAllFiles(folder, &files, "*.mp4", wxDIR_FILES);
        return files;
    }

    static bool Streaming(Controle* frame)
    {
        return IsStreaming(*frame);
    }

    // No encoder left, running or unreaped.
    static bool EncodersGone() { return Children().empty(); }

    static void ExpectNoZombies()
    {
        for (const ChildProcess& child : Children())
            EXPECT_NE(child.state, 'Z') << "unreaped child " << child.pid << " " << child.command;
    }
};

struct Rgb
{
    int r, g, b;
};

Rgb PixelAt(const std::vector<unsigned char>& frames, size_t frame, const wxSize& size, int x, int y)
{
    const size_t at = frame * size.x * size.y * 3 + (static_cast<size_t>(y) * size.x + x) * 3;
    return Rgb{frames[at], frames[at + 1], frames[at + 2]};
}

bool Near(const Rgb& a, const wxColour& b, int tolerance = 40)
{
    return std::abs(a.r - b.Red()) <= tolerance && std::abs(a.g - b.Green()) <= tolerance &&
           std::abs(a.b - b.Blue()) <= tolerance;
}

std::string Describe(const Rgb& c)
{
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

const wxColour kBackgroundA(230, 230, 60);
const wxColour kBackgroundB(60, 60, 60);

// A borderless window at the screen's corner painting squares of known
// colours: the primaries, the secondaries, white, and a ramp of greys from
// black to white.
class ColourChart : public wxFrame
{
public:
    static constexpr int kSquare = 40;
    static constexpr int kColumns = 8;

    ColourChart()
        : wxFrame(nullptr, wxID_ANY, "colours", wxPoint(0, 0), Size(),
                  wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            for (size_t i = 0; i < Colours().size(); ++i)
            {
                dc.SetPen(*wxTRANSPARENT_PEN);
                dc.SetBrush(wxBrush(Colours()[i]));
                dc.DrawRectangle(Square(i));
            }
        });
        Show();
        Move(0, 0);
    }

    static const std::vector<wxColour>& Colours()
    {
        static const std::vector<wxColour> colours = [] {
            std::vector<wxColour> c = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},
                                       {0, 255, 255}, {255, 0, 255}, {255, 255, 0},
                                       {255, 255, 255}};
            for (int grey = 0; grey <= 256; grey += 32)
            {
                const int g = std::min(grey, 255);
                c.emplace_back(g, g, g);
            }
            return c;
        }();
        return colours;
    }

    static wxRect Square(size_t i)
    {
        return wxRect(static_cast<int>(i % kColumns) * kSquare,
                      static_cast<int>(i / kColumns) * kSquare, kSquare, kSquare);
    }

    static wxSize Size()
    {
        const int rows = static_cast<int>((Colours().size() + kColumns - 1) / kColumns);
        return wxSize(kColumns * kSquare, rows * kSquare);
    }
};
}

TEST_F(Recording, RecordsThePictureIntoAPlayableVideoAsLongAsTheClock)
{
    struct Case
    {
        const char* name;
        const char* folder;
        const char* wrapper;  // an encoder script under the temporary folder, or none
        wxSize size;
        wxSize videoSize;
    };
    const Case cases[] = {
        {"plain", "videos", nullptr, {320, 240}, {320, 240}},
        {"blanks in folder and encoder", "my videos", "my tools/ff mpeg", {320, 240}, {320, 240}},
        {"odd size", "odd", nullptr, {321, 241}, {322, 242}},
        // Default presets that need the fast grabber and encoder settings.
        {"1280 x 960", "sd", nullptr, {1280, 960}, {1280, 960}},
        {"1920 x 1080", "hd", nullptr, {1920, 1080}, {1920, 1080}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString folder = MakeFolder(c.folder);
        const wxString encoder =
            c.wrapper ? MakeWrapper(m_tempDir + "/" + c.wrapper) : wxString("/usr/bin/ffmpeg");
        // The stored folder has no trailing separator: it must still be
        // joined with one.
        WriteCompleteIni(FreePort(), folder, c.size, encoder);

        auto* pattern = new PatternWindow(c.size, 32);
        ASSERT_TRUE(WaitFor([&] { return pattern->IsShownOnScreen(); }));
        Controle* frame = new Controle();

        const wxDateTime startedAt = wxDateTime::Now();
        RunCommand(frame, ID_START);
        ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }, std::chrono::seconds(20)));
        const auto streamingSince = Clock::now();
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "1 Video created");

        // A changing picture for four seconds.
        int flips = 0;
        while (Clock::now() - streamingSince < std::chrono::seconds(4))
        {
            pattern->SetBackground(flips++ % 2 ? kBackgroundB : kBackgroundA);
            PumpEvents(std::chrono::milliseconds(400));
        }
        // The frames owed are those due up to the press: the clock stops
        // there, not once the command returns (slower in a sanitizer build).
        const double clockSeconds =
            std::chrono::duration<double>(Clock::now() - streamingSince).count();
        RunCommand(frame, ID_STOP);

        ASSERT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));
        ExpectNoZombies();
        CloseAndDestroy(frame);

        // One file, named after the local time of the start, in the folder.
        const wxArrayString videos = Videos(folder);
        ASSERT_EQ(videos.size(), 1u);
        const wxString name = wxFileName(videos[0]).GetFullName();
        EXPECT_TRUE(wxRegEx("^Video[0-9]{14}\\.mp4$").Matches(name)) << name;
        const wxString stamp = name.Mid(5, 14);
        const wxString earliest = startedAt.Format("%Y%m%d%H%M%S");
        EXPECT_GE(stamp, earliest) << name;
        EXPECT_LE(stamp, wxDateTime::Now().Format("%Y%m%d%H%M%S")) << name;

        auto probe = ProbeVideo(videos[0]);
        EXPECT_EQ(probe["codec_name"], "h264");
        EXPECT_EQ(probe["pix_fmt"], "yuv420p");
        EXPECT_EQ(probe["r_frame_rate"], "20/1");
        EXPECT_EQ(probe["width"], std::to_string(c.videoSize.x));
        EXPECT_EQ(probe["height"], std::to_string(c.videoSize.y));
        const double duration = std::atof(probe["duration"].c_str());
        EXPECT_NEAR(duration, clockSeconds, clockSeconds * 0.02)
            << "video " << duration << " s, clock " << clockSeconds << " s";

        // The known places hold their colours in every frame, and the
        // background changes along the video.
        const std::vector<unsigned char> frames = DecodeFrames(videos[0]);
        const size_t frameBytes = static_cast<size_t>(c.videoSize.x) * c.videoSize.y * 3;
        ASSERT_GT(frames.size(), 0u);
        ASSERT_EQ(frames.size() % frameBytes, 0u);
        const size_t count = frames.size() / frameBytes;
        bool sawA = false, sawB = false;
        for (size_t n = 0; n < count; ++n)
        {
            const Rgb topLeft = PixelAt(frames, n, c.videoSize, 16, 16);
            const Rgb topRight = PixelAt(frames, n, c.videoSize, c.size.x - 16, 16);
            const Rgb secondRow = PixelAt(frames, n, c.videoSize, 16, 48);
            EXPECT_TRUE(Near(topLeft, PatternWindow::TopLeft)) << n << " " << Describe(topLeft);
            EXPECT_TRUE(Near(topRight, PatternWindow::TopRight)) << n << " " << Describe(topRight);
            EXPECT_TRUE(Near(secondRow, PatternWindow::SecondRow)) << n << " " << Describe(secondRow);
            const Rgb middle = PixelAt(frames, n, c.videoSize, c.size.x / 2, c.size.y / 2);
            sawA = sawA || Near(middle, kBackgroundA);
            sawB = sawB || Near(middle, kBackgroundB);
        }
        EXPECT_TRUE(sawA && sawB);
    }
}

namespace
{
const wxColour kPausedColour(200, 30, 200);

// A pixel as the X server shows it now, read on a connection of the test's
// own: what any grab of the screen from then on sees.
Rgb ScreenPixel(int x, int y)
{
    const X11Connection connection("");
    const XcbReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        connection,
        xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, connection.Root(),
                      static_cast<int16_t>(x), static_cast<int16_t>(y), 1, 1, ~0u),
        nullptr));
    if (!image || xcb_get_image_data_length(image.get()) < 3)
        return Rgb{-1, -1, -1};
    const uint8_t* bgr = xcb_get_image_data(image.get());
    return Rgb{bgr[2], bgr[1], bgr[0]};
}

// Paints the background and waits until the screen shows it.
void ShowBackground(PatternWindow* pattern, const wxSize& size, const wxColour& colour)
{
    pattern->SetBackground(colour);
    ASSERT_TRUE(WaitFor([&] { return Near(ScreenPixel(size.x / 2, size.y / 2), colour, 4); }))
        << Describe(ScreenPixel(size.x / 2, size.y / 2));
}

double SecondsBetween(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double>(to - from).count();
}
}

// A pause, through the menu, and a resume through Ctrl+Alt+P: the screen
// shows another colour all the while, and no frame of the video shows it; the video is as long as the time recorded, before and
// after the pause, at the frame rate, its frames in order. While paused the
// encoder waits, its file so far plays, and the status bar and the menu say
// so. A stop while paused writes the video as it stood. The same in WebM,
// and in a GIF, whose recording plays while paused and whose frames come at
// its own rate.
TEST_F(Recording, APausedStretchIsLeftOutOfTheVideo)
{
    const struct
    {
        const char* name;
        const char* format;
        int rate;     // of the video written
        bool resume;  // or stop while paused
    } cases[] = {{"paused and resumed", "mp4", 20, true},
                 {"stopped while paused", "mp4", 20, false},
                 {"WebM paused and resumed", "webm", 20, true},
                 {"GIF paused and resumed", "gif", 15, true}};
    const wxSize size(320, 240);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const wxString folder = MakeFolder(wxString(c.format) + (c.resume ? "-resumed" : "-stopped"));
        WriteCompleteIni(FreePort(), folder, size);
        WriteIni(ReadIni() + "formatVideo=" + c.format + "\n");
        auto* pattern = new PatternWindow(size, 32);
        ASSERT_TRUE(WaitFor([&] { return pattern->IsShownOnScreen(); }));
        ShowBackground(pattern, size, kBackgroundA);
        Controle* frame = new Controle();
        wxMenu* menu = VideoMenu(frame);
        EXPECT_FALSE(menu->IsEnabled(ID_PAUSE));
        EXPECT_EQ(menu->GetLabelText(ID_PAUSE), "Pause recording");

        RunCommand(frame, ID_START);
        ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }, std::chrono::seconds(20)));
        const auto streamingSince = Clock::now();
        EXPECT_TRUE(menu->IsEnabled(ID_PAUSE));
        PumpEvents(std::chrono::milliseconds(2500));

        const auto pausedAt = Clock::now();
        RunCommand(frame, ID_PAUSE);
        EXPECT_TRUE(frame->GetRecorder().IsPaused());
        EXPECT_EQ(menu->GetLabelText(ID_PAUSE), "Resume recording");
        EXPECT_EQ(PaneLinesWith(*frame, "Recording paused"), 1) << PaneText(*frame);
        ShowBackground(pattern, size, kPausedColour);
        // The file so far plays while the encoder waits on its connection
        // (a GIF's recording in its private folder, beside the folder's
        // lock).
        wxArrayString recording;
        wxDir::GetAllFiles(folder, &recording, "Video*", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        ASSERT_EQ(recording.size(), 1u);
        EXPECT_TRUE(WaitFor([&] {
            return DecodeFrames(recording[0]).size() >= 18 * static_cast<size_t>(size.x) * size.y * 3;
        })) << "the file does not play while paused";
        const wxString pausedText = frame->GetStatusBar()->GetStatusText(0);
        EXPECT_TRUE(pausedText.StartsWith("Paused 0:0")) << pausedText;
        PumpEvents(std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::seconds(2) - (Clock::now() - pausedAt)));
        // The time recorded stands still.
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), pausedText);
        EXPECT_NEAR(frame->GetRecorder().ElapsedSeconds(), SecondsBetween(streamingSince, pausedAt),
                    1.0);
        EXPECT_TRUE(Streaming(frame));
        EXPECT_EQ(EncodersRunning(*frame), 1u);

        double recorded = SecondsBetween(streamingSince, pausedAt);
        if (c.resume)
        {
            ShowBackground(pattern, size, kBackgroundB);
            // Resumed from the keyboard, as from any window.
            ASSERT_EQ(std::system("xdotool key ctrl+alt+p"), 0);
            ASSERT_TRUE(WaitFor([&] { return !frame->GetRecorder().IsPaused(); }));
            const auto resumedAt = Clock::now();
            EXPECT_EQ(menu->GetLabelText(ID_PAUSE), "Pause recording");
            EXPECT_EQ(PaneLinesWith(*frame, "Recording resumed."), 1) << PaneText(*frame);
            PumpEvents(std::chrono::seconds(2));
            recorded += SecondsBetween(resumedAt, Clock::now());
            // The time recorded goes on from where it stood.
            EXPECT_TRUE(frame->GetStatusBar()->GetStatusText(0).StartsWith("Recording 0:0"));
            EXPECT_NEAR(frame->GetRecorder().ElapsedSeconds(), recorded, 1.0);
        }
        RunCommand(frame, ID_STOP);
        ASSERT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));
        EXPECT_EQ(PaneLinesWith(*frame, "could not be sent"), 0) << PaneText(*frame);
        EXPECT_FALSE(frame->GetRecorder().IsPaused());
        ASSERT_TRUE(WaitFor([&] { return frame->GetRecorder().ConversionsRunning() == 0; },
                            std::chrono::seconds(60)));
        CloseAndDestroy(frame);

        wxArrayString written;
        wxDir::GetAllFiles(folder, &written, "", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        ASSERT_EQ(written.size(), 1u);
        const wxString video = written[0];
        EXPECT_TRUE(video.EndsWith(wxString(".") + c.format)) << video;
        auto probe = ProbeVideo(video);
        EXPECT_EQ(probe["r_frame_rate"], std::to_string(c.rate) + "/1");
        const double duration = std::atof(probe["duration"].c_str());
        EXPECT_NEAR(duration, recorded, 0.1 + recorded * 0.02)
            << "video " << duration << " s, recorded " << recorded << " s";

        const std::vector<unsigned char> frames = DecodeFrames(video);
        const size_t frameBytes = static_cast<size_t>(size.x) * size.y * 3;
        ASSERT_GT(frames.size(), 0u);
        const size_t count = frames.size() / frameBytes;
        EXPECT_NEAR(static_cast<double>(count) / c.rate, duration, 0.07) << count << " frames";
        // Before the pause A, after it B, never the pause's colour.
        size_t framesA = 0, framesB = 0;
        for (size_t n = 0; n < count; ++n)
        {
            const Rgb middle = PixelAt(frames, n, size, size.x / 2, size.y / 2);
            EXPECT_FALSE(Near(middle, kPausedColour)) << "frame " << n << " shows the pause";
            if (Near(middle, kBackgroundA))
            {
                ++framesA;
                EXPECT_EQ(framesB, 0u) << "frame " << n << " from before the pause came after it";
            }
            framesB += Near(middle, kBackgroundB);
        }
        EXPECT_EQ(framesA + framesB, count);
        EXPECT_NEAR(static_cast<double>(framesA) / c.rate, SecondsBetween(streamingSince, pausedAt),
                    0.15);
    }
}

// Closing the window stops the recording as Stop does; the window goes once
// the encoder has its frames, and for a GIF once the GIF is made, so that
// the program does not end with the recording still waiting in its private
// folder.
TEST_F(Recording, ClosingTheWindowDuringARecordingCompletesTheFile)
{
    for (const char* format : {"mp4", "gif"})
    {
        SCOPED_TRACE(format);
        const wxString folder = MakeFolder(wxString("closed-") + format);
        WriteCompleteIni(FreePort(), folder + "/", wxSize(320, 240));
        WriteIni(ReadIni() + "formatVideo=" + format + "\n");
        Controle* frame = new Controle();
        RunCommand(frame, ID_START);
        ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }, std::chrono::seconds(20)));
        const auto since = Clock::now();
        PumpEvents(std::chrono::seconds(2));

        frame->Close(true);
        const double clockSeconds = std::chrono::duration<double>(Clock::now() - since).count();
        ASSERT_TRUE(WaitFor([] { return wxTopLevelWindows.empty(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(WaitFor(EncodersGone, std::chrono::seconds(30)));
        ExpectNoZombies();

        wxArrayString videos;
        wxDir::GetAllFiles(folder, &videos, "", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
        ASSERT_EQ(videos.size(), 1u);
        EXPECT_TRUE(videos[0].EndsWith(wxString(".") + format)) << videos[0];
        auto probe = ProbeVideo(videos[0]);
        EXPECT_EQ(probe["codec_name"], std::string(format) == "gif" ? "gif" : "h264");
        EXPECT_NEAR(std::atof(probe["duration"].c_str()), clockSeconds, 0.1);
        EXPECT_FALSE(DecodeFrames(videos[0]).empty());
    }
}

TEST_F(Recording, StopBeforeTheEncoderConnectsStartsNoRecording)
{
    const wxString folder = MakeFolder("videos");
    WriteCompleteIni(FreePort(), folder + "/", wxSize(160, 120));
    Controle* frame = new Controle();

    RunCommand(frame, ID_START);
    RunCommand(frame, ID_STOP);
    EXPECT_NE(PaneText(*frame).Find("Stopping the encoder that had not started recording yet."),
              wxNOT_FOUND)
        << PaneText(*frame);
    ASSERT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(20)));
    PumpEvents(std::chrono::milliseconds(500));
    EXPECT_TRUE(NoStream(*frame));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "0 Video created");
    EXPECT_TRUE(Videos(folder).empty());

    // Stop twice with nothing running changes nothing; the next Start works.
    RunCommand(frame, ID_STOP);
    RunCommand(frame, ID_STOP);
    RunCommand(frame, ID_START);
    ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }, std::chrono::seconds(20)));
    PumpEvents(std::chrono::seconds(1));
    RunCommand(frame, ID_STOP);
    ASSERT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));
    EXPECT_EQ(Videos(folder).size(), 1u);
    ExpectNoZombies();
    CloseAndDestroy(frame);
}

// The colours a recording plays back are those of the screen: pure colours
// and a grey ramp, decoded from the file, within the tolerance of the checks
// above, and the file says which matrix, range, primaries and transfer its
// frames were made with. The middle of a flat square comes back within a few
// steps; a file tagged with another matrix or range than the frames were
// made with plays some of these colours 16 to 25 steps off, which the
// tolerance of the checks above would let through, and the closer bound
// below does not.
TEST_F(Recording, PlaysBackTheScreensColours)
{
    const wxString folder = MakeFolder("colours");
    const wxSize size = ColourChart::Size();
    WriteCompleteIni(FreePort(), folder, size);
    auto* chart = new ColourChart();
    ASSERT_TRUE(WaitFor([&] { return chart->IsShownOnScreen(); }));
    PumpEvents(std::chrono::milliseconds(200));

    Controle* frame = new Controle();
    RunCommand(frame, ID_START);
    ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }, std::chrono::seconds(20)));
    PumpEvents(std::chrono::seconds(1));
    RunCommand(frame, ID_STOP);
    ASSERT_TRUE(WaitFor([&] { return EncodersRunning(*frame) == 0; }, std::chrono::seconds(30)));
    CloseAndDestroy(frame);

    const wxArrayString videos = Videos(folder);
    ASSERT_EQ(videos.size(), 1u);
    auto probe = ProbeVideo(videos[0]);
    EXPECT_EQ(probe["pix_fmt"], "yuv420p");
    EXPECT_EQ(probe["color_space"], "smpte170m");
    EXPECT_EQ(probe["color_range"], "tv");
    EXPECT_EQ(probe["color_primaries"], "bt709");
    EXPECT_EQ(probe["color_transfer"], "iec61966-2-1");

    const std::vector<unsigned char> frames = DecodeFrames(videos[0]);
    const size_t frameBytes = static_cast<size_t>(size.x) * size.y * 3;
    ASSERT_GT(frames.size(), 0u);
    ASSERT_EQ(frames.size() % frameBytes, 0u);
    const size_t last = frames.size() / frameBytes - 1;
    const int kFlatTolerance = 10;
    int worst = 0;
    for (size_t i = 0; i < ColourChart::Colours().size(); ++i)
    {
        const wxColour& painted = ColourChart::Colours()[i];
        const wxRect square = ColourChart::Square(i);
        // The middle of the square, away from the edges the encoder blurs.
        for (int y = square.y + 12; y < square.GetBottom() - 12; y += 4)
        {
            for (int x = square.x + 12; x < square.GetRight() - 12; x += 4)
            {
                const Rgb played = PixelAt(frames, last, size, x, y);
                EXPECT_TRUE(Near(played, painted))
                    << "at " << x << "," << y << ": " << Describe(played) << " for "
                    << painted.GetAsString(wxC2S_CSS_SYNTAX);
                EXPECT_TRUE(Near(played, painted, kFlatTolerance))
                    << "at " << x << "," << y << ": " << Describe(played) << " for "
                    << painted.GetAsString(wxC2S_CSS_SYNTAX);
                worst = std::max({worst, std::abs(played.r - painted.Red()),
                                  std::abs(played.g - painted.Green()),
                                  std::abs(played.b - painted.Blue())});
            }
        }
    }
    RecordProperty("largest_difference", worst);
}

namespace
{
// A borderless window at the screen's corner: a ramp of 64 colours from
// left to right, and a white block that steps across it as the test asks.
class RampWindow : public wxFrame
{
public:
    static constexpr int kSteps = 64;
    static constexpr int kBlock = 80;

    explicit RampWindow(const wxSize& size)
        : wxFrame(nullptr, wxID_ANY, "ramp", wxPoint(0, 0), size,
                  wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP)
    {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            dc.SetPen(*wxTRANSPARENT_PEN);
            const wxSize client = GetClientSize();
            for (int step = 0; step < kSteps; ++step)
            {
                dc.SetBrush(wxBrush(Colour(step)));
                const int left = step * client.x / kSteps;
                dc.DrawRectangle(left, 0, (step + 1) * client.x / kSteps - left, client.y);
            }
            dc.SetBrush(*wxWHITE_BRUSH);
            dc.DrawRectangle(m_blockX, client.y - 2 * kBlock, kBlock, kBlock);
        });
        Show();
        Move(0, 0);
    }

    static wxColour Colour(int step)
    {
        return wxColour(step * 4, 255 - step * 4, 64 + step * 2);
    }

    void Step()
    {
        m_blockX = (m_blockX + kBlock / 2) % (GetClientSize().x - kBlock);
        Refresh();
        Update();
    }

private:
    int m_blockX = 0;
};
}

// A GIF of moving colours through the window: the recording at 1280 x 720
// and 20 frames per second becomes a GIF at the caps' 15 and 960 pixels
// wide, made while the status bar says how far it got, with a palette made
// for the clip (the ramp's steps, far more than 16 colours, each within a
// few steps of the screen's) and the block moving along it. The sound asked
// for is left out with one line; nothing but the GIF stays in the folder.
TEST_F(Recording, AGifOfMovingColoursKeepsToItsCapsAndItsColours)
{
    const wxSize size(1280, 720);
    const wxString folder = MakeFolder("gif");
    WriteCompleteIni(FreePort(), folder, size);
    WriteIni(ReadIni() + "formatVideo=gif\nenregistrerSon=1\n");
    auto* ramp = new RampWindow(size);
    ASSERT_TRUE(WaitFor([&] { return ramp->IsShownOnScreen(); }));
    Controle* frame = new Controle();

    RunCommand(frame, ID_START);
    ASSERT_TRUE(WaitFor([&] { return Streaming(frame); }, std::chrono::seconds(20)));
    const auto since = Clock::now();
    while (Clock::now() - since < std::chrono::seconds(3))
    {
        ramp->Step();
        PumpEvents(std::chrono::milliseconds(100));
    }
    const double recorded = std::chrono::duration<double>(Clock::now() - since).count();
    RunCommand(frame, ID_STOP);

    // The window goes on while the GIF is made: the status bar says so.
    ASSERT_TRUE(WaitFor([&] { return frame->GetRecorder().ConversionsRunning() > 0; },
                        std::chrono::seconds(30)));
    const wxString progress = frame->GetStatusBar()->GetStatusText(0);
    EXPECT_TRUE(wxRegEx("^Making the GIF: [0-9]+ %$").Matches(progress)) << progress;
    ASSERT_TRUE(WaitFor([&] { return frame->GetRecorder().ConversionsRunning() == 0; },
                        std::chrono::seconds(60)));
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), "");

    wxArrayString left;
    wxDir::GetAllFiles(folder, &left, "", wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN);
    ASSERT_EQ(left.size(), 1u) << PaneText(*frame);
    const wxString gif = left[0];
    EXPECT_TRUE(wxRegEx("/Video[0-9]{14}\\.gif$").Matches(gif)) << gif;
    EXPECT_EQ(PaneLinesWith(*frame, "The sound is left out: a GIF has no sound."), 1)
        << PaneText(*frame);
    EXPECT_EQ(PaneLinesWith(*frame, "sound"), 1) << PaneText(*frame);
    EXPECT_EQ(PaneLinesWith(*frame, "Making the GIF " + gif +
                                        ": 15 frames per second, 960 pixels wide..."),
              1)
        << PaneText(*frame);
    EXPECT_EQ(PaneLinesWith(*frame, "Video written: " + gif + " ("), 1) << PaneText(*frame);
    EXPECT_EQ(PaneLinesWith(*frame, "Video written"), 1) << PaneText(*frame);
    CloseAndDestroy(frame);

    auto probe = ProbeVideo(gif);
    EXPECT_EQ(probe["codec_name"], "gif");
    EXPECT_EQ(probe["r_frame_rate"], "15/1");
    const wxSize gifSize(960, 540);
    EXPECT_EQ(probe["width"], "960");
    EXPECT_EQ(probe["height"], "540");
    EXPECT_NEAR(std::atof(probe["duration"].c_str()), recorded, 0.2);

    const std::vector<unsigned char> frames = DecodeFrames(gif);
    const size_t frameBytes = static_cast<size_t>(gifSize.x) * gifSize.y * 3;
    ASSERT_GT(frames.size(), 0u);
    ASSERT_EQ(frames.size() % frameBytes, 0u);
    const size_t count = frames.size() / frameBytes;
    EXPECT_NEAR(static_cast<double>(count), recorded * 15, 3);
    std::set<uint32_t> colours;
    for (size_t i = 0; i < frames.size(); i += 3)
        colours.insert(frames[i] << 16 | frames[i + 1] << 8 | frames[i + 2]);
    EXPECT_GT(colours.size(), 16u);
    RecordProperty("colours", static_cast<int>(colours.size()));

    // The middle of each step of the ramp, above the block's row, in the
    // last frame.
    int worst = 0;
    for (int step = 0; step < RampWindow::kSteps; ++step)
    {
        const int x = (2 * step + 1) * gifSize.x / (2 * RampWindow::kSteps);
        const Rgb shown = PixelAt(frames, count - 1, gifSize, x, gifSize.y / 4);
        const wxColour painted = RampWindow::Colour(step);
        EXPECT_TRUE(Near(shown, painted, 12)) << "step " << step << ": " << Describe(shown);
        worst = std::max({worst, std::abs(shown.r - painted.Red()),
                          std::abs(shown.g - painted.Green()), std::abs(shown.b - painted.Blue())});
    }
    RecordProperty("largest_difference", worst);

    // The block moves: where it is white differs from frame to frame.
    const auto blockAt = [&](size_t n) {
        const int y = (size.y - 3 * RampWindow::kBlock / 2) * gifSize.y / size.y;
        for (int x = 0; x < gifSize.x; ++x)
        {
            const Rgb p = PixelAt(frames, n, gifSize, x, y);
            if (p.r > 240 && p.g > 240 && p.b > 240)
                return x;
        }
        return -1;
    };
    std::set<int> places;
    for (size_t n = 0; n < count; n += 3)
        places.insert(blockAt(n));
    EXPECT_GE(places.size(), count / 6) << "the block is not seen moving";
}
