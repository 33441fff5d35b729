#include "replay_folder.h"

#include "lang/translate.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
constexpr const char* kLockName = ".lock";
// A folder without its lock may be one whose program is about to make it.
constexpr time_t kUnlockedGrace = 60;

bool IsAbsoluteFolder(const char* path)
{
    struct stat info{};
    return path && path[0] == '/' && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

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
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1))
    {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// Every file in the folder goes, then the folder. Only plain entries are
// removed: a link is removed, never followed.
void RemoveFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (DIR* dir = fdopendir(fd))
    {
        while (const dirent* entry = readdir(dir))
        {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                unlinkat(fd, entry->d_name, 0);
        }
        closedir(dir);
    }
    else
    {
        close(fd);
    }
    rmdir(folder.c_str());
}
}

ReplayPlaces CurrentReplayPlaces(int seconds, unsigned long long bytesPerSecond)
{
    ReplayPlaces places;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (IsAbsoluteFolder(runtime))
    {
        places.all.push_back(runtime);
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

ReplayFolder::ReplayFolder(std::string path, int lock)
    : m_folder(std::move(path)), m_path(wxString::FromUTF8(m_folder)), m_lock(lock)
{
}

std::unique_ptr<ReplayFolder> ReplayFolder::Make(const std::vector<std::string>& places,
                                                 wxString& why)
{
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
        // A name nobody can guess, made with mode 0700.
        std::string name = place + "/" + kReplayFolderPrefix + "XXXXXX";
        if (!mkdtemp(name.data()))
        {
            why = wxString::Format(_("no folder can be made in %s: %s"),
                                   wxString::FromUTF8(place),
                                   wxString::FromUTF8(std::strerror(errno)));
            continue;
        }
        // Not handed to the encoders: the lock is this program's alone.
        const int lock = open((name + "/" + kLockName).c_str(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0)
        {
            why = wxString::Format(_("%s cannot be locked: %s"), wxString::FromUTF8(name),
                                   wxString::FromUTF8(std::strerror(errno)));
            if (lock >= 0)
                close(lock);
            RemoveFolder(name);
            continue;
        }
        return std::unique_ptr<ReplayFolder>(new ReplayFolder(name, lock));
    }
    return nullptr;
}

ReplayFolder::~ReplayFolder()
{
    RemoveFolder(m_folder);
    close(m_lock);
}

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
            if (entry->d_name[0] != '.')
                names.push_back(wxString::FromUTF8(entry->d_name));
        }
        closedir(dir);
    }
    return names;
}

void RemoveAbandonedReplayFolders(const std::vector<std::string>& places)
{
    const size_t prefix = std::strlen(kReplayFolderPrefix);
    for (const std::string& place : places)
    {
        DIR* dir = opendir(place.c_str());
        if (!dir)
            continue;
        std::vector<std::string> found;
        while (const dirent* entry = readdir(dir))
        {
            if (std::strncmp(entry->d_name, kReplayFolderPrefix, prefix) == 0)
                found.push_back(place + "/" + entry->d_name);
        }
        closedir(dir);
        for (const std::string& folder : found)
        {
            struct stat info{};
            if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
                info.st_uid != geteuid())
                continue;
            const int lock = open((folder + "/" + kLockName).c_str(),
                                  O_RDWR | O_NOFOLLOW | O_CLOEXEC);
            if (lock < 0)
            {
                if (errno == ENOENT && time(nullptr) - info.st_mtime > kUnlockedGrace)
                    RemoveFolder(folder);
                continue;
            }
            // Held: a running program's buffer.
            if (flock(lock, LOCK_EX | LOCK_NB) == 0)
                RemoveFolder(folder);
            close(lock);
        }
    }
}
