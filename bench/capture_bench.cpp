// Capture benchmark, run on a virtual X screen by bench/run.sh. It prints:
//  1. the cost of one grab at three sizes, for the toolkit's way, for the
//     program's grabber (with its conversion to I420) and for the encoder's
//     own X11 grabber (x11grab, with its conversion to rgb24 or, beside it,
//     to yuv420p), measured side by side in rounds; then the
//     same with the mouse pointer drawn in and left out, at 1920 x 1080,
//     and the grab of a screen where nothing changed against a copy;
//  2. the cost of writing one frame to a loopback TCP connection;
//  3. whole recordings with the real encoder while a window scrolls text at
//     the top-left of the screen: the program's CPU per recorded second, the
//     frames sent against the frames the clock asked for, and the video's
//     duration against the clock, at the frame rate asked (20 by default);
//  4. the cost per 1920 x 1080 frame of the clicks and keys shown: nothing
//     showing, a ring, a caption, a caption whose text changes at every
//     frame, a ring and a caption; alone on a picture in memory, and in the
//     grabber's grab and conversion.
//
//  5. the cost of one grab of a window's own picture (Composite) against a
//     grab of the screen's region of the same size where the window lies,
//     and of a window resized to three quarters of its width, whose picture
//     is scaled into the frame with bars.
//
//   capture_bench [--rounds N] [--seconds S] [--sizes WxH,WxH,...] [--record WxH,...]
//                 [--rate FPS] [--tables grab,pointer,unchanged,write,record,overlay,window]
//                 (which tables; all by default)
//   capture_bench --moving WxH      (the scrolling window alone; used by 3.)
//   capture_bench --moving WxH --step MS   (it moves every MS ms, 40 by
//                 default; 0 leaves it still)
#include "moving_window.h"
#include "tests/media_probe.h"
#include "tests/toolkit_session.h"
#include "tests/x11_test_window.h"

#include "app/controle.h"
#include "app/ids.h"
#include "stream/frame_writer.h"
#include "capture/screen_grabber.h"
#include "overlay/shown_input.h"

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

// Handed to posix_spawn, so that the scrolling window's process gets the same DISPLAY as this one.
extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// User and system time of all this process's threads. Child processes are left out, so the encoder
// and the scrolling window do not count here.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Sorts its own copy, so the caller's order stays. It needs at least one value, which main ensures
// by holding the rounds to 1 or more. For 1, 2, 3 and 10 the result is 2.5.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Spread(const std::vector<double>& values)
{
    char text[64];
    snprintf(text, sizeof text, "%.2f-%.2f", *std::min_element(values.begin(), values.end()),
             *std::max_element(values.begin(), values.end()));
    return text;
}

std::vector<wxSize> ParseSizes(const std::string& text)
{
    std::vector<wxSize> sizes;
    std::istringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
    {
        int w = 0, h = 0;
        // An item that is not two positive numbers is dropped without a word: "640x480,abc,0x10"
        // gives one size. The list can therefore come back empty.
        if (sscanf(item.c_str(), "%dx%d", &w, &h) == 2 && w > 0 && h > 0)
            sizes.emplace_back(w, h);
    }
    return sizes;
}

void RunLoopFor(std::chrono::milliseconds duration)
{
    // The condition is never true, so the loop runs for the whole time while timers and events are
    // served.
    ToolkitSession::RunLoopUntil([] { return false; }, duration, duration);
}

// ---------------------------------------------------------------------------
// 1. Grab cost

// Milliseconds per grab, over `count` grabs after two unmeasured ones.
double GrabMs(ScreenGrabber& grabber, const wxSize& size, int count)
{
    // GrabTable takes one grabber through several sizes in turn, so any work caused by a change of
    // size falls into these two grabs and not into the measured ones.
    grabber.Grab(size);
    grabber.Grab(size);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        grabber.Grab(size);
    // Elapsed time, not CPU time: 200 grabs in 0.1 s give 0.5 ms.
    return Seconds(Clock::now() - start) * 1000 / count;
}

