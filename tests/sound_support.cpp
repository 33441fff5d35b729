/*
 * Plays known sounds into a PulseAudio server and measures what a recorded file holds, by way of
 * pactl, ffmpeg, ffprobe and the simple API. PipeSource feeds a pipe from its own thread, the two
 * players run child processes, and SinkBeeper writes short tones itself. Their destructors end
 * those threads, processes and modules, so an object has to live as long as its sound is needed.
 * On the measuring side, FindFlashesAndBeeps places events on the file's timeline for BeepOffsets
 * to pair, and DecodedSound supplies the samples for TonePower.
 */
#include "sound_support.h"

#include "media_probe.h"

#include <pulse/simple.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

extern char** environ;

namespace
{
// The rate named to the server and used for decoding; PipeSource may deliver at another. The
// command strings spell 48000 out, so a change here has to reach them too.
constexpr int kClaimedRate = 48000;
constexpr double kPi = 3.14159265358979323846;

// One value per non-empty line. A line that atof cannot read, such as "N/A", still adds a 0, so
// later values keep their position.
std::vector<double> Numbers(const std::string& text)
{
    std::vector<double> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        if (!line.empty())
            values.push_back(std::atof(line.c_str()));
    }
    return values;
}
}

bool HaveTestSoundServer()
{
    // Looks only at the environment; the server itself is not contacted.
    return std::getenv("TARVION_PULSE_DIR") != nullptr;
}

int LoadSoundModule(const std::string& arguments)
{
    // pactl prints the new module's index on success. Its error text is discarded, so empty output
    // means failure and gives -1.
    const std::string out = RunCapture("pactl load-module " + arguments + " 2>/dev/null");
    return out.empty() ? -1 : std::atoi(out.c_str());
}

void UnloadSoundModule(int index)
{
    // A negative index is ignored, so the result of a failed load can be passed in as it is.
    if (index >= 0)
        RunCapture("pactl unload-module " + std::to_string(index) + " 2>/dev/null");
}

