/*
 * Makes, finds and clears private folders whose use is marked by an flock on a file inside them.
 * The maker keeps that file's descriptor open in a FolderLock, and the kernel frees the lock when
 * the process ends, however it ends. A later start can list folders by prefix, try each lock
 * without waiting, and clear a folder while it holds the lock.
 */
#include "private_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* kLockName = ".lock";
// A folder without its lock may be one whose program is about to make it.
constexpr time_t kUnlockedGrace = 60;
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        close(m_fd);
}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept
{
    if (this != &other)
    {
        // Closing the descriptor held so far frees its lock; the source then drops to -1, so that
        // one object alone closes each descriptor.
        if (m_fd >= 0)
            close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

LockedFolder MakeLockedFolder(const std::string& place, const std::string& prefix)
{
    LockedFolder made;
    // A name nobody can guess, made with mode 0700 whatever the umask.
    std::string name = place;
    if (!name.empty() && name.back() != '/')
        name += '/';
    name += prefix + "XXXXXX";
    if (!mkdtemp(name.data()))
    {
        made.error = errno;
        return made;
    }
    made.path = name;
    // Not handed to the encoders: the lock is this program's alone.
    const int lock = open((name + "/" + kLockName).c_str(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0)
    {
        // Saved before the clean-up, whose own calls may overwrite errno.
        made.error = errno;
        if (lock >= 0)
            close(lock);
        RemoveFolder(name);
        return made;
    }
    made.lock = FolderLock(lock);
    return made;
}

std::vector<std::string> EntriesNamed(const std::string& place, const std::string& prefix)
{
    std::vector<std::string> found;
    DIR* dir = opendir(place.c_str());
    if (!dir)
        return found;
    while (const dirent* entry = readdir(dir))
    {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0)
            found.push_back(place + "/" + entry->d_name);
    }
    closedir(dir);
    return found;
}

bool TakeAbandonedFolder(const std::string& path, FolderLock& lock)
{
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid())
        return false;
    const int fd = open((path + "/" + kLockName).c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    // Without a lock file the age decides: last changed 61 seconds ago the folder counts as
    // abandoned, 60 seconds ago it does not. `lock` is then left untouched, though the answer is
    // true.
    if (fd < 0)
        return errno == ENOENT && time(nullptr) - info.st_mtime > kUnlockedGrace;
    // Held: a running program's.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
    {
        close(fd);
        return false;
    }
    lock = FolderLock(fd);
    return true;
}

void RemoveFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    if (DIR* dir = fdopendir(fd))
    {
        while (const dirent* entry = readdir(dir))
        {
            // Without AT_REMOVEDIR a subfolder is not removed, and the rmdir at the end then fails
            // and leaves the folder.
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
