// The private folder a GIF's recording waits in until its GIF is made: a
// hidden one in the destination folder, mode 0700 (the screen is nobody
// else's to read while it waits there), locked while this program uses it.
// A program killed while it recorded or made a GIF leaves the folder with
// its lock free: the next start keeps what was recorded there as an MP4 in
// the destination folder, as a GIF that cannot be made does, so that no
// recording is lost in a folder the user never sees.
#ifndef TARVION_GIF_FOLDER_H
#define TARVION_GIF_FOLDER_H

#include "private_folder.h"

#include <wx/string.h>

#include <memory>
#include <vector>

// The folders' names start with this, in the destination folder.
constexpr const char* kGifFolderPrefix = ".tarvion-";

struct GifFolder
{
    wxString path;
    // Held for as long as a copy of it lives: the recording's, then the
    // GIF's making's.
    std::shared_ptr<const FolderLock> lock;
};

// A new private folder, locked, inside `folder`; an empty path, with the
// system's error number in `error`, when none can be made and locked.
GifFolder MakePrivateFolder(const wxString& folder, int& error);

// Moves `recording` into `folder` as Video<timestamp>.mp4, or the first
// free name after it, never over a file. Its new path, or empty when it
// cannot be moved and stays where it is.
wxString MoveRecordingInto(const wxString& folder, const wxString& timestamp,
                           const wxString& recording);

// The start-up's look at the private folders in `folder` whose program has
// ended (TakeAbandonedFolder): each recording in one that holds something
// is moved into `folder` (MoveRecordingInto, under the time stamp of its
// name), then the folder goes with what is left, an empty recording and
// the palette. A folder whose recording cannot be moved stays as it is, for
// a later start. Folders in use, other users', links and anything else
// stay. The paths the recordings were kept as.
std::vector<wxString> KeepAbandonedGifRecordings(const wxString& folder);

#endif
