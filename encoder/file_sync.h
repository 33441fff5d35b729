// Pushes what the encoder has written so far from the system's cache to the
// disk, so that a power cut loses at most the last moments of a recording.
#ifndef TARVION_FILE_SYNC_H
#define TARVION_FILE_SYNC_H

#include <wx/string.h>

#include <memory>

// Syncs files on a thread of its own: on slow storage a sync can take
// seconds, which the window and the capture ticks must not wait for. A
// request made while one is under way is kept (the latest path only) and
// runs after it.
class FileSyncer
{
public:
    FileSyncer();
    // Does not wait for a sync under way: the thread finishes it on its own.
    ~FileSyncer();
    FileSyncer(const FileSyncer&) = delete;
    FileSyncer& operator=(const FileSyncer&) = delete;

    void Request(const wxString& path);
    // Syncs completed since the start, for the tests.
    long Completed() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
};

#endif
