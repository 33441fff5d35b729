/*
 * Names a new recording's file, reserves the name on disk, and checks whether a program can be
 * run. ClaimRecordingPath passes UniqueRecordingPath a test that itself tries to create each
 * candidate, so finding a free name and taking it are one step. CheckRunnable answers with errno
 * values, and DescribeCommand only builds text.
 */
#include "launcher.h"

#include <wx/filename.h>
#include <wx/tokenzr.h>
#include <wx/utils.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

wxString RecordingTimestamp(const wxDateTime& localTime)
{
    const wxDateTime::Tm tm = localTime.GetTm(wxDateTime::Local);
    // wxDateTime counts months from 0, hence the + 1.
    return wxString::Format("%d%02d%02d%02d%02d%02d", tm.year, tm.mon + 1, tm.mday, tm.hour,
                            tm.min, tm.sec);
}

wxString RecordingPath(const wxString& folder, const wxString& timestamp,
                       const wxString& extension)
{
    wxString path = folder;
    // An empty folder gets no separator, which would turn a relative path into one at the root.
    if (!path.empty() && !wxFileName::IsPathSeparator(path.Last()))
        path += wxFileName::GetPathSeparator();
    return path + "Video" + timestamp + "." + extension;
}

wxString UniqueRecordingPath(const wxString& folder, const wxString& timestamp,
                             const wxString& extension,
                             const std::function<bool(const wxString& path)>& taken)
{
    wxString path = RecordingPath(folder, timestamp, extension);
    // The search ends only when `taken` returns false, so the callback must accept some name in
    // the end.
    for (int n = 2; taken(path); ++n)
        path = RecordingPath(folder, wxString::Format("%s-%d", timestamp, n), extension);
    return path;
}

ClaimedPath ClaimRecordingPath(const wxString& folder, const wxString& timestamp,
                               const wxString& extension,
                               const std::function<bool(const wxString& path)>& taken)
{
    ClaimedPath result;
    result.path = UniqueRecordingPath(folder, timestamp, extension, [&](const wxString& path) {
        // Asked before the create, so that a name the caller holds as taken gets no file made for
        // it.
        if (taken(path))
            return true;
        // Whoever makes the file first owns the name; anything there
        // already, a dangling link included, takes it.
        const int fd = open(path.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
        {
            close(fd);
            result.claimed = true;
            return false;
        }
        // Only an existing name moves the search on. Another error, such as EACCES, would meet the
        // next names too and the search might not end, so the path is accepted with `claimed`
        // still false.
        return errno == EEXIST;
    });
    return result;
}

namespace
{
int CheckFile(const wxString& path)
{
    struct stat info{};
    if (stat(path.fn_str(), &info) != 0)
        return errno;
    // Folders usually carry the execute bit too, so access alone would let one pass.
    if (!S_ISREG(info.st_mode))
        return EACCES;
    return access(path.fn_str(), X_OK) == 0 ? 0 : errno;
}
}

int CheckRunnable(const wxString& program)
{
    if (program.empty())
        return ENOENT;
    if (program.find('/') != wxString::npos)
        return CheckFile(program);

    wxString path;
    wxGetEnv("PATH", &path);
    int error = ENOENT;
    wxStringTokenizer folders(path, ":");
    while (folders.HasMoreTokens())
    {
        const wxString folder = folders.GetNextToken();
        // An empty entry in PATH stands for the current folder.
        const int result = CheckFile((folder.empty() ? "." : folder) + "/" + program);
        if (result == 0)
            return 0;
        // A more telling error, such as EACCES, outlives plain "not found" ones, while a later
        // folder can still succeed.
        if (result != ENOENT && result != ENOTDIR)
            error = result;
    }
    return error;
}

wxString DescribeCommand(const std::vector<wxString>& args)
{
    wxString text;
    for (const wxString& arg : args)
    {
        if (!text.empty())
            text += ' ';
        // An empty argument is quoted too, or it would vanish from the line; say "hi" becomes "say
        // \"hi\"".
        if (arg.empty() || arg.find_first_of(" \t\"'") != wxString::npos)
        {
            wxString quoted(arg);
            quoted.Replace("\"", "\\\"");
            text += '"' + quoted + '"';
        }
        else
        {
            text += arg;
        }
    }
    return text;
}
