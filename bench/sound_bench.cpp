// How well the sound keeps in step with the picture, on the real program,
// the real encoder and a private sound server (run it through
// bench/sound.sh). A window at the recorded corner turns white and a beep
// starts in the same instant, again and again; the beep comes from a pipe
// source fed by this program at a chosen rate (48 048 samples per second
// announced as 48 000 is a sound card whose clock runs 0.1 % fast). Prints,
// for each event, where the beep starts in the file against the first white
// frame. With --tone the source is instead the default one, the monitor of
// the sink, which plays a steady tone all along (--tone steady: a player
// with a usual latency; --tone bursty: paplay with a 2 s buffer, which makes
// the monitor deliver in bursts), and the figure is the silence at the start
// of the file's sound. With --stall-after S the pipe source stops delivering
// S seconds into the recording, still there: the figures are the lengths of
// the video and of its sound. Every run gives the program's CPU while it
// records, and that of its libpulse threads (the sound's capture); with
// --no-sound the same recording is made without sound, for the difference.
// With --sink the recordings are made one after another from the monitor of
// a null sink that the beeps are played into (see RunSink).
//   sound_bench [--seconds 60] [--every 3] [--rate 48000] [--tone steady|bursty]
//               [--stall-after 2] [--no-sound]
//               [--sink steady|bursty|suspend] [--recordings 4]
#include "app/controle.h"
#include "app/ids.h"
#include "loopback.h"
#include "media_probe.h"
#include "pattern_window.h"
#include "sound_support.h"
#include "toolkit_session.h"

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/evtloop.h>
#include <wx/filename.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <numeric>
#include <sstream>
#include <memory>
#include <string>
#include <thread>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

const wxSize kRegion(160, 120);
const wxColour kDark(20, 20, 20);

// The events are timed by this loop: it looks every millisecond.
bool RunLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return ToolkitSession::RunLoopUntil(done, timeout, std::chrono::milliseconds(1));
}

void RunCommand(Controle* frame, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    frame->ProcessWindowEvent(event);
}

