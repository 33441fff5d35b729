// Where the toggle channel's socket lives. The user's runtime folder
// ($XDG_RUNTIME_DIR) when there is one whose socket path fits a Unix socket
// address; otherwise a private folder of the user's own under the system's
// temporary folder, as the sound server does. The instance and the client
// choose it the same way, so that they meet.
#ifndef TARVION_TOGGLE_FOLDER_H
#define TARVION_TOGGLE_FOLDER_H

#include <wx/string.h>

#include <string>

#include <sys/types.h>

constexpr const char* kToggleSocketName = "tarvion-control";

struct TogglePlace
{
    std::string folder;
    // A folder made by Tarvion itself, which must be checked before use: a
    // runtime folder is the system's and private by design.
    bool madeByTarvion = false;

    std::string SocketPath() const { return folder + "/" + kToggleSocketName; }
};

// The longest socket path a Unix socket address holds, its final zero
// excluded. A longer one would be cut, or taken by the toolkit as an
// abstract address that any user can reach.
size_t LongestSocketPath();

// The place for these surroundings; runtimeFolder and temporaryFolder are
// the values of XDG_RUNTIME_DIR and TMPDIR, null when unset.
TogglePlace ChooseTogglePlace(const char* runtimeFolder, const char* temporaryFolder, uid_t user);

// The place for this process's own surroundings.
TogglePlace CurrentTogglePlace();

enum class FolderState
{
    Ready,         // a folder of this user's, mode 0700
    Missing,       // not there (and not to be made)
    CannotCreate,  // not there, and it could not be made
    NotAFolder,    // a symbolic link or a file
    OtherOwner,    // another user's
    OpenToOthers   // this user's, but others may enter or read it
};

// Checks, with lstat, that the folder is the user's private one, making it
// with mode 0700 first when it is missing and `create` says so.
FolderState CheckPrivateFolder(const std::string& folder, uid_t user, bool create);

// Why the folder cannot be used, for a line of the log or of the client.
wxString FolderProblemText(FolderState state, const std::string& folder);

#endif
