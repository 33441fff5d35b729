// A private folder of this program's own (mode 0700, a name nobody can
// guess) locked while a program uses it. The lock goes with the process, so
// that a folder left by a program that was killed or crashed is known at
// the next start: its lock is free.
#ifndef TARVION_PRIVATE_FOLDER_H
#define TARVION_PRIVATE_FOLDER_H

#include <string>
#include <vector>

// Holds a folder's lock; it is let go when this goes.
class FolderLock
{
public:
    FolderLock() = default;
    explicit FolderLock(int fd) : m_fd(fd) {}
    ~FolderLock();
    FolderLock(FolderLock&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FolderLock& operator=(FolderLock&& other) noexcept;
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool Held() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// A new folder `place`/`prefix`XXXXXX, locked. When it cannot be made the
// path is empty; when it cannot be locked it is removed again and the lock
// is not held; either way `error` is the system's error number.
struct LockedFolder
{
    std::string path;
    FolderLock lock;
    int error = 0;
};
LockedFolder MakeLockedFolder(const std::string& place, const std::string& prefix);

// The paths of the entries of `place` whose names start with `prefix`,
// whatever they are; none when it cannot be read.
std::vector<std::string> EntriesNamed(const std::string& place, const std::string& prefix);

// Whether `path` is a folder of this user's, not a link, that no program
// uses any more: its lock is free, or it has none and is older than a
// program takes to lock a folder it has just made. A free lock is taken
// into `lock`, for as long as the caller clears the folder, so that
// another program starting at the same time leaves it.
bool TakeAbandonedFolder(const std::string& path, FolderLock& lock);

// Every file in the folder goes, then the folder. Only plain entries are
// removed: a link is removed, never followed.
void RemoveFolder(const std::string& folder);

#endif
