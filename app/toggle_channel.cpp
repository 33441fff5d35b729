#include "toggle_channel.h"

#include "lang/translate.h"

#include <wx/string.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
constexpr int kAnswerTimeoutMs = 5000;

bool FillAddress(const std::string& path, sockaddr_un* address)
{
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
    return true;
}
}

std::string ToggleSocketPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return std::string();
    return std::string(runtime) + "/tarvion-control";
}

ToggleChannelLock::ToggleChannelLock(const std::string& socketPath)
{
    if (socketPath.empty())
        return;
    const std::string lockPath = socketPath + ".lock";
    m_fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd >= 0 && flock(m_fd, LOCK_EX | LOCK_NB) != 0)
    {
        close(m_fd);
        m_fd = -1;
    }
}

ToggleChannelLock::~ToggleChannelLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

long PeerUid(int socketFd)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return static_cast<long>(credentials.uid);
}

ToggleRequest ReadToggleRequest(int socketFd, int waitMs)
{
    char line[64] = {};
    size_t got = 0;
    pollfd readable{socketFd, POLLIN, 0};
    while (got < sizeof line - 1 && poll(&readable, 1, waitMs) > 0)
    {
        const ssize_t n = recv(socketFd, line + got, sizeof line - 1 - got, 0);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
        if (std::memchr(line, '\n', got))
            break;
    }
    return std::strcmp(line, kPauseRequest) == 0 ? ToggleRequest::Pause : ToggleRequest::Recording;
}

ToggleOutcome SendToggle(const std::string& socketPath, ToggleRequest request)
{
    if (socketPath.empty())
        return ToggleOutcome::NoChannel;
    sockaddr_un address;
    if (!FillAddress(socketPath, &address))
        return ToggleOutcome::NoInstance;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return ToggleOutcome::NoInstance;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        // A socket file we may not open is another user's instance.
        const bool denied = errno == EACCES || errno == EPERM;
        close(fd);
        return denied ? ToggleOutcome::Refused : ToggleOutcome::NoInstance;
    }
    // The request goes first, whole, before the instance reads it; a
    // listener that has gone already is one that cannot answer either.
    const char* line = request == ToggleRequest::Pause ? kPauseRequest : kRecordingRequest;
    if (send(fd, line, std::strlen(line), MSG_NOSIGNAL) < 0)
    {
        close(fd);
        return ToggleOutcome::NoInstance;
    }
    char answer[32] = {};
    size_t got = 0;
    pollfd readable{fd, POLLIN, 0};
    while (got < sizeof answer - 1 && poll(&readable, 1, kAnswerTimeoutMs) > 0)
    {
        const ssize_t n = read(fd, answer + got, sizeof answer - 1 - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
        if (std::memchr(answer, '\n', got))
            break;
    }
    close(fd);
    if (std::strcmp(answer, kToggleAccepted) == 0)
        return ToggleOutcome::Toggled;
    // A listener that closed without a word is a socket nobody serves any more.
    return got == 0 ? ToggleOutcome::NoInstance : ToggleOutcome::Refused;
}

int RunToggleCommand(ToggleRequest request)
{
    const std::string path = ToggleSocketPath();
    wxString problem;
    switch (SendToggle(path, request))
    {
        case ToggleOutcome::Toggled:
            return 0;
        case ToggleOutcome::NoChannel:
            problem = _("Tarvion cannot be reached: XDG_RUNTIME_DIR is not set.");
            break;
        case ToggleOutcome::NoInstance:
            problem = request == ToggleRequest::Pause
                          ? _("Tarvion is not running: start it first, then --toggle-pause "
                              "pauses and resumes its recordings.")
                          : _("Tarvion is not running: start it first, then --toggle-recording "
                              "starts and stops its recordings.");
            break;
        case ToggleOutcome::Refused:
            problem = wxString::Format(
                _("The Tarvion listening at %s refused the request: it belongs to another user."),
                wxString::FromUTF8(path));
            break;
    }
    std::fprintf(stderr, "%s\n", static_cast<const char*>(problem.utf8_str()));
    return 1;
}