// ffmpeg's time for its transcoding loop, from its -benchmark line.
double X11grabSeconds(const wxSize& size, int frames, bool drawMouse, const char* pixelFormat)
{
    // The benchmark line is written at log level info and to the error stream, hence -loglevel
    // info and 2>&1. The null output discards the frames. The very high frame rate keeps x11grab's
    // own pacing out of the way: it asks for a frame each 0.1 ms.
    const std::string command =
        std::string("ffmpeg -hide_banner -nostdin -nostats -loglevel info -benchmark -f x11grab "
                    "-draw_mouse ") +
        (drawMouse ? "1" : "0") + " -framerate 10000 -video_size " +
        std::to_string(size.x) + "x" + std::to_string(size.y) + " -i " + std::getenv("DISPLAY") +
        "+0,0 -frames:v " + std::to_string(frames) + " -pix_fmt " + pixelFormat + " -f null - 2>&1";
    const std::string output = RunCapture(command);
    const auto at = output.find("bench: utime=");
    // The time stays -1 when ffmpeg fails or prints no benchmark line, which X11grabMs takes as a
    // failure. The first two values are read to get to the third.
    double user = 0, system = 0, real = -1;
    if (at != std::string::npos)
        sscanf(output.c_str() + at, "bench: utime=%lfs stime=%lfs rtime=%lfs", &user, &system, &real);
    return real;
}

// Milliseconds per frame of x11grab with its conversion to a pixel format: a
// long run less a short one, so that start-up and the first frame's set-up
// cancel out.
double X11grabMs(const wxSize& size, bool drawMouse = false, const char* pixelFormat = "rgb24")
{
    // If 10 frames take 0.13 s and 410 take 0.93 s, the difference of 0.8 s over 400 frames is 2
    // ms each. If either run fails the result is -1, and that figure goes into the table as it is.
    const int shortRun = 10, longRun = 410;
    const double a = X11grabSeconds(size, shortRun, drawMouse, pixelFormat);
    const double b = X11grabSeconds(size, longRun, drawMouse, pixelFormat);
    return a < 0 || b < 0 ? -1 : (b - a) * 1000 / (longRun - shortRun);
}

void GrabTable(const std::vector<wxSize>& sizes, int rounds)
{
    ScreenGrabber fast;
    ScreenGrabber toolkit(std::getenv("DISPLAY"), GrabMethod::Toolkit);
    printf("## Grab cost, ms per frame (median of %d rounds, min-max in brackets)\n\n", rounds);
    printf("%s\n\n", fast.Description().utf8_string().c_str());

    struct Figures
    {
        std::vector<double> toolkit, grabber, x11grab, x11grabYuv;
    };
    std::vector<Figures> figures(sizes.size());
    // Each round measures all methods at all sizes before the next begins, so a spell of load on
    // the machine touches one round of each rather than all the rounds of one. The median then
    // leaves such a round out.
    for (int round = 0; round < rounds; ++round)
    {
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            const wxSize& size = sizes[i];
            // The counts differ between the two grabbers, but GrabMs divides by them, so the
            // columns can be compared.
            figures[i].toolkit.push_back(GrabMs(toolkit, size, 10));
            figures[i].grabber.push_back(GrabMs(fast, size, 200));
            figures[i].x11grab.push_back(X11grabMs(size));
            figures[i].x11grabYuv.push_back(X11grabMs(size, false, "yuv420p"));
        }
        // Progress goes to the error stream, so that standard output, when sent to a file, holds
        // nothing but the tables.
        fprintf(stderr, "grab round %d of %d done\n", round + 1, rounds);
    }

    printf("| size | toolkit | grabber, grab and I420 | x11grab -pix_fmt rgb24 | x11grab -pix_fmt "
           "yuv420p | grabber / x11grab yuv420p | target | frame bytes |\n");
    printf("|---|---|---|---|---|---|---|---|\n");
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        const Figures& f = figures[i];
        // Compared with the yuv420p run because both then include a conversion to the same planar
        // layout. The limit is 1.0 at 1920 x 1080 and 1.5 elsewhere: a ratio of 1.20 is met at
        // 1280 x 960 and not met at full HD.
        const double ratio = Median(f.grabber) / Median(f.x11grabYuv);
        const bool fullHd = sizes[i] == wxSize(1920, 1080);
        const double target = fullHd ? 1.0 : 1.5;
        printf("| %d x %d | %.2f (%s) | %.3f (%s) | %.3f (%s) | %.3f (%s) | %.2f | <= %.1f %s | %zu |\n",
               sizes[i].x, sizes[i].y, Median(f.toolkit), Spread(f.toolkit).c_str(),
               Median(f.grabber), Spread(f.grabber).c_str(), Median(f.x11grab),
               Spread(f.x11grab).c_str(), Median(f.x11grabYuv), Spread(f.x11grabYuv).c_str(), ratio,
               target, ratio <= target ? "met" : "NOT met", FrameBytes(sizes[i]));
    }
    printf("\n");
    fflush(stdout);
}

