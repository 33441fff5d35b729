// `tarvion --window=ID` as a script runs it, on a virtual X screen with a
// window made as another program's: the window moved, then covered, then
// closed during --stop-after=20 gives a video of the window's size with its
// colour of each moment, that ends about when it closed, and exit status
// 0 with the path; a window resized mid-recording keeps the video's size
// and fits in it with black bars; an id that names no window is refused
// with status 2 and a line. Read from the written file with ffprobe.
#include "gui_support.h"
#include "media_probe.h"
#include "x11_test_window.h"

#include "x11/window_id.h"

#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
constexpr uint32_t kRed = 0xff0000, kGreen = 0x00ff00, kBlue = 0x0000ff, kYellow = 0xffff00;

using Clock = std::chrono::steady_clock;

// The program run as a script runs it, its output kept in files.
class ProgramRun
{
public:
    ProgramRun(const std::vector<std::string>& arguments, const std::string& dir) : m_dir(dir)
    {
        m_pid = fork();
        if (m_pid == 0)
        {
            const int out = open((dir + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err = open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(err, 2);
            std::vector<char*> argv;
            static std::string program = TARVION_EXECUTABLE;
            argv.push_back(program.data());
            std::vector<std::string> copies = arguments;
            for (std::string& argument : copies)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~ProgramRun()
    {
        if (m_pid > 0 && m_status < 0)
        {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }

    // The exit status, once it has ended within the time; -1 otherwise.
    int Wait(std::chrono::seconds timeout)
    {
        const auto until = Clock::now() + timeout;
        while (m_status < 0 && Clock::now() < until)
        {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid)
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            else
                PumpEvents(std::chrono::milliseconds(20));
        }
        return m_status;
    }
    std::string Out() const { return Read("out"); }
    std::string Err() const { return Read("err"); }

private:
    std::string Read(const char* name) const
    {
        std::ifstream in(m_dir + "/" + name);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string m_dir;
    pid_t m_pid = -1;
    int m_status = -1;
};

std::string Id(const TestWindow& window)
{
    return WindowIdText(window.Id());
}

// The one video in the folder; empty while there is none.
wxString VideoIn(const wxString& folder)
{
    wxArrayString files;
    wxDir::GetAllFiles(folder, &files, "*.mp4", wxDIR_FILES);
    return files.empty() ? wxString() : files[0];
}

long SizeOf(const wxString& path)
{
    struct stat st{};
    return path.empty() || stat(path.utf8_str(), &st) != 0 ? 0 : static_cast<long>(st.st_size);
}

// Waits until the video has grown by two fragments (a fragment a second):
// the frames of the moment are in it.
bool WaitForMoreVideo(const wxString& folder)
{
    long size = SizeOf(VideoIn(folder));
    for (int fragments = 0; fragments < 2; ++fragments)
    {
        if (!WaitFor(
                [&] {
                    const long now = SizeOf(VideoIn(folder));
                    if (now <= size)
                        return false;
                    size = now;
                    return true;
                },
                std::chrono::seconds(20)))
            return false;
    }
    return true;
}

struct Rgb
{
    int r, g, b;
};

Rgb PixelOf(const std::vector<unsigned char>& frames, size_t frame, const wxSize& size, int x, int y)
{
    const size_t at = (frame * size.x * size.y + static_cast<size_t>(y) * size.x + x) * 3;
    return Rgb{frames[at], frames[at + 1], frames[at + 2]};
}

// The name of a frame pixel's colour among those of the test, "?" for none.
char NameOf(const Rgb& c)
{
    const auto is = [&](uint32_t rgb) {
        return std::abs(c.r - static_cast<int>(rgb >> 16)) < 40 &&
               std::abs(c.g - static_cast<int>((rgb >> 8) & 0xff)) < 40 &&
               std::abs(c.b - static_cast<int>(rgb & 0xff)) < 40;
    };
    if (is(kRed))
        return 'R';
    if (is(kGreen))
        return 'G';
    if (is(kBlue))
        return 'B';
    if (is(kYellow))
        return 'Y';
    if (is(0))
        return 'K';
    return '?';
}

// The colours of the frames' centres in order, each run once: "RGY".
std::string Runs(const std::vector<unsigned char>& frames, const wxSize& size, int x, int y)
{
    std::string runs;
    const size_t count = frames.size() / (static_cast<size_t>(size.x) * size.y * 3);
    for (size_t n = 0; n < count; ++n)
    {
        const char name = NameOf(PixelOf(frames, n, size, x, y));
        if (runs.empty() || runs.back() != name)
            runs += name;
    }
    return runs;
}

class WindowRecording : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        m_videos = m_tempDir + "/videos";
        ASSERT_TRUE(wxMkdir(m_videos));
        WriteCompleteIni(0, m_videos + "/");
    }

    wxString m_videos;
};

TEST_F(WindowRecording, AWindowMovedCoveredThenClosedIsRecordedUntilItCloses)
{
    auto window = std::make_unique<TestWindow>(100, 100, 320, 240, kRed);
    ProgramRun run({"--window=" + Id(*window), "--stop-after=20"}, std::string(m_tempDir.utf8_str()));
    ASSERT_TRUE(WaitFor([&] { return SizeOf(VideoIn(m_videos)) > 0; }, std::chrono::seconds(20)))
        << run.Err();
    const auto started = Clock::now();
    ASSERT_TRUE(WaitForMoreVideo(m_videos));

    // Moved far off, and painted anew there.
    window->Move(900, 700);
    window->Paint(kGreen);
    ASSERT_TRUE(WaitForMoreVideo(m_videos));

    // Covered whole by another window, and painted while covered.
    TestWindow cover(850, 650, 500, 400, kBlue);
    window->Paint(kYellow);
    ASSERT_TRUE(WaitForMoreVideo(m_videos));

    // Closed: the recording ends as Stop does.
    window.reset();
    const auto closed = Clock::now();
    ASSERT_EQ(run.Wait(std::chrono::seconds(30)), 0) << run.Err();
    const wxString video = VideoIn(m_videos);
    EXPECT_EQ(run.Out(), std::string(video.utf8_str()) + "\n");
    EXPECT_NE(run.Err().find("is gone"), std::string::npos) << run.Err();

    const auto probe = ProbeVideo(video);
    ASSERT_EQ(probe.at("width"), "320");
    ASSERT_EQ(probe.at("height"), "240");
    const double length = std::stod(probe.at("duration"));
    const double recorded = std::chrono::duration<double>(closed - started).count();
    // It ends about when the window closed, far from the 20 s asked.
    EXPECT_GT(length, recorded - 1.5);
    EXPECT_LT(length, recorded + 2.0);

    // Its colour of each moment, at its centre and its corners: never the
    // window that covered it, nor the screen where it was.
    const std::vector<unsigned char> frames = DecodeFrames(video);
    const wxSize size(320, 240);
    for (const wxPoint& at : {wxPoint(160, 120), wxPoint(4, 4), wxPoint(315, 235)})
    {
        std::string runs = Runs(frames, size, at.x, at.y);
        // A frame between two colours may be neither.
        runs.erase(std::remove(runs.begin(), runs.end(), '?'), runs.end());
        EXPECT_EQ(runs, "RGY") << "at " << at.x << ", " << at.y;
    }
}

TEST_F(WindowRecording, AWindowResizedMidRecordingFitsTheVideoWithBars)
{
    TestWindow window(200, 200, 320, 240, kGreen);
    ProgramRun run({"--window=" + Id(window), "--stop-after=20"}, std::string(m_tempDir.utf8_str()));
    ASSERT_TRUE(WaitFor([&] { return SizeOf(VideoIn(m_videos)) > 0; }, std::chrono::seconds(20)))
        << run.Err();
    ASSERT_TRUE(WaitForMoreVideo(m_videos));
    // Half as wide: the picture keeps its height, with bars left and right.
    window.Resize(160, 240);
    ASSERT_TRUE(WaitForMoreVideo(m_videos));
    window.Destroy();
    ASSERT_EQ(run.Wait(std::chrono::seconds(30)), 0) << run.Err();

    const wxString video = VideoIn(m_videos);
    const auto probe = ProbeVideo(video);
    EXPECT_EQ(probe.at("width"), "320");
    EXPECT_EQ(probe.at("height"), "240");
    const std::vector<unsigned char> frames = DecodeFrames(video);
    const wxSize size(320, 240);
    const size_t count = frames.size() / (320 * 240 * 3);
    ASSERT_GT(count, 10u);
    // First the whole frame, then the bars.
    EXPECT_EQ(NameOf(PixelOf(frames, 0, size, 10, 120)), 'G');
    EXPECT_EQ(NameOf(PixelOf(frames, count - 1, size, 160, 120)), 'G');
    EXPECT_EQ(NameOf(PixelOf(frames, count - 1, size, 85, 5)), 'G');
    EXPECT_EQ(NameOf(PixelOf(frames, count - 1, size, 10, 120)), 'K');
    EXPECT_EQ(NameOf(PixelOf(frames, count - 1, size, 310, 120)), 'K');
}

// A table: what is refused, with status 2 and a line on standard error.
TEST_F(WindowRecording, AnIdThatIsNoWindowIsRefused)
{
    const X11Connection connection("");
    ASSERT_TRUE(connection.IsOpen());
    const struct
    {
        std::string value;
        const char* says;
    } cases[] = {
        {"0x7ffffff", "no window has that id"},
        {"2147483647", "no window has that id"},
        {WindowIdText(connection.Root()), "root window"},
        {"0x12g", "it takes an X11 window id"},
        {"-5", "it takes an X11 window id"},
        {"", "it takes an X11 window id"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        ProgramRun run({"--window=" + c.value, "--stop-after=3"}, std::string(m_tempDir.utf8_str()));
        EXPECT_EQ(run.Wait(std::chrono::seconds(20)), 2);
        EXPECT_NE(run.Err().find(c.says), std::string::npos) << run.Err();
        EXPECT_EQ(run.Out(), "");
    }
    EXPECT_TRUE(VideoIn(m_videos).empty());
}
}
