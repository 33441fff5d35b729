// Pushes what the encoder has written so far from the system's cache to the
// disk, so that a power cut loses at most the last moments of a recording.
#ifndef TARVION_FILE_SYNC_H
#define TARVION_FILE_SYNC_H

#include <wx/string.h>

// Returns false when the file cannot be opened or synced; nothing else
// depends on it.
bool SyncFileToDisk(const wxString& path);

#endif
