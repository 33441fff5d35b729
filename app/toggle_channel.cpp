/*
 * Carries one request from a command-line client to the running instance over a Unix stream
 * socket, and one answer back. RunToggleCommand finds the socket, SendToggle connects, writes the
 * request and reads the answer, and the outcome becomes a message and an exit status.
 * ToggleRequestLine gathers a line from its pieces for both directions. For the instance's side,
 * ToggleChannelLock keeps a second instance off the socket and PeerUid tells whose process has
 * connected.
 */
#include "toggle_channel.h"

#include "toggle_folder.h"
#include "lang/translate.h"

#include <wx/string.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// Longer than any request: what goes beyond is no request.
constexpr size_t kLongestRequest = 63;

// False for an empty path or one that leaves no room for its final zero: Linux has 108 bytes in
// sun_path, so 107 characters fit and 108 do not.
bool FillAddress(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// Never negative, since poll() takes a negative time as a wait without end; a deadline already
// past gives 0, which only looks at what has arrived.
int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::max<long long>(left, 0));
}

// Reads from the socket until the line (a request, or the instance's
// answer) is whole, the peer closes or the
// deadline passes.
void ReadUntil(int fd, Clock::time_point deadline, ToggleRequestLine& line)
{
    pollfd readable{fd, POLLIN, 0};
    // The time left is worked out anew for each piece, so a peer that sends byte by byte cannot
    // stretch the wait past the deadline.
    while (!line.Whole() && poll(&readable, 1, MillisecondsLeft(deadline)) > 0)
    {
        char buffer[64];
        const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Zero means that the peer closed; what came before stays in the line, whole or not.
        if (n <= 0)
            break;
        line.Add(buffer, static_cast<size_t>(n));
    }
}

}

bool ToggleRequestLine::Add(const char* data, size_t size)
{
    if (m_whole)
        return true;
    // The text never exceeds the limit, so the subtraction cannot wrap: with 60 characters held
    // and 10 arriving, 3 are taken and the line is full at 63.
    m_text.append(data, std::min(size, kLongestRequest - m_text.size()));
    const size_t end = m_text.find('\n');
    // What follows the line end is dropped, so that the text can be compared with the constants as
    // it is.
    if (end != std::string::npos)
        m_text.resize(end + 1);
    // A full line counts as whole even without a line end, or the reader would go on waiting for
    // one that it has no room to keep.
    m_whole = end != std::string::npos || m_text.size() >= kLongestRequest;
    return m_whole;
}

ToggleRequest ToggleRequestLine::Request() const
{
    // The constants include their line end, so "toggle-pause" without one is no pause and falls
    // through to the recording's toggle. A caller that must not act on half a line has to check
    // for that itself.
    if (m_text == kPauseRequest)
        return ToggleRequest::Pause;
    if (m_text == kSaveReplayRequest)
        return ToggleRequest::SaveReplay;
    return ToggleRequest::Recording;
}

ToggleRequest ReadToggleRequest(int socketFd, int waitMs)
{
    ToggleRequestLine line;
    ReadUntil(socketFd, Clock::now() + std::chrono::milliseconds(waitMs), line);
    return line.Request();
}

ToggleChannelLock::ToggleChannelLock(const std::string& socketPath)
{
    // Without a path neither Held() nor HeldElsewhere() is true.
    if (socketPath.empty())
        return;
    const std::string lockPath = socketPath + ".lock";
    // O_CLOEXEC matters for the lock too: a program started by the instance would otherwise
    // inherit the descriptor and keep the lock after the instance has ended. O_NOFOLLOW refuses a
    // symbolic link in the lock file's place.
    m_fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd >= 0 && flock(m_fd, LOCK_EX | LOCK_NB) != 0)
    {
        // Read before close(), which may change errno. Only EWOULDBLOCK means that another holds
        // the lock; after other failures both answers are false.
        m_elsewhere = errno == EWOULDBLOCK;
        close(m_fd);
        m_fd = -1;
    }
}

ToggleChannelLock::~ToggleChannelLock()
{
    // Closing releases the lock, but the file stays: were it removed, one instance could hold the
    // old file while another locked a new one of the same name.
    if (m_fd >= 0)
        close(m_fd);
}

long PeerUid(int socketFd)
{
    // The kernel notes these credentials when the connection is made; they are nothing the peer
    // writes itself.
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return static_cast<long>(credentials.uid);
}

