#include "file_sync.h"

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace
{
// A file that cannot be opened or synced is no error for anyone: the sync is
// only a safeguard.
void SyncPath(const char* path)
{
    // Any descriptor of a file syncs all of it, including what another
    // process (the encoder) wrote.
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    fdatasync(fd);
    close(fd);
}
}

struct FileSyncer::Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    std::string pending;  // file name in the system's encoding; empty: none
    bool stopping = false;
    long completed = 0;
};

FileSyncer::FileSyncer() : m_shared(std::make_shared<Shared>())
{
    // The thread shares the state, so it outlives this object safely when a
    // sync is still running at the end.
    std::thread([shared = m_shared] {
        std::unique_lock<std::mutex> lock(shared->mutex);
        for (;;)
        {
            shared->wake.wait(lock, [&] { return shared->stopping || !shared->pending.empty(); });
            if (shared->stopping)
                return;
            const std::string path = std::move(shared->pending);
            shared->pending.clear();
            lock.unlock();
            SyncPath(path.c_str());
            lock.lock();
            ++shared->completed;
        }
    }).detach();
}

FileSyncer::~FileSyncer()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->stopping = true;
    }
    m_shared->wake.notify_one();
}

void FileSyncer::Request(const wxString& path)
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->pending = std::string(path.fn_str());
    }
    m_shared->wake.notify_one();
}

long FileSyncer::Completed() const
{
    std::lock_guard<std::mutex> lock(m_shared->mutex);
    return m_shared->completed;
}
