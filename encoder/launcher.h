// What a Start recording needs before it launches the encoder: the time
// stamp of the file, its path, and whether the encoder can be started. The
// command line itself is encoder_command.h's.
#ifndef TARVION_LAUNCHER_H
#define TARVION_LAUNCHER_H

#include <wx/datetime.h>
#include <wx/string.h>

#include <functional>
#include <vector>

// YYYYMMDDhhmmss of a local date and time.
wxString RecordingTimestamp(const wxDateTime& localTime);

// folder + "Video" + timestamp + "." + extension ("mp4", "gif", ...); a
// folder that does not end with a separator gets one, so the file never
// lands beside the folder.
wxString RecordingPath(const wxString& folder, const wxString& timestamp,
                       const wxString& extension);

// The path for a new recording: RecordingPath, or, when that name is taken
// (a file exists, or an encoder that has not created it yet was given it),
// the first free one of Video<timestamp>-2.<extension>, -3, ...
wxString UniqueRecordingPath(const wxString& folder, const wxString& timestamp,
                             const wxString& extension,
                             const std::function<bool(const wxString& path)>& taken);

// A new recording's path, claimed in the file system so that no other
// process (another Tarvion writing into the same folder) is given it: the
// first name of UniqueRecordingPath's that is not taken and that an
// exclusive create makes here, as an empty file the encoder writes over.
// Where the folder lets no file be made, the first name not taken, unclaimed:
// the encoder then says why it cannot write there.
struct ClaimedPath
{
    wxString path;
    bool claimed = false;
};
ClaimedPath ClaimRecordingPath(const wxString& folder, const wxString& timestamp,
                               const wxString& extension,
                               const std::function<bool(const wxString& path)>& taken);

// Whether a program can be started as the launcher would find it (a path,
// or a name looked up in $PATH): 0, or the system's error number (ENOENT,
// EACCES, ...) telling why not.
int CheckRunnable(const wxString& program);

// The arguments joined for a log line, those with blanks or quotes quoted.
wxString DescribeCommand(const std::vector<wxString>& args);

#endif