PipeSource::PipeSource(const std::string& name, double samplesPerSecond)
    : m_name(name), m_rate(samplesPerSecond)
{
    const char* dir = std::getenv("TARVION_PULSE_DIR");
    if (!dir)
        return;
    m_fifo = std::string(dir) + "/" + name + ".fifo";
    // The module has to be loaded before the pipe is opened below: a non-blocking open for writing
    // fails while nobody has the pipe open for reading.
    m_module = LoadSoundModule("module-pipe-source source_name=" + name + " file=" + m_fifo +
                               " format=s16le rate=48000 channels=2"
                               " source_properties=device.description=" + name);
    if (m_module < 0)
        return;
    // The server holds the pipe open for reading. Written without waiting,
    // and kept one page small: while nobody records, the server does not
    // read, and what was written then would otherwise reach the recording
    // later in one burst.
    m_fd = open(m_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (m_fd < 0)
        return;
    // 4096 bytes are 1024 stereo frames of 16 bits, about 21 ms at 48000 frames a second.
    fcntl(m_fd, F_SETPIPE_SZ, 4096);
    // Set before the thread starts, because Feed and Beep both count sample positions from this
    // moment.
    m_start = std::chrono::steady_clock::now();
    m_thread = std::thread([this] { Feed(); });
}

PipeSource::~PipeSource()
{
    Remove();
}

void PipeSource::Remove()
{
    // The thread is joined before the descriptor is closed, so Feed cannot write to a closed one.
    // The fields are then reset, which makes a second call, such as the destructor's after an
    // explicit Remove, do nothing.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    UnloadSoundModule(m_module);
    m_module = -1;
}

void PipeSource::Beep(std::chrono::milliseconds duration)
{
    // Turns the present moment into a sample position on Feed's scale. At a rate of 48000, a 100
    // ms beep asked for 2 s after the start covers samples 96000 up to, but not including, 100800.
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    const long long from = static_cast<long long>(now * m_rate);
    // The end is stored before the start, while Feed loads the start before the end. Keep both
    // orders, so that a new start is not combined with the previous beep's end.
    m_beepTo = from + static_cast<long long>(duration.count() / 1000.0 * m_rate);
    m_beepFrom = from;
}

void PipeSource::Feed()
{
    long long written = 0;
    std::vector<int16_t> samples;
    while (!m_stop)
    {
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        // The clock decides how much is owed, at the real rate and not the claimed one. With a
        // rate of 48100, 481000 frames are due after 10 s where the server expects 480000, which
        // imitates a sound card whose clock runs fast.
        const long long due = static_cast<long long>(elapsed * m_rate);
        if (due > written)
        {
            const long long from = m_beepFrom, to = m_beepTo;
            // Two values per frame, left and right, all silence until a beep overwrites them.
            samples.assign(static_cast<size_t>(due - written) * 2, 0);
            for (long long k = written; k < due; ++k)
            {
                if (k < from || k >= to)
                    continue;
                // The phase counts from the beep's first sample, so the tone starts at zero and
                // runs on smoothly across blocks. One period is 48 samples at half of full scale.
                const auto value = static_cast<int16_t>(
                    16384 * std::sin(2 * kPi * 1000 * static_cast<double>(k - from) / kClaimedRate));
                samples[static_cast<size_t>(k - written) * 2] = value;
                samples[static_cast<size_t>(k - written) * 2 + 1] = value;
            }
            // Ends the feeding but leaves the pipe open until Remove, so the source still exists
            // and merely delivers nothing.
            if (m_silent)
                break;
            // What the pipe cannot take is lost, as a sound card's samples
            // are when nobody reads them.
            if (write(m_fd, samples.data(), samples.size() * sizeof(int16_t)) < 0 && errno != EAGAIN)
                break;
            // Moves on to the due position even after a short or refused write. Otherwise lost
            // samples would be sent late and shift every later beep.
            written = due;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

namespace
{
// Starts a player (its program first in `args`) and returns once the server
// lists its stream, ten seconds at most; its process id, or -1.
pid_t StartPlayer(std::vector<std::string> args)
{
    // Any change in this listing ends the wait below, including another stream that starts or ends
    // meanwhile. When the time runs out, the process id is returned all the same.
    const auto before = RunCapture("pactl list short sink-inputs");
    // The pointers refer to the strings in args, a copy owned by this function, which stays alive
    // past the spawn.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (RunCapture("pactl list short sink-inputs") == before &&
           std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return pid;
}

void EndPlayer(pid_t pid)
{
    // kill with -1 would signal every process this one may signal, and with 0 its whole process
    // group.
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    // Collects the exit status so that no zombie stays behind; the wait has no time limit.
    waitpid(pid, nullptr, 0);
}
}

TonePlayer::TonePlayer(double amplitude, int frequency)
{
    // An amplitude of 0.5 at 440 Hz gives "aevalsrc=0.500000*sin(2*PI*440*t):s=48000:c=stereo". It
    // goes to the program without a shell, so it needs no quoting.
    const std::string source = "aevalsrc=" + std::to_string(amplitude) + "*sin(2*PI*" +
                               std::to_string(frequency) + "*t):s=48000:c=stereo";
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi",
                                     "-i", source, "-f", "pulse", "-device", kTestSink,
                                     // A player's usual latency, so that the null sink
                                     // plays in small blocks.
                                     "-buffer_duration", "50", "tone"};
    m_pid = StartPlayer(args);
}

TonePlayer::~TonePlayer()
{
    EndPlayer(m_pid);
}

SinkPlayer::SinkPlayer(const std::string& sink, int latencyMs, double amplitude,
                       const std::string& folder)
{
    const std::string file = folder + "/" + sink + "-player.wav";
    // The tone is rendered to a ten-minute file before playback starts. "ok" is printed only if
    // ffmpeg succeeded, and without it no player is started.
    const std::string made = RunCapture(
        "ffmpeg -v error -nostdin -f lavfi -i 'aevalsrc=" + std::to_string(amplitude) +
        "*sin(2*PI*440*t):s=48000:c=stereo' -t 600 -y " + ShellQuote(file) + " && echo ok");
    if (made.find("ok") == std::string::npos)
        return;
    m_pid = StartPlayer({"paplay", "--latency-msec=" + std::to_string(latencyMs), "-d", sink, file});
}

SinkPlayer::~SinkPlayer()
{
    EndPlayer(m_pid);
}

SinkBeeper::~SinkBeeper()
{
    // Destroying a joinable std::thread terminates the program. Each join lasts until that beep
    // has been played out.
    for (std::thread& player : m_players)
        player.join();
}

bool SinkBeeper::Beep(std::chrono::milliseconds duration)
{
    const pa_sample_spec format{PA_SAMPLE_S16LE, kClaimedRate, 2};
    pa_buffer_attr attr{};
    // The value -1 leaves a field to the server's choice; only the target length is fixed, at 10
    // ms or 1920 bytes, to keep the delay before a beep is heard short.
    attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(10000, &format));
    pa_simple* stream = pa_simple_new(nullptr, "Tarvion test", PA_STREAM_PLAYBACK, m_sink.c_str(),
                                      "beep", &format, nullptr, &attr, nullptr);
    if (!stream)
        return false;
    const size_t frames = static_cast<size_t>(duration.count()) * kClaimedRate / 1000;
    auto samples = std::make_shared<std::vector<int16_t>>(frames * 2);
    for (size_t k = 0; k < frames; ++k)
    {
        (*samples)[2 * k] = (*samples)[2 * k + 1] = static_cast<int16_t>(
            16384 * std::sin(2 * kPi * 1000 * static_cast<double>(k) / kClaimedRate));
    }
    // The start of the tone is with the server before this returns, so
    // that a thread held up on a busy machine delays no beep; the rest
    // follows on a thread of its own.
    const size_t first = std::min<size_t>(frames, kClaimedRate / 50) * 2;
    if (pa_simple_write(stream, samples->data(), first * sizeof(int16_t), nullptr) < 0)
    {
        pa_simple_free(stream);
        return false;
    }
    // From here on the thread owns the stream and frees it after draining; the shared pointer
    // keeps the samples alive once Beep has returned.
    m_players.emplace_back([stream, samples, first] {
        pa_simple_write(stream, samples->data() + first, (samples->size() - first) * sizeof(int16_t),
                        nullptr);
        pa_simple_drain(stream, nullptr);
        pa_simple_free(stream);
    });
    return true;
}

std::string SinkState(const std::string& sink)
{
    std::istringstream lines(RunCapture("pactl list short sinks"));
    std::string line;
    while (std::getline(lines, line))
    {
        // The sample format is printed as three words, such as "s16le 2ch 48000Hz", which makes
        // the state the seventh field.
        std::istringstream fields(line);
        std::string index, name, driver, format, channels, rate, state;
        fields >> index >> name >> driver >> format >> channels >> rate >> state;
        if (name == sink)
            return state;
    }
    return std::string();
}

std::map<std::string, StreamProbe> ProbeStreams(const wxString& path)
{
    const std::string text = RunCapture(
        "ffprobe -v error -show_entries stream=codec_type,codec_name,start_time,duration "
        "-of default=noprint_wrappers=0 " +
        ShellQuote(path));
    std::map<std::string, StreamProbe> streams;
    std::map<std::string, std::string> fields;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line == "[/STREAM]")
        {
            const std::string type = fields["codec_type"];
            // Only the first stream of each type is kept. A missing or unreadable time becomes 0.
            if (!type.empty() && !streams.count(type))
            {
                streams[type] = {fields["codec_name"], std::atof(fields["start_time"].c_str()),
                                 std::atof(fields["duration"].c_str())};
            }
            // Cleared so that a field absent from the next stream does not inherit this one's
            // value.
            fields.clear();
        }
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return streams;
}

double MeanVolume(const wxString& path, double from)
{
    // volumedetect reports through the log at info level on standard error, hence the verbosity
    // and the redirection. Without a result, -1000 stands below any real level.
    const std::string text = RunCapture("ffmpeg -nostdin -v info -ss " + std::to_string(from) +
                                        " -i " + ShellQuote(path) +
                                        " -map 0:a:0 -af volumedetect -f null - 2>&1");
    const auto at = text.find("mean_volume:");
    return at == std::string::npos ? -1000 : std::atof(text.c_str() + at + 12);
}

FlashesAndBeeps FindFlashesAndBeeps(const wxString& path)
{
    FlashesAndBeeps events;
    const std::string file = ShellQuote(path);

    // Each frame's presentation time, and its brightness on an 8 x 8 grey
    // picture of it.
    const std::vector<double> times = Numbers(RunCapture(
        "ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 " + file));
    // Passthrough keeps ffmpeg from repeating or dropping frames to even out the rate, so the nth
    // group of 64 bytes belongs to times[n].
    const std::string pixels = RunCapture("ffmpeg -v error -nostdin -i " + file +
                                          " -map 0:v:0 -vf scale=8:8,format=gray -vsync passthrough"
                                          " -f rawvideo -");
    bool bright = true;  // a flash needs a dark frame before it
    for (size_t n = 0; n < times.size() && (n + 1) * 64 <= pixels.size(); ++n)
    {
        int sum = 0;
        for (size_t i = 0; i < 64; ++i)
            sum += static_cast<unsigned char>(pixels[n * 64 + i]);
        const bool now = sum / 64 > 128;
        // Only the change from dark to bright counts, so a flash lasting several frames is listed
        // once, at its first frame.
        if (now && !bright)
            events.flashes.push_back(times[n]);
        bright = now;
    }

    // The sound from its first frame's time on, one channel.
    const std::vector<double> first = Numbers(
        RunCapture("ffprobe -v error -select_streams a:0 -show_entries frame=pts_time "
                   "-read_intervals %+#1 -of csv=p=0 " +
                   file));
    if (first.empty())
        return events;
    const std::string raw = RunCapture("ffmpeg -v error -nostdin -i " + file +
                                       " -map 0:a:0 -ac 1 -ar 48000 -f s16le -");
    const size_t count = raw.size() / 2;
    // One second before the start, so that a beep at sample 0 still passes the gap test.
    long long lastLoud = -kClaimedRate;
    for (size_t k = 0; k < count; ++k)
    {
        int16_t sample;
        std::memcpy(&sample, raw.data() + 2 * k, 2);
        if (std::abs(sample) < 3000)
            continue;
        // A new beep needs more than 14400 samples, 0.3 s, since the last loud one; the quiet
        // samples at a sine's zero crossings therefore do not split it. With a first frame at 0.5
        // s, sample 24000 lies at 1.0 s.
        if (static_cast<long long>(k) - lastLoud > kClaimedRate * 3 / 10)
            events.beeps.push_back(first[0] + static_cast<double>(k) / kClaimedRate);
        lastLoud = static_cast<long long>(k);
    }
    return events;
}

std::vector<double> BeepOffsets(const FlashesAndBeeps& events)
{
    std::vector<double> offsets;
    for (double flash : events.flashes)
    {
        // Finds the nearest beep, with a positive offset when the sound comes after the picture.
        // For a flash at 2.00 and beeps at 1.95 and 2.30 the result is -0.05.
        double best = 1e9;
        for (double beep : events.beeps)
        {
            if (std::abs(beep - flash) < std::abs(best))
                best = beep - flash;
        }
        // A flash with no beep within a second is left out, so the result can be shorter than the
        // list of flashes.
        if (std::abs(best) < 1.0)
            offsets.push_back(best);
    }
    return offsets;
}

std::vector<int16_t> DecodedSound(const wxString& path)
{
    const std::string raw = RunCapture("ffmpeg -v error -nostdin -i " + ShellQuote(path) +
                                       " -map 0:a:0 -ac 1 -ar 48000 -f s16le -");
    // Two bytes per sample; an odd last byte is dropped.
    std::vector<int16_t> samples(raw.size() / 2);
    std::memcpy(samples.data(), raw.data(), samples.size() * 2);
    return samples;
}

// Measured in windows of 100 ms, each shaped by a Hann window, and averaged:
// a tone whose pitch the synchroniser stretches by a fraction of a percent
// still counts whole, and a pitch far away leaks nothing into the measure.
double TonePower(const std::vector<int16_t>& samples, double frequency)
{
    const size_t window = kClaimedRate / 10;
    // The Goertzel recurrence: it measures a single frequency with two running values instead of a
    // whole Fourier transform.
    const double coefficient = 2 * std::cos(2 * kPi * frequency / kClaimedRate);
    double total = 0;
    size_t windows = 0;
    // A tail shorter than 4800 samples is ignored, and a recording shorter than that gives 0.
    for (size_t start = 0; start + window <= samples.size(); start += window)
    {
        double previous = 0, beforePrevious = 0, weights = 0;
        for (size_t i = 0; i < window; ++i)
        {
            const double weight = 0.5 - 0.5 * std::cos(2 * kPi * i / (window - 1));
            weights += weight;
            const double current =
                weight * samples[start + i] / 32768.0 + coefficient * previous - beforePrevious;
            beforePrevious = previous;
            previous = current;
        }
        // The squared magnitude, divided by the squared sum of the weights so that window length
        // and shape cancel out. A steady sine of amplitude 0.5 gives about 0.0625, a quarter of
        // its square.
        total += (previous * previous + beforePrevious * beforePrevious -
                  coefficient * previous * beforePrevious) /
                 (weights * weights);
        ++windows;
    }
    return windows ? total / windows : 0;
}

FrozenSoundServer::FrozenSoundServer()
{
    const char* pid = std::getenv("TARVION_PULSE_PID");
    // A text that is no number reads as 0, which kill would take as the test's own process group.
    // The id is stored only once the stop has succeeded.
    if (pid && std::atoi(pid) > 0 && kill(std::atoi(pid), SIGSTOP) == 0)
        m_pid = std::atoi(pid);
}

FrozenSoundServer::~FrozenSoundServer()
{
    // Wakes the server again, since pactl calls and streams get no answer from it while it is
    // stopped.
    if (m_pid > 0)
        kill(m_pid, SIGCONT);
}
