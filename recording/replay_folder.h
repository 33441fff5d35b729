// Where the replay buffer's pieces live: a private folder (mode 0700, a name
// nobody can guess) of this program's own in the user's runtime folder,
// which is in memory and emptied at logout, when it has room for the
// buffer, or else in the user's cache folder. The folder is locked while its
// buffer lives; the lock goes with the process, so that a folder left by a
// program that crashed is known at the next start and removed then.
#ifndef TARVION_REPLAY_FOLDER_H
#define TARVION_REPLAY_FOLDER_H

#include "private_folder.h"

#include <wx/string.h>

#include <memory>
#include <string>
#include <vector>

// The folders' names start with this, in the folder that holds them.
constexpr const char* kReplayFolderPrefix = "tarvion-replay-";
// The folders a buffer can live in, from the environment: the runtime
// folder when one is set and has room for `seconds` of buffer at
// `bytesPerSecond`, then the cache folder ($XDG_CACHE_HOME, else ~/.cache).
// Both are given to the start-up's clean-up, whatever their room.
struct ReplayPlaces
{
    std::vector<std::string> forBuffer;
    std::vector<std::string> all;
};
// The pieces' own need is ReplayBytesPerSecond (encoder/replay_command.h).
ReplayPlaces CurrentReplayPlaces(int seconds, unsigned long long bytesPerSecond);

class ReplayFolder
{
public:
    // Makes and locks a new folder in the first place that takes one; none
    // when none does, `why` then saying so for the pane.
    static std::unique_ptr<ReplayFolder> Make(const std::vector<std::string>& places,
                                              wxString& why);
    // Removes the folder with everything in it.
    ~ReplayFolder();
    ReplayFolder(const ReplayFolder&) = delete;
    ReplayFolder& operator=(const ReplayFolder&) = delete;

    const wxString& Path() const { return m_path; }
    // A file in it, by name; false when it could not be read.
    bool Read(const wxString& name, std::string& text) const;
    void Remove(const wxString& name) const;
    // The names of the files in it now.
    std::vector<wxString> Files() const;

private:
    ReplayFolder(std::string path, FolderLock lock);

    std::string m_folder;
    wxString m_path;
    FolderLock m_lock;
};

// Removes the folders of buffers whose program has ended (their lock is
// free) from the places: what a crash left. Folders of running programs,
// other users' and anything that is not such a folder stay.
void RemoveAbandonedReplayFolders(const std::vector<std::string>& places);

#endif