// The grab with the mouse pointer drawn in and left out, against x11grab's
// -draw_mouse 1 and 0, at 1920 x 1080 with the pointer in the middle of the
// region (the virtual screen's own cursor).
void PointerTable(int rounds)
{
    const wxSize size(1920, 1080);
    const wxPoint middle(size.x / 2, size.y / 2);
    wxUIActionSimulator().MouseMove(middle);
    // The pointer's move goes through the X server and may show up later. After five seconds the
    // benchmark goes on even if the pointer has not arrived; the count of changed pixels printed
    // below then tells whether it was in the picture.
    ToolkitSession::RunLoopUntil([&] { return wxGetMousePosition() == middle; }, std::chrono::seconds(5));

    ScreenGrabber off;
    ScreenGrabber on;
    on.SetShowPointer(true);
    printf("## Grab cost with the mouse pointer, ms per frame at %d x %d (median of %d rounds, "
           "min-max in brackets)\n\n",
           size.x, size.y, rounds);
    // The pixels that the pointer changes, to show that it is drawn: their
    // luma, one byte each at the start of the frame.
    const unsigned char* withoutFrame = off.Grab(size);
    const std::vector<unsigned char> without(withoutFrame, withoutFrame + FrameBytes(size));
    // The two grabs are taken one after the other, so the screen must be still: whatever else
    // changes between them is counted as the pointer.
    const unsigned char* with = on.Grab(size);
    long changed = 0;
    // Stops after 1920 x 1080 = 2073600 bytes, the luma plane. The chroma planes behind it hold
    // one value for four pixels and would spoil a count of pixels.
    for (size_t i = 0; i < static_cast<size_t>(size.x) * size.y; ++i)
        changed += without[i] != with[i];
    printf("%s Pointer at %d, %d: %ld pixels of the frame differ with it drawn.\n\n",
           on.Description().utf8_string().c_str(), middle.x, middle.y, changed);

    std::vector<double> grabberOff, grabberOn, x11grabOff, x11grabOn;
    for (int round = 0; round < rounds; ++round)
    {
        grabberOff.push_back(GrabMs(off, size, 200));
        grabberOn.push_back(GrabMs(on, size, 200));
        x11grabOff.push_back(X11grabMs(size, false));
        x11grabOn.push_back(X11grabMs(size, true));
        fprintf(stderr, "pointer round %d of %d done\n", round + 1, rounds);
    }

    printf("| pointer | grabber | x11grab -pix_fmt rgb24 | grabber / x11grab |\n");
    printf("|---|---|---|---|\n");
    const auto row = [](const char* name, const std::vector<double>& grabber,
                        const std::vector<double>& x11grab) {
        printf("| %s | %.3f (%s) | %.3f (%s) | %.2f |\n", name, Median(grabber),
               Spread(grabber).c_str(), Median(x11grab), Spread(x11grab).c_str(),
               Median(grabber) / Median(x11grab));
    };
    row("left out (-draw_mouse 0)", grabberOff, x11grabOff);
    row("drawn (-draw_mouse 1)", grabberOn, x11grabOn);
    // The difference between two medians, not the median of differences: 0.500 without and 0.530
    // with the pointer print as +0.030.
    printf("| cost of the pointer | %+.3f | %+.3f | |\n\n", Median(grabberOn) - Median(grabberOff),
           Median(x11grabOn) - Median(x11grabOff));
    fflush(stdout);
}

// A grab of a screen where nothing changed against one that copies and
// converts: the grabber's answer with its previous frame at hand, ms per
// call, with the screen as it is (nothing moves here), the pointer left out
// and drawn.
void UnchangedTable(const std::vector<wxSize>& sizes, int rounds)
{
    printf("## Grab of an unchanged screen, ms per frame (median of %d rounds, min-max in "
           "brackets)\n\n",
           rounds);
    printf("| size | pointer | grab and I420 | unchanged | grabs answered unchanged |\n");
    printf("|---|---|---|---|---|\n");
    for (const wxSize& size : sizes)
    {
        for (const bool pointer : {false, true})
        {
            ScreenGrabber grabber;
            grabber.SetShowPointer(pointer);
            std::vector<unsigned char> frame(FrameBytes(size));
            std::vector<double> copies, unchanged;
            long skipped = 0, asked = 0;
            for (int round = 0; round < rounds; ++round)
            {
                copies.push_back(GrabMs(grabber, size, 50));
                grabber.GrabInto(wxPoint(0, 0), size, frame.data(), false);
                const int count = 200;
                const auto start = Clock::now();
                for (int i = 0; i < count; ++i)
                {
                    skipped += grabber.GrabInto(wxPoint(0, 0), size, frame.data(), true) ==
                               FrameSource::GrabResult::Unchanged;
                    ++asked;
                }
                unchanged.push_back(Seconds(Clock::now() - start) * 1000 / count);
            }
            printf("| %d x %d | %s | %.3f (%s) | %.3f (%s) | %ld / %ld |\n", size.x, size.y,
                   pointer ? "drawn" : "left out", Median(copies), Spread(copies).c_str(),
                   Median(unchanged), Spread(unchanged).c_str(), skipped, asked);
        }
    }
    printf("\n");
    fflush(stdout);
}