wxString Pane(Controle* frame)
{
    for (wxWindow* child : frame->GetChildren())
    {
        if (auto* text = dynamic_cast<wxTextCtrl*>(child))
            return text->GetValue();
    }
    return wxString();
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// CPU time of this process (the program, and the bench's own small feeding
// thread), user and system.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU time of this process's threads named `name` (libpulse names the
// thread of its threaded main loop "threaded-ml"), user and system.
double ThreadCpuSeconds(const std::string& name)
{
    double seconds = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks)
        return 0;
    while (const dirent* entry = readdir(tasks))
    {
        std::ifstream stat(std::string("/proc/self/task/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            continue;
        const size_t open = line.find('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos ||
            line.substr(open + 1, close - open - 1) != name)
            continue;
        // After the name: state, then fields 4 to 13, then utime and stime.
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        for (int i = 3; i <= 13; ++i)
            rest >> field;
        long long user = 0, system = 0;
        rest >> user >> system;
        seconds += static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    closedir(tasks);
    return seconds;
}

// Seconds of silence before the first sample above a tenth of full scale.
double LeadingSilence(const wxString& video)
{
    const std::vector<int16_t> sound = DecodedSound(video);
    for (size_t k = 0; k < sound.size(); ++k)
    {
        if (std::abs(sound[k]) > 3277)
            return static_cast<double>(k) / 48000;
    }
    return static_cast<double>(sound.size()) / 48000;
}

// Stops the encoder (SIGSTOP) at `from` seconds after `start` for `length`
// seconds, as an encoder that takes nothing for a while, from a thread of
// its own so that the events go on meanwhile.
class EncoderStall
{
public:
    EncoderStall(int pid, Clock::time_point start, double from, double length)
        : m_thread([=] {
              const auto at = [&](double s) {
                  return start +
                         std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
              };
              std::this_thread::sleep_until(at(from));
              kill(pid, SIGSTOP);
              std::this_thread::sleep_until(at(from + length));
              kill(pid, SIGCONT);
          })
    {
    }
    ~EncoderStall() { m_thread.join(); }
    EncoderStall(const EncoderStall&) = delete;
    EncoderStall& operator=(const EncoderStall&) = delete;

private:
    std::thread m_thread;
};

struct Stall
{
    double from = 0;  // seconds after Start; none when the length is 0
    double length = 0;
};

int Run(int seconds, double every, double rate, const std::string& tone, double stallAfter,
        bool sound, Stall encoderStall = {})
{
    const wxString dir = wxFileName::CreateTempFileName("tarvion-sound-bench-");
    wxRemoveFile(dir);
    wxMkdir(dir);
    wxMkdir(dir + "/videos");
    wxSetEnv("XDG_CONFIG_HOME", dir);

    PipeSource source("bench_beeps", rate);
    std::unique_ptr<TonePlayer> steady;
    // A tone played by paplay with a 2 s buffer, as a music player with long
    // buffers: the server then fills the sink, and its monitor, in bursts.
    std::unique_ptr<SinkPlayer> bursty;
    if (tone == "steady")
        steady = std::make_unique<TonePlayer>(0.5);
    else if (tone == "bursty")
        bursty = std::make_unique<SinkPlayer>(kTestSink, 2000, 0.5, dir.utf8_string());
    if (!source.Ok())
    {
        fprintf(stderr, "The pipe source could not be made; run under scripts/with-pulse.sh\n");
        return 1;
    }
    {
        std::ofstream ini((dir + "/wxTarvion.ini").utf8_string());
        ini << "langue=0\ncmdFFMPEG=/usr/bin/ffmpeg\nindPort=" << LoopbackListener().Port()
            << "\nRepertoireVideo=" << dir.utf8_string() << "/videos/\nlargeurVideo=" << kRegion.x
            << "\nhauteurVideo=" << kRegion.y << "\nenregistrerSon=" << (sound ? 1 : 0)
            << "\nsourceSon="
            << (tone.empty() ? source.Name() : std::string())
            << "\n";
    }

    Controle* frame = new Controle();
    frame->Move(400, 300);
    auto* picture = new PatternWindow(kRegion, 2);
    picture->SetBackground(kDark);
    RunLoopUntil([&] { return picture->IsShownOnScreen(); }, std::chrono::seconds(10));

    const auto pressed = Clock::now();
    const double cpuBefore = CpuSeconds();
    RunCommand(frame, ID_START);
    if (!RunLoopUntil([&] { return frame->GetStatusBar()->GetStatusText(0).StartsWith("Recording"); },
                      std::chrono::seconds(20)))
    {
        printf("The encoder did not connect:\n%s\n", Pane(frame).utf8_string().c_str());
        return 1;
    }

    std::unique_ptr<EncoderStall> stalled;
    if (encoderStall.length > 0)
    {
        const auto children = Children();
        if (children.size() != 1)
        {
            printf("The encoder is not the only child: it cannot be stopped.\n");
            return 1;
        }
        stalled = std::make_unique<EncoderStall>(children[0].pid, pressed, encoderStall.from,
                                                 encoderStall.length);
    }

    // The events fall at every phase of the 50 ms frame period, as real
    // ones do: each is moved by a further 17 ms, modulo 50.
    int events = 0;
    if (stallAfter > 0)
    {
        const auto due = pressed + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(stallAfter));
        RunLoopUntil([&] { return Clock::now() >= due; }, std::chrono::seconds(seconds));
        source.StopWriting();
    }
    for (double at = every; tone.empty() && stallAfter <= 0; at += every)
    {
        const double phase = (events * 17 % 50) / 1000.0;
        const auto due = pressed + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(at + phase));
        if (Seconds(due - pressed) + 1.0 > seconds)
            break;
        RunLoopUntil([&] { return Clock::now() >= due; }, std::chrono::seconds(seconds));
        picture->SetBackground(*wxWHITE);
        source.Beep(std::chrono::milliseconds(300));
        ++events;
        RunLoopUntil([] { return false; }, std::chrono::milliseconds(500));
        picture->SetBackground(kDark);
    }
    RunLoopUntil([&] { return Clock::now() >= pressed + std::chrono::seconds(seconds); },
                 std::chrono::seconds(seconds));

    stalled.reset();
    const CaptureStats stats = frame->GetRecorder().Stats();
    const double cpu = CpuSeconds() - cpuBefore;
    const double captureCpu = ThreadCpuSeconds("threaded-ml");
    RunCommand(frame, ID_STOP);
    const double clock = Seconds(Clock::now() - pressed);
    RunLoopUntil([&] { return Pane(frame).Contains("Video written: ") || Pane(frame).Contains("The encoder"); },
                 std::chrono::seconds(120));
    const wxString pane = Pane(frame);
    frame->Destroy();
    picture->Destroy();
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(100));

    wxArrayString videos;
    wxDir::GetAllFiles(dir + "/videos", &videos, "*.mp4", wxDIR_FILES);
    if (videos.size() != 1)
    {
        printf("No video:\n%s\n", pane.utf8_string().c_str());
        return 1;
    }
    auto streams = ProbeStreams(videos[0]);
    const FlashesAndBeeps found = FindFlashesAndBeeps(videos[0]);
    const double silence = LeadingSilence(videos[0]);
    wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);

    if (stallAfter > 0 || !sound)
    {
        if (stallAfter > 0)
            printf("The pipe source stops delivering after %.1f s; %d s recorded.\n\n", stallAfter,
                   seconds);
        else
            printf("The same recording without sound; %d s recorded.\n\n", seconds);
        printf("| clock from Start to Stop | video | sound | frames sent / due | CPU of the program "
               "|\n|---|---|---|---|---|\n| %.2f s | %.2f s | %.2f s | %ld / %ld | %.1f %% of a core "
               "|\n\n",
               clock, streams["video"].duration, streams["audio"].duration, stats.framesSent,
               stats.framesDue, 100 * cpu / clock);
        if (pane.Contains("sends nothing"))
            printf("The pane said the source sends nothing.\n\n");
        fflush(stdout);
        return streams["video"].duration > 0 ? 0 : 1;
    }

    if (!tone.empty())
    {
        printf("A %s tone into the monitored sink; %d s recorded.\n\n"
               "| leading silence | clock from Start to Stop | video | sound | frames sent / due "
               "| CPU of the program | of its sound capture |\n|---|---|---|---|---|---|---|\n"
               "| %.3f s | %.2f s | %.2f s | %.2f s | %ld / %ld | %.1f %% of a core | %.2f %% |\n\n",
               tone.c_str(), seconds, silence, clock, streams["video"].duration,
               streams["audio"].duration, stats.framesSent, stats.framesDue, 100 * cpu / clock,
               100 * captureCpu / clock);
        fflush(stdout);
        return streams["audio"].duration > 0 ? 0 : 1;
    }

    printf("Source: %.0f samples per second announced as 48000 (%+.2f %%); %d s recorded, "
           "a flash and a beep every %.0f s.\n\n",
           rate, 100 * (rate - 48000) / 48000, seconds, every);
    if (encoderStall.length > 0)
    {
        wxString told = "nothing of frames left out";
        for (const wxString& line : wxSplit(pane, '\n', '\0'))
        {
            if (line.Contains("could not be sent in time"))
                told = line.AfterFirst(' ').AfterFirst(' ');  // without the time of day
        }
        printf("The encoder is stopped (SIGSTOP) from %.1f s to %.1f s after Start; the pane "
               "says: %s\n\n",
               encoderStall.from, encoderStall.from + encoderStall.length,
               told.utf8_string().c_str());
    }
    printf("| event | flash in the video | beep - flash |\n|---|---|---|\n");
    std::vector<double> offsets;
    for (size_t n = 0; n < found.flashes.size(); ++n)
    {
        const double flash = found.flashes[n];
        const std::vector<double> one = BeepOffsets({{flash}, found.beeps});
        if (one.empty())
        {
            printf("| %zu | %.2f s | no beep |\n", n + 1, flash);
            continue;
        }
        offsets.push_back(one[0]);
        printf("| %zu | %.2f s | %+.1f ms |\n", n + 1, flash, one[0] * 1000);
    }
    if (offsets.empty())
        return 1;
    const auto [low, high] = std::minmax_element(offsets.begin(), offsets.end());
    const double mean = std::accumulate(offsets.begin(), offsets.end(), 0.0) / offsets.size();
    double worst = 0;
    for (double o : offsets)
        worst = std::max(worst, std::abs(o));
    printf("\n| events (flashes / beeps found / paired) | mean | lowest | highest | largest "
           "distance |\n|---|---|---|---|---|\n");
    printf("| %d / %zu / %zu | %+.1f ms | %+.1f ms | %+.1f ms | %.1f ms |\n\n", events,
           found.flashes.size(), offsets.size(), mean * 1000, *low * 1000, *high * 1000,
           worst * 1000);
    printf("| clock from Start to Stop | video | sound | frames sent / due | given up "
           "| CPU of the program | of its sound capture |\n|---|---|---|---|---|---|---|\n");
    printf("| %.2f s | %.2f s | %.2f s | %ld / %ld | %ld | %.1f %% of a core | %.2f %% |\n\n",
           clock, streams["video"].duration, streams["audio"].duration, stats.framesSent,
           stats.framesDue, stats.framesGivenUp, 100 * cpu / clock, 100 * captureCpu / clock);
    fflush(stdout);
    return 0;
}