ToggleOutcome SendToggle(const std::string& socketPath, ToggleRequest request, int waitMs)
{
    // Set before connecting, so that time spent there comes off the wait for the answer: after
    // 1500 of 4000 ms, 2500 are left.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(waitMs);
    sockaddr_un address;
    if (!FillAddress(socketPath, &address))
        return ToggleOutcome::NoInstance;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return ToggleOutcome::NoInstance;
    // A listener whose queue of connections is full keeps connect() waiting
    // for as long as the send time-out allows, and without one for ever.
    timeval limit{waitMs / 1000, (waitMs % 1000) * 1000};
    // A wait of 1500 ms becomes 1 s and 500000 microseconds. The limit holds for the send below as
    // well.
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        // Kept because close() may overwrite errno, and the outcome depends on it.
        const int error = errno;
        close(fd);
        // A socket file we may not open is another user's instance.
        if (error == EACCES || error == EPERM)
            return ToggleOutcome::Refused;
        // Something listens, but its queue stayed full.
        if (error == EAGAIN || error == EINPROGRESS || error == ETIMEDOUT || error == EINTR)
            return ToggleOutcome::NoAnswer;
        // No socket file, or one nobody listens on any more.
        return ToggleOutcome::NoInstance;
    }
    // The request goes first, whole, before the instance reads it.
    const char* line = request == ToggleRequest::Pause        ? kPauseRequest
                       : request == ToggleRequest::SaveReplay ? kSaveReplayRequest
                                                              : kRecordingRequest;
    // With MSG_NOSIGNAL, an instance that has hung up makes send() fail; otherwise SIGPIPE would
    // end the client before it could say anything.
    if (send(fd, line, std::strlen(line), MSG_NOSIGNAL) < 0)
    {
        close(fd);
        return ToggleOutcome::NoAnswer;
    }
    ToggleRequestLine answer;
    ReadUntil(fd, deadline, answer);
    close(fd);
    // The line end is compared too, so an answer cut short is not taken for an acceptance.
    if (answer.Text() == kToggleAccepted)
        return ToggleOutcome::Toggled;
    if (answer.Text() == kNoReplayBuffer)
        return ToggleOutcome::NoReplay;
    // The listener took the connection but gave no answer in time, or hung
    // up: it may be busy, or ending, but something listened.
    return answer.Text().empty() ? ToggleOutcome::NoAnswer : ToggleOutcome::Refused;
}

int RunToggleCommand(ToggleRequest request)
{
    const TogglePlace place = CurrentTogglePlace();
    const std::string path = place.SocketPath();
    wxString problem;
    // Stays so when the private folder is missing, as no socket is tried then.
    ToggleOutcome outcome = ToggleOutcome::NoInstance;
    // The private folder is looked at as the instance does; a missing one
    // means no instance ever served there.
    const FolderState folder = place.madeByTarvion
                                   ? CheckPrivateFolder(place.folder, geteuid(), false)
                                   : FolderState::Ready;
    if (folder == FolderState::Ready)
        outcome = SendToggle(path, request);
    else if (folder != FolderState::Missing)
    {
        // A folder in any other state ends the command here, before anything is sent to a socket
        // inside it.
        problem = wxString::Format(_("Tarvion cannot be reached: %s."),
                                   FolderProblemText(folder, place.folder));
        std::fprintf(stderr, "%s\n", static_cast<const char*>(problem.utf8_str()));
        return 1;
    }
    // Only Toggled returns from within the switch; the other outcomes set the problem printed
    // after it, and exit with 1.
    switch (outcome)
    {
        case ToggleOutcome::Toggled:
            return 0;
        case ToggleOutcome::NoInstance:
            if (request == ToggleRequest::SaveReplay)
                problem = _("Tarvion is not running: start it with its replay buffer "
                            "(tarvion --replay), then --save-replay saves the last seconds. "
                            "Nothing was saved.");
            else if (request == ToggleRequest::Pause)
                problem = _("Tarvion is not running: start it first, then --toggle-pause "
                            "pauses and resumes its recordings.");
            else
                problem = _("Tarvion is not running: start it first, then --toggle-recording "
                            "starts and stops its recordings.");
            break;
        case ToggleOutcome::NoReplay:
            problem = _("The running Tarvion has no replay buffer running: start it under "
                        "Video > Start replay buffer first. Nothing was saved.");
            break;
        case ToggleOutcome::Refused:
            problem = wxString::Format(
                _("The Tarvion listening at %s refused the request: it belongs to another user."),
                wxString::FromUTF8(path));
            break;
        case ToggleOutcome::NoAnswer:
            // SendToggle was called with its default wait, so the seconds named here are the ones
            // waited: 4000 / 1000 = 4.
            problem = wxString::Format(
                _("The Tarvion listening at %s did not answer within %d seconds: it may still "
                  "carry out the request."),
                wxString::FromUTF8(path), kToggleClientWaitMs / 1000);
            break;
    }
    // The cast gives fprintf a plain pointer, as its variable arguments cannot convert the buffer
    // object that utf8_str() returns.
    std::fprintf(stderr, "%s\n", static_cast<const char*>(problem.utf8_str()));
    return 1;
}