// ---------------------------------------------------------------------------
// 2. Loopback writes

struct WriteFigures
{
    double cpuMs;       // CPU of the writing side per frame
    double calls;       // write calls per frame
    int sendBuffer;     // the buffer the kernel reports
};

// Writes `frames` frames, one every 50 ms as the ticks do, to a reader in
// another process that takes them as fast as it can, as the encoder does.
WriteFigures LoopbackWrites(size_t frameBytes, int requestedBuffer, int frames)
{
    // No port is set, so the kernel picks a free one. getsockname then writes it into address, and
    // the child made by fork finds it there.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    // Forked after listen, so the child's connection is queued even if it comes before the accept
    // below.
    const pid_t reader = fork();
    if (reader == 0)
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            _exit(1);
        std::vector<char> buffer(frameBytes);
        while (read(fd, buffer.data(), buffer.size()) > 0)
        {
        }
        // Leaves by _exit, because the child holds copies of the parent's unwritten output and of
        // the toolkit's state, which an ordinary exit would flush and tear down a second time.
        _exit(0);
    }

    const int fd = accept(listener, nullptr, nullptr);
    close(listener);
    // With 0 the kernel keeps sizing the buffer itself. On Linux, setting a size ends that, and
    // the kernel doubles the value it was given, so the size read back below is larger than the
    // one asked for.
    if (requestedBuffer > 0)
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &requestedBuffer, sizeof requestedBuffer);
    // A full buffer now makes send take a part or nothing instead of waiting. Each further attempt
    // adds to the calls, which shows how well a frame fits the buffer.
    fcntl(fd, F_SETFL, O_NONBLOCK);
    std::vector<char> frame(frameBytes, 7);

    long calls = 0;
    double cpu = 0;
    for (int n = 0; n < frames; ++n)
    {
        // CPU time is read around the writes, with the waits in poll inside: sleeping there costs
        // next to nothing. The pause between frames stays outside.
        const double before = CpuSeconds();
        size_t sent = 0;
        while (sent < frameBytes)
        {
            ++calls;
            const ssize_t taken = send(fd, frame.data() + sent, frameBytes - sent, MSG_NOSIGNAL);
            if (taken > 0)
            {
                sent += static_cast<size_t>(taken);
                continue;
            }
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, 1000);
        }
        cpu += CpuSeconds() - before;
        usleep(50000);
    }
    int buffer = 0;
    length = sizeof buffer;
    getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, &length);
    // Closed before the wait: the reader ends when it sees the end of the stream. The other way
    // round, both processes would wait for each other. The child holds no copy of this socket,
    // which was accepted after the fork.
    close(fd);
    waitpid(reader, nullptr, 0);
    // Seconds over the whole run become milliseconds per frame: 0.08 s over 40 frames is 2 ms.
    return WriteFigures{cpu * 1000 / frames, static_cast<double>(calls) / frames, buffer};
}

void WriteTable(const std::vector<wxSize>& sizes)
{
    const long limit = SystemSendBufferLimit();
    printf("## Loopback write of one frame, every 50 ms, to a reader that keeps up\n\n");
    printf("System limit on a send buffer (net.core.wmem_max): %ld bytes\n\n", limit);
    printf("| size | frame bytes | send buffer | CPU ms per frame | write calls per frame |\n");
    printf("|---|---|---|---|---|\n");
    for (const wxSize& size : sizes)
    {
        const size_t bytes = FrameBytes(size);
        // Without a positive size here there is nothing to compare, and the table gets the
        // kernel's own row alone.
        const int sized = SendBufferFor(bytes, limit);
        const WriteFigures own = LoopbackWrites(bytes, 0, 40);
        printf("| %d x %d | %zu | kernel's own (%d) | %.2f | %.2f |\n", size.x, size.y, bytes,
               own.sendBuffer, own.cpuMs, own.calls);
        if (sized > 0)
        {
            const WriteFigures one = LoopbackWrites(bytes, sized, 40);
            printf("| %d x %d | %zu | one frame (%d) | %.2f | %.2f |\n", size.x, size.y, bytes,
                   one.sendBuffer, one.cpuMs, one.calls);
        }
    }
    printf("\n");
    fflush(stdout);
}

// ---------------------------------------------------------------------------
// 3. Whole recordings