// Recordings one after another in one running program from the monitor of
// a null sink "rec", a flash and a beep into the sink (each from a new
// low-latency stream) every `every` seconds: "steady", the sink alone;
// "bursty", a player with a 2 s buffer on it all along, which makes it
// deliver in blocks; "suspend", the sink suspended when idle between the
// recordings. Prints each beep against its flash as the file gives them,
// and whether a recording was silent or the pane said a source sends
// nothing.
int RunSink(const std::string& kind, int recordings, int seconds, double every)
{
    const wxString dir = wxFileName::CreateTempFileName("tarvion-sound-bench-");
    wxRemoveFile(dir);
    wxMkdir(dir);
    wxMkdir(dir + "/videos");
    wxSetEnv("XDG_CONFIG_HOME", dir);
    const std::string sink = "rec";
    const int sinkModule = LoadSoundModule("module-null-sink sink_name=" + sink + " rate=48000 channels=2");
    const int suspendModule = kind == "suspend" ? LoadSoundModule("module-suspend-on-idle timeout=1") : -1;
    std::unique_ptr<SinkPlayer> player;
    if (kind == "bursty")
        player = std::make_unique<SinkPlayer>(sink, 2000, 0.02, dir.utf8_string());
    if (sinkModule < 0 || (kind == "suspend" && suspendModule < 0) || (player && !player->Ok()))
    {
        fprintf(stderr, "The sink could not be set up; run under scripts/with-pulse.sh\n");
        return 1;
    }
    {
        std::ofstream ini((dir + "/wxTarvion.ini").utf8_string());
        ini << "langue=0\ncmdFFMPEG=/usr/bin/ffmpeg\nindPort=" << LoopbackListener().Port()
            << "\nRepertoireVideo=" << dir.utf8_string() << "/videos/\nlargeurVideo=" << kRegion.x
            << "\nhauteurVideo=" << kRegion.y << "\nenregistrerSon=1\nsourceSon=" << sink
            << ".monitor\n";
    }
    SinkBeeper beeper(sink);
    Controle* frame = new Controle();
    frame->Move(400, 300);
    auto* picture = new PatternWindow(kRegion, 2);
    picture->SetBackground(kDark);
    RunLoopUntil([&] { return picture->IsShownOnScreen(); }, std::chrono::seconds(10));

    printf("The monitor of a null sink, %s; %d recordings of %d s in one running program, "
           "a flash and a beep every %.1f s.\n\n| recording | beep - flash "
           "| video / sound |\n|---|---|---|\n",
           kind == "bursty"   ? "a player with a 2 s buffer on it all along"
           : kind == "suspend" ? "suspended when idle between recordings"
                               : "nothing else playing",
           recordings, seconds, every);
    std::vector<double> offsets;
    int silent = 0;
    std::vector<wxString> seen;
    for (int recording = 1; recording <= recordings; ++recording)
    {
        if (kind == "suspend")
            RunLoopUntil([&] { return SinkState(sink) == "SUSPENDED"; }, std::chrono::seconds(20));
        const auto pressed = Clock::now();
        RunCommand(frame, ID_START);
        if (!RunLoopUntil([&] { return frame->GetStatusBar()->GetStatusText(0).StartsWith("Recording"); },
                          std::chrono::seconds(20)))
        {
            printf("The encoder did not connect:\n%s\n", Pane(frame).utf8_string().c_str());
            return 1;
        }
        int events = 0;
        for (double at = every; at + 1.0 <= seconds; at += every, ++events)
        {
            const double phase = (events * 17 % 50) / 1000.0;
            const auto due = pressed + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(at + phase));
            RunLoopUntil([&] { return Clock::now() >= due; }, std::chrono::seconds(seconds));
            // The beep's stream is opened first: that takes long on a busy
            // machine, the flash's painting does not.
            beeper.Beep(std::chrono::milliseconds(300));
            picture->SetBackground(*wxWHITE);
            RunLoopUntil([] { return false; }, std::chrono::milliseconds(500));
            picture->SetBackground(kDark);
        }
        RunLoopUntil([&] { return Clock::now() >= pressed + std::chrono::seconds(seconds); },
                     std::chrono::seconds(seconds));
        const int written = Pane(frame).Freq('\n');
        RunCommand(frame, ID_STOP);
        RunLoopUntil([&] { return Pane(frame).Freq('\n') > written &&
                                  (Pane(frame).Contains("Video written: ") || Pane(frame).Contains("The encoder")); },
                     std::chrono::seconds(120));
        RunLoopUntil([] { return false; }, std::chrono::milliseconds(300));
        wxArrayString videos;
        wxDir::GetAllFiles(dir + "/videos", &videos, "*.mp4", wxDIR_FILES);
        wxString video;
        for (const wxString& file : videos)
        {
            if (std::find(seen.begin(), seen.end(), file) == seen.end())
                video = file;
        }
        if (video.empty())
        {
            printf("| %d | no video | |\n", recording);
            continue;
        }
        seen.push_back(video);
        auto streams = ProbeStreams(video);
        const FlashesAndBeeps found = FindFlashesAndBeeps(video);
        if (found.beeps.empty())
            ++silent;
        std::string cells;
        for (double flash : found.flashes)
        {
            const std::vector<double> one = BeepOffsets({{flash}, found.beeps});
            char cell[32];
            if (one.empty())
                snprintf(cell, sizeof cell, "none");
            else
                snprintf(cell, sizeof cell, "%+.0f", one[0] * 1000);
            cells += (cells.empty() ? "" : ", ") + std::string(cell);
            if (!one.empty())
                offsets.push_back(one[0]);
        }
        printf("| %d | %s ms | %.2f / %.2f s |\n", recording, cells.c_str(),
               streams["video"].duration, streams["audio"].duration);
        fflush(stdout);
    }
    const wxString pane = Pane(frame);
    frame->Destroy();
    picture->Destroy();
    RunLoopUntil([] { return false; }, std::chrono::milliseconds(100));
    wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
    player.reset();
    UnloadSoundModule(suspendModule);
    UnloadSoundModule(sinkModule);

    int sendsNothing = 0;
    for (const wxString& line : wxSplit(pane, '\n'))
        sendsNothing += line.Contains("sends nothing");
    double worst = 0;
    int within = 0;
    for (double o : offsets)
    {
        worst = std::max(worst, std::abs(o));
        within += std::abs(o) <= 0.045;
    }
    const double mean = offsets.empty() ? 0 : std::accumulate(offsets.begin(), offsets.end(), 0.0) / offsets.size();
    printf("\n| beeps paired | within 45 ms | mean | largest distance | silent recordings | \"sends nothing\" lines |\n"
           "|---|---|---|---|---|---|\n| %zu | %d | %+.1f ms | %.1f ms | %d of %d | %d |\n\n",
           offsets.size(), within, mean * 1000, worst * 1000, silent, recordings,
           sendsNothing);
    fflush(stdout);
    return offsets.empty() ? 1 : 0;
}
}

