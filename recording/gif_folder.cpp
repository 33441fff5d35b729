#include "gif_folder.h"

#include "encoder/launcher.h"
#include "encoder/video_format.h"

#include <wx/filefn.h>
#include <wx/filename.h>

#include <cerrno>
#include <cstdio>

#include <sys/stat.h>

namespace
{
constexpr const char* kRecordingPrefix = "Video";

std::string FileName(const wxString& path)
{
    return std::string(path.fn_str());
}

wxString FromFileName(const std::string& path)
{
    return wxString(path.c_str(), wxConvFile);
}

// The time stamp of a recording's name (Video<timestamp>.mp4, perhaps with
// -2, -3, ... after it), or empty when the name is no recording's.
wxString TimestampOf(const std::string& path)
{
    const wxString name = wxFileName(FromFileName(path)).GetFullName();
    wxString stem;
    if (!name.StartsWith(kRecordingPrefix) ||
        !name.EndsWith("." + RecordedExtension(VideoFormat::Gif), &stem))
        return wxString();
    const wxString timestamp = stem.Mid(wxStrlen(kRecordingPrefix)).BeforeFirst('-');
    if (timestamp.empty() || !timestamp.IsNumber())
        return wxString();
    return timestamp;
}

bool IsFileWithSomething(const std::string& path)
{
    struct stat info{};
    return lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

// Keeps the recordings of an abandoned folder; false when one stays in it.
bool KeepRecordingsOf(const std::string& privateFolder, const wxString& folder,
                      std::vector<wxString>& kept)
{
    bool all = true;
    for (const std::string& entry : EntriesNamed(privateFolder, kRecordingPrefix))
    {
        const wxString timestamp = TimestampOf(entry);
        if (timestamp.empty() || !IsFileWithSomething(entry))
            continue;
        const wxString path = MoveRecordingInto(folder, timestamp, FromFileName(entry));
        if (path.empty())
            all = false;
        else
            kept.push_back(path);
    }
    return all;
}
}

GifFolder MakePrivateFolder(const wxString& folder, int& error)
{
    LockedFolder made = MakeLockedFolder(FileName(folder), kGifFolderPrefix);
    error = made.error;
    if (!made.lock.Held())
        return GifFolder();
    return {FromFileName(made.path), std::make_shared<const FolderLock>(std::move(made.lock))};
}

wxString MoveRecordingInto(const wxString& folder, const wxString& timestamp,
                           const wxString& recording)
{
    // The claim's exclusive create keeps any file already there; the
    // rename then takes the empty one's place.
    const ClaimedPath kept = ClaimRecordingPath(folder, timestamp, "mp4",
                                                [](const wxString&) { return false; });
    if (kept.claimed && std::rename(recording.fn_str(), kept.path.fn_str()) == 0)
        return kept.path;
    if (kept.claimed)
        wxRemoveFile(kept.path);
    return wxString();
}

std::vector<wxString> KeepAbandonedGifRecordings(const wxString& folder)
{
    // Named by full paths in the pane, wherever the setting is relative to.
    wxString place = folder;
    if (!wxFileName(place).IsAbsolute())
        place = wxFileName::DirName(place).GetAbsolutePath();
    std::string listed = FileName(place);
    while (listed.size() > 1 && listed.back() == '/')
        listed.pop_back();
    std::vector<wxString> kept;
    for (const std::string& privateFolder : EntriesNamed(listed, kGifFolderPrefix))
    {
        FolderLock lock;
        if (TakeAbandonedFolder(privateFolder, lock) && KeepRecordingsOf(privateFolder, place, kept))
            RemoveFolder(privateFolder);
    }
    return kept;
}