// CPU seconds of a process so far, from /proc.
double ProcessCpuSeconds(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    // The process name in brackets may itself hold spaces or brackets, so the fields are counted
    // from the last ")". Skipping it and the space after it leaves field 3, the state, as the
    // first one read.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long user = 0, system = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i)
    {
        if (i == 14)
            user = std::stoul(field);
        if (i == 15)
            system = std::stoul(field);
    }
    // Fields 14 and 15 are user and system time in clock ticks: 150 and 50 at 100 ticks a second
    // make 2 s.
    return static_cast<double>(user + system) / sysconf(_SC_CLK_TCK);
}

// Seconds the calling thread has waited for a CPU while ready to run.
double RunQueueWaitSeconds()
{
    std::ifstream stat("/proc/thread-self/schedstat");
    unsigned long long running = 0, waiting = 0;
    // The first two numbers are nanoseconds spent running and spent waiting. If the file cannot be
    // read, the result is 0. It concerns the calling thread, so Record must take both readings on
    // the same one.
    stat >> running >> waiting;
    return waiting / 1e9;
}

// The encoder processes this program started.
std::vector<int> Encoders()
{
    std::vector<int> pids;
    if (DIR* proc = opendir("/proc"))
    {
        while (dirent* entry = readdir(proc))
        {
            // Entries that are not processes, such as "self", turn into 0 and are skipped, as is a
            // process that ended before its line was read.
            const int pid = atoi(entry->d_name);
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            std::string line;
            if (pid <= 0 || !std::getline(stat, line))
                continue;
            const auto close = line.rfind(')');
            const std::string name = line.substr(line.find('(') + 1, close - line.find('(') - 1);
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            int parent = 0;
            rest >> state >> parent;
            // From "1234 (ffmpeg) S 1200" come the name ffmpeg, the state S and the parent 1200. A
            // zombie has already ended and is left out; otherwise Record, which waits for this
            // list to be empty, could wait on an encoder that is merely not yet collected.
            if (parent == getpid() && name == "ffmpeg" && state != 'Z')
                pids.push_back(pid);
        }
        closedir(proc);
    }
    return pids;
}

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // Released before returning, so that the program under test can bind the port itself.
    close(fd);
    return ntohs(address.sin_port);
}

pid_t StartMovingWindow(const wxSize& size)
{
    // Starts this same program again in its --moving mode, so no second executable is needed. The
    // result is 0 when it cannot be started.
    const char* self = "/proc/self/exe";
    const std::string geometry = std::to_string(size.x) + "x" + std::to_string(size.y);
    char* argv[] = {const_cast<char*>(self), const_cast<char*>("--moving"),
                    const_cast<char*>(geometry.c_str()), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, self, nullptr, nullptr, argv, environ) == 0 ? pid : 0;
}

void RunCommand(Controle* frame, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    // Handled before this returns, through the window's own event handlers, as a choice from the
    // menu would be. Record relies on that when it reads the clock straight after the Stop.
    frame->ProcessWindowEvent(event);
}

