/*
 * Picks the folders a replay buffer may live in, makes and locks one of them, and handles the
 * files inside it. CurrentReplayPlaces turns the environment into an ordered list of candidates,
 * and ReplayFolder::Make walks such a list until one yields a locked folder. The ReplayFolder it
 * returns holds path and lock together, so the folder lasts as long as the object.
 * RemoveAbandonedReplayFolders looks for the same name prefix in the places given to it and
 * removes the folders whose lock it can take.
 */
#include "replay_folder.h"

#include "private_folder.h"
#include "lang/translate.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
bool IsAbsoluteFolder(const char* path)
{
    struct stat info{};
    return path && path[0] == '/' && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Zero when the file system can't be asked, which counts as no room. The cast comes first so that
// the product is worked out in the wider type.
unsigned long long FreeBytes(const std::string& folder)
{
    struct statvfs info{};
    if (statvfs(folder.c_str(), &info) != 0)
        return 0;
    return static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
}

std::string CacheFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return cache;
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? std::string(home) + "/.cache" : std::string();
}

// Makes the folder and its parents as the user's own, for the cache folder
// of an account that has none yet.
bool MakeFolders(const std::string& folder)
{
    // The search starts at 1 to skip the root's slash: "/home/a/.cache" makes "/home", "/home/a",
    // then, with no slash left, the whole path.
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1))
    {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}
}

ReplayPlaces CurrentReplayPlaces(int seconds, unsigned long long bytesPerSecond)
{
    ReplayPlaces places;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (IsAbsoluteFolder(runtime))
    {
        places.all.push_back(runtime);
        // 60 seconds at 1,000,000 bytes a second need 60,000,000 bytes free here; the cache folder
        // below is taken without this test.
        if (FreeBytes(runtime) >= bytesPerSecond * static_cast<unsigned>(seconds))
            places.forBuffer.push_back(runtime);
    }
    const std::string cache = CacheFolder();
    if (!cache.empty())
    {
        places.all.push_back(cache);
        places.forBuffer.push_back(cache);
    }
    return places;
}

// m_path is built from m_folder, not from the emptied `path`; this relies on m_folder being
// declared first.
ReplayFolder::ReplayFolder(std::string path, FolderLock lock)
    : m_folder(std::move(path)), m_path(wxString::FromUTF8(m_folder)), m_lock(std::move(lock))
{
}

std::unique_ptr<ReplayFolder> ReplayFolder::Make(const std::vector<std::string>& places,
                                                 wxString& why)
{
    // Stands only when `places` is empty: each failure below overwrites it, so the last place's
    // reason is the one returned.
    why = _("no runtime or cache folder is known (XDG_RUNTIME_DIR, XDG_CACHE_HOME and HOME "
            "are unset)");
    for (const std::string& place : places)
    {
        if (!MakeFolders(place))
        {
            why = wxString::Format(_("%s cannot be made: %s"), wxString::FromUTF8(place),
                                   wxString::FromUTF8(std::strerror(errno)));
            continue;
        }
        LockedFolder made = MakeLockedFolder(place, kReplayFolderPrefix);
        if (made.path.empty())
        {
            why = wxString::Format(_("no folder can be made in %s: %s"),
                                   wxString::FromUTF8(place),
                                   wxString::FromUTF8(std::strerror(made.error)));
            continue;
        }
        if (!made.lock.Held())
        {
            why = wxString::Format(_("%s cannot be locked: %s"), wxString::FromUTF8(made.path),
                                   wxString::FromUTF8(std::strerror(made.error)));
            continue;
        }
        // The constructor is private, so std::make_unique could not call it.
        return std::unique_ptr<ReplayFolder>(
            new ReplayFolder(std::move(made.path), std::move(made.lock)));
    }
    return nullptr;
}

ReplayFolder::~ReplayFolder()
{
    // The lock goes after the folder.
    RemoveFolder(m_folder);
}

// A link in the file's place is refused. When reading fails midway the result is false, but `text`
// already holds the part that was read.
bool ReplayFolder::Read(const wxString& name, std::string& text) const
{
    const int fd = open((m_folder + "/" + name.utf8_string()).c_str(),
                        O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    text.clear();
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(fd);
    return got == 0;
}

void ReplayFolder::Remove(const wxString& name) const
{
    unlink((m_folder + "/" + name.utf8_string()).c_str());
}

std::vector<wxString> ReplayFolder::Files() const
{
    std::vector<wxString> names;
    if (DIR* dir = opendir(m_folder.c_str()))
    {
        while (const dirent* entry = readdir(dir))
        {
            // Skips "." and "..", and hidden files with them.
            if (entry->d_name[0] != '.')
                names.push_back(wxString::FromUTF8(entry->d_name));
        }
        closedir(dir);
    }
    return names;
}

void RemoveAbandonedReplayFolders(const std::vector<std::string>& places)
{
    for (const std::string& place : places)
    {
        for (const std::string& folder : EntriesNamed(place, kReplayFolderPrefix))
        {
            // Declared inside the loop so that each folder's lock is held until its removal is
            // over.
            FolderLock lock;
            if (TakeAbandonedFolder(folder, lock))
                RemoveFolder(folder);
        }
    }
}
