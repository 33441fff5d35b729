// The local channel through which `tarvion --toggle-recording` asks the
// running instance to start or stop its recording, and `tarvion
// --toggle-pause` to pause or resume it: a Unix socket in the user's runtime
// folder, or in a private folder of the user's own (toggle_folder.h). The
// client writes its request as one line; a client that writes nothing (one
// from before there was a choice) asks for the recording's toggle. The
// instance answers one line and closes. Only processes of the instance's own
// user are obeyed, checked by the kernel's account of the peer (SO_PEERCRED).
#ifndef TARVION_TOGGLE_CHANNEL_H
#define TARVION_TOGGLE_CHANNEL_H

#include <string>

#include <sys/types.h>

// The answers the instance writes, one line each.
constexpr const char* kToggleAccepted = "toggled\n";
constexpr const char* kToggleRefused = "refused\n";
// A save of the replay buffer asked of an instance where none runs.
constexpr const char* kNoReplayBuffer = "no-replay-buffer\n";

// What a client asks for.
enum class ToggleRequest
{
    Recording,  // start a recording, or stop the one that runs
    Pause,      // pause the recording that runs, or resume it
    SaveReplay  // save the last seconds the replay buffer kept
};
constexpr const char* kRecordingRequest = "toggle-recording\n";
constexpr const char* kPauseRequest = "toggle-pause\n";
constexpr const char* kSaveReplayRequest = "save-replay\n";

// A line as it arrives, in as many pieces as the other end sends it: a
// request, or the instance's answer.
class ToggleRequestLine
{
public:
    // Adds what was received; true once the line is whole (or too long to
    // be a request), when nothing more is read.
    bool Add(const char* data, size_t size);
    bool Whole() const { return m_whole; }
    // Up to its line end, when it has one.
    const std::string& Text() const { return m_text; }
    // The pause or the save when the line is theirs; the recording's toggle
    // for anything else: nothing, a line its writer closed short, or another
    // line. (The instance drops a line still unfinished at its deadline.)
    ToggleRequest Request() const;

private:
    std::string m_text;
    bool m_whole = false;
};

// Reads a client's request from the connected socket, waiting at most
// waitMs in all for it: the recording's toggle when it writes nothing by
// then, closes without a word, or writes something else.
ToggleRequest ReadToggleRequest(int socketFd, int waitMs);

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
    // Held by another process: the lock file is there, but not ours.
    bool HeldElsewhere() const { return m_elsewhere; }

private:
    int m_fd = -1;
    bool m_elsewhere = false;
};

// The user id of the process at the other end of a connected Unix socket;
// -1 when the kernel cannot say.
long PeerUid(int socketFd);

enum class ToggleOutcome
{
    Toggled,     // the instance took the request
    NoInstance,  // nothing listens: no socket file, or the connection refused
    Refused,     // an instance listens but does not obey this user
    NoAnswer,    // something listens but did not answer in time, or hung up
    NoReplay     // the instance runs no replay buffer to save
};

// How long the client waits, connecting and answered, before it gives up.
constexpr int kToggleClientWaitMs = 4000;

// Connects to the channel at that path and reads the instance's answer,
// waiting at most waitMs in all, the connection included (a listener whose
// queue is full keeps a connection waiting).
ToggleOutcome SendToggle(const std::string& socketPath,
                         ToggleRequest request = ToggleRequest::Recording,
                         int waitMs = kToggleClientWaitMs);

// `--toggle-recording`, `--toggle-pause` or `--save-replay` on the command line: sends the
// request, says on the standard error stream when it could not, and returns
// the exit status. Needs no display and starts nothing.
int RunToggleCommand(ToggleRequest request = ToggleRequest::Recording);

#endif
