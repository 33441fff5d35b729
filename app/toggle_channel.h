// The local channel through which `tarvion --toggle-recording` asks the
// running instance to start or stop its recording: a Unix socket in the
// user's runtime folder. Any connection is the request; the instance answers
// one line and closes. Only processes of the instance's own user are obeyed,
// checked by the kernel's account of the peer (SO_PEERCRED).
#ifndef TARVION_TOGGLE_CHANNEL_H
#define TARVION_TOGGLE_CHANNEL_H

#include <string>

#include <sys/types.h>

// The answers the instance writes, one line each.
constexpr const char* kToggleAccepted = "toggled\n";
constexpr const char* kToggleRefused = "refused\n";

// The socket's path in $XDG_RUNTIME_DIR; empty when that is not set.
std::string ToggleSocketPath();

// Held by the instance that serves the channel: a second instance leaves the
// first one's socket alone. The lock goes with the process, so a socket left
// by a crashed instance is replaced.
class ToggleChannelLock
{
public:
    explicit ToggleChannelLock(const std::string& socketPath);
    ~ToggleChannelLock();
    ToggleChannelLock(const ToggleChannelLock&) = delete;
    ToggleChannelLock& operator=(const ToggleChannelLock&) = delete;

    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// The user id of the process at the other end of a connected Unix socket;
// -1 when the kernel cannot say.
long PeerUid(int socketFd);

enum class ToggleOutcome
{
    Toggled,     // the instance took the request
    NoInstance,  // nothing listens on the channel
    Refused,     // an instance listens but does not obey this user
    NoChannel    // no runtime folder to look in
};

// Connects to the channel at that path and reads the instance's answer,
// waiting at most a few seconds for it.
ToggleOutcome SendToggle(const std::string& socketPath);

// `--toggle-recording` on the command line: sends the request, says on the
// standard error stream when it could not, and returns the exit status.
// Needs no display and starts nothing.
int RunToggleCommand();

#endif