void Record(const wxSize& size, int seconds, int framesPerSecond)
{
    const wxString dir = wxFileName::CreateTempFileName("tarvion-bench-");
    // The call creates a file to reserve the name, and a folder is wanted, so the file makes way
    // for one. Settings and videos both live in it, and it is removed at the end.
    wxRemoveFile(dir);
    wxMkdir(dir);
    wxMkdir(dir + "/videos");
    wxSetEnv("XDG_CONFIG_HOME", dir);
    {
        // The block closes the stream, so the settings are fully written before the main window is
        // created.
        std::ofstream ini((dir + "/wxTarvion.ini").utf8_string());
        ini << "langue=0\ncmdFFMPEG=/usr/bin/ffmpeg\nindPort=" << FreePort()
            << "\nRepertoireVideo=" << dir.utf8_string() << "/videos/\nlargeurVideo=" << size.x
            << "\nhauteurVideo=" << size.y << "\nimagesParSeconde=" << framesPerSecond << "\n";
    }

    // The scrolling window, in a process of its own so that its drawing is
    // not counted as the program's.
    const pid_t mover = StartMovingWindow(size);
    {
        ScreenGrabber grabber;
        const wxSize corner(64, 64);
        const unsigned char* first = grabber.Grab(corner);
        const std::vector<unsigned char> before(first, first + FrameBytes(corner));
        // Waits until the corner of the screen changes, the sign that the scrolling window is up
        // and drawing, and then half a second more. The first picture is copied because the
        // grabber is used again for the comparison. After ten seconds the recording starts
        // regardless.
        ToolkitSession::RunLoopUntil([&] {
            const unsigned char* now = grabber.Grab(corner);
            return !std::equal(before.begin(), before.end(), now);
        }, std::chrono::seconds(10), std::chrono::milliseconds(50));
        RunLoopFor(std::chrono::milliseconds(500));
    }

    Controle* frame = new Controle();
    RunCommand(frame, ID_START);
    // Measuring begins at the first tick, so starting the encoder and its connection are not
    // charged to the recording.
    if (!ToolkitSession::RunLoopUntil([&] { return frame->GetRecorder().Stats().ticks > 0; }, std::chrono::seconds(20),
                      std::chrono::milliseconds(1)))
    {
        printf("| %d x %d | the encoder did not connect |\n", size.x, size.y);
        frame->Destroy();
        kill(mover, SIGTERM);
        waitpid(mover, nullptr, 0);
        return;
    }
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds();
    const double queuedStart = RunQueueWaitSeconds();
    const std::vector<int> encoders = Encoders();
    // Taken as the first ffmpeg child found. With none, the encoder's CPU is reported as 0.
    const int encoder = encoders.empty() ? 0 : encoders[0];
    const double encoderStart = encoder ? ProcessCpuSeconds(encoder) : 0;

    RunLoopFor(std::chrono::seconds(seconds));

    // All figures are read before the Stop, so that the work of ending the recording stays out of
    // them. They are divided by the time really measured, which can be a little over the seconds
    // asked for.
    const CaptureStats stats = frame->GetRecorder().Stats();
    const double measured = Seconds(Clock::now() - start);
    const double cpu = CpuSeconds() - cpuStart;
    const double queued = RunQueueWaitSeconds() - queuedStart;
    const double encoderCpu = encoder ? ProcessCpuSeconds(encoder) - encoderStart : 0;
    RunCommand(frame, ID_STOP);
    // The recording's clock runs from its first tick, when the first frame
    // was due, to the Stop.
    const double clock = Seconds(Clock::now() - stats.started);

    // The video is complete once the encoder has ended, so its length can be read no sooner. The
    // wait gives up after two minutes.
    ToolkitSession::RunLoopUntil([] { return Encoders().empty(); }, std::chrono::seconds(120), std::chrono::milliseconds(20));
    frame->Destroy();
    // A wxWidgets window is deleted from the event loop after Destroy, so the loop has to run a
    // little longer.
    RunLoopFor(std::chrono::milliseconds(100));
    kill(mover, SIGTERM);
    waitpid(mover, nullptr, 0);

    wxArrayString videos;
    wxDir::GetAllFiles(dir + "/videos", &videos, "*.mp4", wxDIR_FILES);
    double duration = 0;
    // Any other number of videos leaves the duration at 0, and the last column then reads -100.00
    // %. A video of 20.10 s against a clock of 20.00 s gives +0.50 %.
    if (videos.size() == 1)
    {
        duration = atof(RunCapture("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                            videos[0].utf8_string() + "'")
                            .c_str());
    }
    wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);

    const auto ms = [](CaptureStats::Duration d) {
        return std::chrono::duration<double, std::milli>(d).count();
    };
    // The order of these fifteen columns must match the heading printed by RecordTable. Waiting
    // for a CPU is given per second: 0.04 s over 20 s prints as 2 ms.
    printf("| %d x %d | %.1f s | %.3f s (%.1f %%) | %.1f ms | %.0f ms | %.2f s | %ld / %ld | %ld | %ld | %ld "
           "| %ld | %ld | %ld | %.2f | %.2f s (%+.2f %%) |\n",
           size.x, size.y, clock, cpu / measured, 100 * cpu / measured, ms(stats.longestWork),
           1000 * queued / measured,
           encoderCpu / measured, stats.framesSent, stats.framesDue, stats.grabs,
           stats.waitingOnEncoder, stats.repeatsAfterWait, stats.repeatsAfterOwnWork,
           stats.repeatsAfterLateTimer, stats.framesGivenUp,
           stats.framesSent ? static_cast<double>(stats.writeCalls) / stats.framesSent : 0.0,
           duration, 100 * (duration - clock) / clock);
    fflush(stdout);
}

void RecordTable(const std::vector<wxSize>& sizes, int seconds, int framesPerSecond)
{
    printf("## Recording with the real encoder while a window scrolls text, %d s each at %d "
           "frames per second\n\n",
           seconds, framesPerSecond);
    printf("| size | clock | program CPU per recorded s | longest work in a tick period | "
           "GUI thread waiting for a CPU, per s | encoder CPU per recorded s | frames sent / due | grabs | ticks waiting on the encoder "
           "| repeats after a wait | after own work | after a late timer | given up | writes per "
           "frame | video (vs clock) |\n");
    printf("|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n");
    fflush(stdout);
    for (const wxSize& size : sizes)
        Record(size, seconds, framesPerSecond);
    printf("\n");
}