int main(int argc, char** argv)
{
    int seconds = 60;
    double every = 3;
    double rate = 48000;
    std::string tone;
    double stallAfter = 0;
    bool sound = true;
    std::string sink;
    int recordings = 4;
    Stall encoderStall;
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        if (option == "--no-sound")
        {
            sound = false;
            continue;
        }
        if (i + 1 >= argc)
            break;
        ++i;
        if (option == "--seconds")
            seconds = std::max(5, atoi(argv[i]));
        else if (option == "--every")
            every = std::max(1.0, atof(argv[i]));
        else if (option == "--rate")
            rate = std::max(8000.0, atof(argv[i]));
        else if (option == "--tone")
            tone = argv[i];
        else if (option == "--stall-after")
            stallAfter = std::max(0.0, atof(argv[i]));
        else if (option == "--sink")
            sink = argv[i];
        else if (option == "--recordings")
            recordings = std::max(1, atoi(argv[i]));
        else if (option == "--encoder-stopped-at")
            encoderStall.from = std::max(0.0, atof(argv[i]));
        else if (option == "--encoder-stopped-for")
            encoderStall.length = std::max(0.0, atof(argv[i]));
    }

    ToolkitSession toolkit(argv[0]);
    if (!toolkit.IsOk())
        return 1;
    if (!sink.empty())
        return ToolkitSession::InEventLoop([&] { return RunSink(sink, recordings, seconds, every); });
    return ToolkitSession::InEventLoop(
        [&] { return Run(seconds, every, rate, tone, stallAfter, sound, encoderStall); });
}
