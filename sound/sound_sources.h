// The sound server's sources (microphones, and the monitors that carry what
// the computer plays), asked through libpulse, which speaks to PulseAudio and
// to PipeWire's PulseAudio service alike. Nothing here needs a display.
#ifndef TARVION_SOUND_SOURCES_H
#define TARVION_SOUND_SOURCES_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SoundSource
{
    std::string name;         // what the encoder is given, e.g. "alsa_input.usb-..."
    std::string description;  // what a person reads, e.g. "Monitor of Built-in Audio"
    bool monitor = false;     // it carries what an output plays
};

// What the server said, or why it said nothing.
struct SoundServer
{
    bool reachable = false;
    std::string error;          // libpulse's words when it is not reachable
    std::string defaultSource;  // name of the system's default source
    std::vector<SoundSource> sources;

    // The source of that name; an empty name means the default source.
    // Null when there is none.
    const SoundSource* Find(const std::string& name) const;
};

// How long a question to the server may take. A server that is not running
// answers at once (the connection is refused); this bounds one that hangs.
inline constexpr std::chrono::milliseconds kSoundServerTimeout{1500};

// Connects to the server named by the environment (PULSE_SERVER, or the
// user's own), never starting one, and lists its sources.
SoundServer QuerySoundServer(std::chrono::milliseconds timeout = kSoundServerTimeout);

// Watches one source on a thread of its own while a recording takes its sound
// from it: calls onLost once, on that thread, when the source is removed or
// the server goes away. Destroying the watch stops it; onLost is never
// called after the destructor has returned.
class SoundSourceWatch
{
public:
    // An empty name watches the source that is the default when it starts.
    SoundSourceWatch(const std::string& source, std::function<void()> onLost);
    ~SoundSourceWatch();

    SoundSourceWatch(const SoundSourceWatch&) = delete;
    SoundSourceWatch& operator=(const SoundSourceWatch&) = delete;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

#endif