// ---------------------------------------------------------------------------
// 4. The clicks and keys shown

// What shows over the frames during a measure, kept showing on the clock:
// a new click as the last ring fades out, the same combination again every
// second, or a new letter at every frame.
struct ShownMarks
{
    bool ring = false;
    bool caption = false;
    bool typing = false;
};

class MarksFeeder
{
public:
    MarksFeeder(ShownInput& shown, const ShownMarks& marks) : m_shown(shown), m_marks(marks) {}
    void BeforeFrame()
    {
        const auto now = Clock::now();
        if (m_marks.ring && now - m_lastClick >= ClickRings::kLife)
        {
            m_shown.Click(MouseButton::Left, 960, 540, now);
            m_lastClick = now;
        }
        if (m_marks.caption && now - m_lastKey >= std::chrono::seconds(1))
        {
            KeyStroke stroke;
            stroke.ctrl = stroke.shift = true;
            stroke.name = "K";
            m_shown.Key(stroke, now);
            m_lastKey = now;
        }
        if (m_marks.typing)
        {
            KeyStroke stroke;
            stroke.text = std::string(1, static_cast<char>('a' + m_letters++ % 26));
            stroke.name = stroke.text;
            m_shown.Key(stroke, now);
        }
    }

private:
    ShownInput& m_shown;
    ShownMarks m_marks;
    Clock::time_point m_lastClick{};
    Clock::time_point m_lastKey{};
    int m_letters = 0;
};

void OverlayTable(int rounds)
{
    const wxSize size(1920, 1080);
    const PixelRect region{0, 0, size.x, size.y};
    const int frames = 200;
    const struct
    {
        const char* name;
        ShownMarks marks;
    } arms[] = {
        {"nothing showing", {}},
        {"a ring", {true, false, false}},
        {"a caption (\"Ctrl+Shift+K\")", {false, true, false}},
        {"a caption whose text changes at every frame", {false, false, true}},
        {"a ring and a caption", {true, true, false}},
    };
    printf("## The clicks and keys shown, ms per %d x %d frame (median of %d rounds of %d "
           "frames, min-max in brackets)\n\n",
           size.x, size.y, rounds, frames);

    std::vector<unsigned char> picture(static_cast<size_t>(size.x) * size.y * 4, 0x80);
    std::vector<std::vector<double>> drawing(std::size(arms)), grabbing(std::size(arms));
    std::vector<double> plainGrab;
    ScreenGrabber plain;
    for (int round = 0; round < rounds; ++round)
    {
        plainGrab.push_back(GrabMs(plain, size, frames));
        for (size_t arm = 0; arm < std::size(arms); ++arm)
        {
            ShownInput shown(std::getenv("DISPLAY"), false);
            shown.Choose({true, true, false});
            MarksFeeder feeder(shown, arms[arm].marks);
            // The first frame of a caption lays its text out: not measured.
            feeder.BeforeFrame();
            shown.Draw(picture.data(), size.x * 4, region, region, Clock::now());
            Clock::duration spent{};
            for (int i = 0; i < frames; ++i)
            {
                feeder.BeforeFrame();
                const auto start = Clock::now();
                shown.Draw(picture.data(), size.x * 4, region, region, start);
                spent += Clock::now() - start;
            }
            drawing[arm].push_back(Seconds(spent) * 1e6 / frames);

            ScreenGrabber grabber;
            grabber.SetOverlay(&shown);
            grabber.Grab(size);
            spent = {};
            for (int i = 0; i < frames; ++i)
            {
                feeder.BeforeFrame();
                const auto start = Clock::now();
                grabber.Grab(size);
                spent += Clock::now() - start;
            }
            grabbing[arm].push_back(Seconds(spent) * 1000 / frames);
        }
        fprintf(stderr, "overlay round %d of %d done\n", round + 1, rounds);
    }

    printf("Grab and I420 without any overlay: %.3f (%s) ms.\n\n", Median(plainGrab),
           Spread(plainGrab).c_str());
    printf("| what shows | drawing alone, us | grab, drawing and I420, ms | grab against none, ms "
           "|\n");
    printf("|---|---|---|---|\n");
    for (size_t arm = 0; arm < std::size(arms); ++arm)
        printf("| %s | %.2f (%s) | %.3f (%s) | %+.3f |\n", arms[arm].name, Median(drawing[arm]),
               Spread(drawing[arm]).c_str(), Median(grabbing[arm]), Spread(grabbing[arm]).c_str(),
               Median(grabbing[arm]) - Median(plainGrab));
    printf("\n");
    fflush(stdout);
}
}

