// The local channel through which `tarvion --toggle-recording` asks the
// running instance to start or stop its recording, and `tarvion
// --toggle-pause` to pause or resume it: a Unix socket in the user's runtime
// folder. The client writes its request as one line; a client that writes
// nothing (one from before there was a choice) asks for the recording's
// toggle. The instance answers one line and closes. Only processes of the instance's own user are obeyed,
// checked by the kernel's account of the peer (SO_PEERCRED).
#ifndef TARVION_TOGGLE_CHANNEL_H
#define TARVION_TOGGLE_CHANNEL_H

#include <string>

#include <sys/types.h>

// The answers the instance writes, one line each.
constexpr const char* kToggleAccepted = "toggled\n";
constexpr const char* kToggleRefused = "refused\n";

// What a client asks for.
enum class ToggleRequest
{
    Recording,  // start a recording, or stop the one that runs
    Pause       // pause the recording that runs, or resume it
};
constexpr const char* kRecordingRequest = "toggle-recording\n";
constexpr const char* kPauseRequest = "toggle-pause\n";

// Reads a client's request from the connected socket, waiting at most
// waitMs for it: the recording's toggle when it writes nothing by then,
// closes without a word, or writes something else.
ToggleRequest ReadToggleRequest(int socketFd, int waitMs);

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
ToggleOutcome SendToggle(const std::string& socketPath,
                         ToggleRequest request = ToggleRequest::Recording);

// `--toggle-recording` or `--toggle-pause` on the command line: sends the
// request, says on the standard error stream when it could not, and returns
// the exit status. Needs no display and starts nothing.
int RunToggleCommand(ToggleRequest request = ToggleRequest::Recording);

#endif
