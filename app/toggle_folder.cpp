/*
 * Works out where the toggle channel's socket goes and whether its folder can be used.
 * ChooseTogglePlace depends on its three arguments alone, and CurrentTogglePlace feeds it this
 * process's environment and effective user. A place marked madeByTarvion is then meant for
 * CheckPrivateFolder, whose result FolderProblemText puts into words.
 */
#include "toggle_folder.h"

#include "lang/translate.h"

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

size_t LongestSocketPath()
{
    // One byte is kept for the final zero: where sun_path has 108 bytes, as on Linux, the answer
    // is 107.
    return sizeof(sockaddr_un::sun_path) - 1;
}

namespace
{
bool Fits(const TogglePlace& place)
{
    return place.SocketPath().size() <= LongestSocketPath();
}

std::string WithoutTrailingSlashes(std::string folder)
{
    // Stops at one character, so that "/" stays the root; "/run/user/1000//" becomes
    // "/run/user/1000".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}
}

TogglePlace ChooseTogglePlace(const char* runtimeFolder, const char* temporaryFolder, uid_t user)
{
    if (runtimeFolder && *runtimeFolder)
    {
        const TogglePlace runtime{WithoutTrailingSlashes(runtimeFolder), false};
        if (Fits(runtime))
            return runtime;
    }
    const std::string name = "/tarvion-" + std::to_string(user);
    if (temporaryFolder && *temporaryFolder == '/')
    {
        const TogglePlace temporary{WithoutTrailingSlashes(temporaryFolder) + name, true};
        if (Fits(temporary))
            return temporary;
    }
    // Taken without a length check, because it is short: for user 1000 the socket path has 33
    // characters.
    return TogglePlace{"/tmp" + name, true};
}

TogglePlace CurrentTogglePlace()
{
    return ChooseTogglePlace(std::getenv("XDG_RUNTIME_DIR"), std::getenv("TMPDIR"), geteuid());
}

FolderState CheckPrivateFolder(const std::string& folder, uid_t user, bool create)
{
    struct stat status;
    // A symbolic link is not followed, so a link to a proper folder still ends as NotAFolder.
    if (lstat(folder.c_str(), &status) != 0)
    {
        if (errno != ENOENT)
            return FolderState::CannotCreate;
        if (!create)
            return FolderState::Missing;
        // Made by this process, so the mode can be set whatever the umask
        // took away; made by another at the same moment, it is checked below.
        if (mkdir(folder.c_str(), 0700) == 0)
            chmod(folder.c_str(), 0700);
        else if (errno != EEXIST)
            return FolderState::CannotCreate;
        // Fills status for the new folder, whoever made it, so that the checks below judge it like
        // an old one.
        if (lstat(folder.c_str(), &status) != 0)
            return FolderState::CannotCreate;
    }
    if (!S_ISDIR(status.st_mode))
        return FolderState::NotAFolder;
    if (status.st_uid != user)
        return FolderState::OtherOwner;
    // The mask keeps the set-id and sticky bits too: 02700 is refused like 0755.
    if ((status.st_mode & 07777) != 0700)
        return FolderState::OpenToOthers;
    return FolderState::Ready;
}

wxString FolderProblemText(FolderState state, const std::string& folder)
{
    const wxString name = wxString::FromUTF8(folder);
    switch (state)
    {
        case FolderState::Ready:
            break;
        case FolderState::Missing:
        case FolderState::CannotCreate:
            return wxString::Format(_("the folder %s cannot be made"), name);
        case FolderState::NotAFolder:
            return wxString::Format(_("%s is not a folder"), name);
        case FolderState::OtherOwner:
            return wxString::Format(_("the folder %s belongs to another user"), name);
        case FolderState::OpenToOthers:
            return wxString::Format(_("the folder %s is open to other users (its mode must be 0700)"),
                                    name);
    }
    return wxString();
}