// ---------------------------------------------------------------------------
// 5. A window's own picture

// Milliseconds per fresh grab into a frame of `size`, after two unmeasured.
double FreshGrabMs(ScreenGrabber& grabber, const wxSize& size, int count)
{
    std::vector<unsigned char> frame(FrameBytes(size));
    for (int i = 0; i < 2; ++i)
        grabber.GrabInto(wxPoint(0, 0), size, frame.data(), false);
    const auto start = Clock::now();
    for (int i = 0; i < count; ++i)
        grabber.GrabInto(wxPoint(0, 0), size, frame.data(), false);
    return Seconds(Clock::now() - start) * 1000 / count;
}

void WindowTable(const std::vector<wxSize>& sizes, int rounds)
{
    printf("## A window's own picture against the screen's region, ms per frame (median of %d "
           "rounds, min-max in brackets)\n\n",
           rounds);
    struct Figures
    {
        std::vector<double> screen, window, scaled;
    };
    std::vector<Figures> figures(sizes.size());
    for (int round = 0; round < rounds; ++round)
    {
        for (size_t i = 0; i < sizes.size(); ++i)
        {
            const wxSize& size = sizes[i];
            // The window at the screen's corner: the region there holds
            // the same pixels.
            TestWindow window(0, 0, size.x, size.y, 0x3070b0);
            ScreenGrabber screen;
            figures[i].screen.push_back(FreshGrabMs(screen, size, 100));
            ScreenGrabber followed;
            followed.SetWindow(window.Id());
            figures[i].window.push_back(FreshGrabMs(followed, size, 100));
            window.Resize(size.x * 3 / 4, size.y);
            figures[i].scaled.push_back(FreshGrabMs(followed, size, 100));
        }
        fprintf(stderr, "window round %d of %d done\n", round + 1, rounds);
    }
    printf("| size | screen region, grab and I420 | the window's picture, grab and I420 | "
           "window / screen | the window at 3/4 width, scaled with bars |\n");
    printf("|---|---|---|---|---|\n");
    for (size_t i = 0; i < sizes.size(); ++i)
    {
        const Figures& f = figures[i];
        printf("| %d x %d | %.3f (%s) | %.3f (%s) | %.2f | %.3f (%s) |\n", sizes[i].x, sizes[i].y,
               Median(f.screen), Spread(f.screen).c_str(), Median(f.window),
               Spread(f.window).c_str(), Median(f.window) / Median(f.screen), Median(f.scaled),
               Spread(f.scaled).c_str());
    }
    printf("\n");
    fflush(stdout);
}

int main(int argc, char** argv)
{
    int rounds = 5;
    int seconds = 20;
    int framesPerSecond = kDefaultFramesPerSecond;
    std::vector<wxSize> sizes = {{640, 480}, {1280, 960}, {1920, 1080}};
    std::vector<wxSize> recorded = sizes;
    std::vector<wxSize> moving;
    int movingStepMs = 40;
    std::string tables = "grab,pointer,unchanged,write,record,overlay,window";
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--rounds")
            rounds = std::max(1, atoi(argv[i + 1]));
        else if (option == "--seconds")
            seconds = std::max(1, atoi(argv[i + 1]));
        else if (option == "--rate")
            framesPerSecond = atoi(argv[i + 1]);
        else if (option == "--sizes")
            sizes = ParseSizes(argv[i + 1]);
        else if (option == "--record")
            recorded = ParseSizes(argv[i + 1]);
        else if (option == "--moving")
            moving = ParseSizes(argv[i + 1]);
        else if (option == "--step")
            movingStepMs = std::max(0, atoi(argv[i + 1]));
        else if (option == "--tables")
            tables = argv[i + 1];
    }

    ToolkitSession toolkit(argv[0]);
    if (!toolkit.IsOk())
        return 1;

    if (!moving.empty())
    {
        new MovingWindow(moving[0], movingStepMs);
        wxTheApp->OnRun();
        return 0;
    }

    return ToolkitSession::InEventLoop([&] {
        const auto wanted = [&](const char* table) {
            return tables.find(table) != std::string::npos;
        };
        if (wanted("grab"))
            GrabTable(sizes, rounds);
        if (wanted("pointer"))
            PointerTable(rounds);
        if (wanted("unchanged"))
            UnchangedTable(sizes, rounds);
        if (wanted("write"))
            WriteTable(sizes);
        if (wanted("record"))
            RecordTable(recorded, seconds, framesPerSecond);
        if (wanted("overlay"))
            OverlayTable(rounds);
        if (wanted("window"))
            WindowTable(sizes, rounds);
        return 0;
    });
}
