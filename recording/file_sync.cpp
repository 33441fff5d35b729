#include "file_sync.h"

#include <fcntl.h>
#include <unistd.h>

bool SyncFileToDisk(const wxString& path)
{
    // Any descriptor of a file syncs all of it, including what another
    // process (the encoder) wrote.
    const int fd = open(path.fn_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = fdatasync(fd) == 0;
    close(fd);
    return synced;
}
