// Known sound for the tests and benchmarks that run under
// scripts/with-pulse.sh (a private sound server with the null sink
// "tarvion_test"), and what a recording's sound looks like afterwards.
#ifndef TARVION_TESTS_SOUND_SUPPORT_H
#define TARVION_TESTS_SOUND_SUPPORT_H

#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

// The null sink of with-pulse.sh, whose monitor is the default source.
inline const char* const kTestSink = "tarvion_test";

// Whether this process runs under with-pulse.sh.
bool HaveTestSoundServer();

// Loads a module into the server with pactl; its index, or -1.
int LoadSoundModule(const std::string& arguments);
void UnloadSoundModule(int index);

// A source of the server fed by this process through a pipe
// (module-pipe-source): 16-bit stereo announced as 48 000 samples per second,
// written at samplesPerSecond by the steady clock, so that a rate other than
// 48 000 plays a sound card whose clock runs fast or slow. Silence, and a
// 1 kHz tone at half of full scale while a beep lasts.
class PipeSource
{
public:
    PipeSource(const std::string& name, double samplesPerSecond = 48000);
    ~PipeSource();
    PipeSource(const PipeSource&) = delete;
    PipeSource& operator=(const PipeSource&) = delete;

    bool Ok() const { return m_module >= 0 && m_fd >= 0; }
    const std::string& Name() const { return m_name; }

    // The tone starts with the sample due now.
    void Beep(std::chrono::milliseconds duration);

    // Removes the source from the server while it is fed, as when a device
    // is unplugged.
    void Remove();

    // The writer stops writing but keeps the pipe open: a source that is
    // still there and delivers nothing.
    void StopWriting() { m_silent = true; }

private:
    void Feed();

    std::string m_name;
    std::string m_fifo;
    double m_rate;
    int m_module = -1;
    int m_fd = -1;
    std::atomic<long long> m_beepFrom{-1};  // first and last sample of the tone
    std::atomic<long long> m_beepTo{-1};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_silent{false};
    std::chrono::steady_clock::time_point m_start;
    std::thread m_thread;
};

// Plays a steady sine into the null sink, through the encoder's own pulse
// output, until destroyed; playing once constructed. amplitude is a fraction
// of full scale.
class TonePlayer
{
public:
    explicit TonePlayer(double amplitude, int frequency = 440);
    ~TonePlayer();
    TonePlayer(const TonePlayer&) = delete;
    TonePlayer& operator=(const TonePlayer&) = delete;

private:
    int m_pid = -1;
};

// Plays a steady sine into a sink through paplay, asking the server for a
// buffer of `latencyMs` (2000 is what many players ask for, and makes a null
// sink render, and its monitor deliver, in long blocks), until destroyed;
// playing once constructed. The sound is made in `folder`.
class SinkPlayer
{
public:
    SinkPlayer(const std::string& sink, int latencyMs, double amplitude, const std::string& folder);
    ~SinkPlayer();
    SinkPlayer(const SinkPlayer&) = delete;
    SinkPlayer& operator=(const SinkPlayer&) = delete;
    bool Ok() const { return m_pid > 0; }

private:
    int m_pid = -1;
};

// Beeps into a sink, each beep from a new playback stream with a 10 ms
// buffer that joins the sink and leaves it again, as a notification sound or
// a call does: a 1 kHz tone at half of full scale.
class SinkBeeper
{
public:
    explicit SinkBeeper(std::string sink) : m_sink(std::move(sink)) {}
    ~SinkBeeper();
    SinkBeeper(const SinkBeeper&) = delete;
    SinkBeeper& operator=(const SinkBeeper&) = delete;

    // Returns once the stream is open and the start of the tone handed to
    // the server (opening takes long on a busy machine: a flash goes after
    // this); the tone starts within milliseconds and plays on by itself.
    // False if the stream could not be opened.
    bool Beep(std::chrono::milliseconds duration);

private:
    std::string m_sink;
    std::vector<std::thread> m_players;
};

// The state of a sink as pactl gives it ("RUNNING", "IDLE", "SUSPENDED").
std::string SinkState(const std::string& sink);

struct StreamProbe
{
    std::string codec;
    double start = 0;
    double duration = 0;
};

// The file's first video and first audio stream, by "video" and "audio".
std::map<std::string, StreamProbe> ProbeStreams(const wxString& path);

// Mean level of the audio stream from `from` seconds on, in dB of full scale
// (ffmpeg's volumedetect); a large negative number when there is none.
double MeanVolume(const wxString& path, double from = 0);

// The file's sound as one channel at 48 kHz, from its first sample.
std::vector<int16_t> DecodedSound(const wxString& path);

// The power of one frequency in the samples (Goertzel), per sample: a sine
// of amplitude A gives about A * A / 4.
double TonePower(const std::vector<int16_t>& samples, double frequency);

// Stops the private sound server (SIGSTOP) until destroyed, as a server that
// hangs; the server runs on (SIGCONT) afterwards.
class FrozenSoundServer
{
public:
    FrozenSoundServer();
    ~FrozenSoundServer();
    FrozenSoundServer(const FrozenSoundServer&) = delete;
    FrozenSoundServer& operator=(const FrozenSoundServer&) = delete;
    bool Ok() const { return m_pid > 0; }

private:
    int m_pid = -1;
};

// When the picture turns white and when a beep starts, in presentation time
// of the file: the first frame whose mean brightness passes half, after a
// dark one, and the first loud sample after 0.3 s of quiet.
struct FlashesAndBeeps
{
    std::vector<double> flashes;
    std::vector<double> beeps;
};
FlashesAndBeeps FindFlashesAndBeeps(const wxString& path);

// For each flash, the start of the nearest beep less the flash, in seconds;
// a flash without a beep within a second gives no offset.
std::vector<double> BeepOffsets(const FlashesAndBeeps& events);

#endif
