#include "launcher.h"

#include "capture/i420_frame.h"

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
    return wxString::Format("%d%02d%02d%02d%02d%02d", tm.year, tm.mon + 1, tm.mday, tm.hour,
                            tm.min, tm.sec);
}

wxString RecordingPath(const wxString& folder, const wxString& timestamp)
{
    wxString path = folder;
    if (!path.empty() && !wxFileName::IsPathSeparator(path.Last()))
        path += wxFileName::GetPathSeparator();
    return path + "Video" + timestamp + ".mp4";
}

wxString UniqueRecordingPath(const wxString& folder, const wxString& timestamp,
                             const std::function<bool(const wxString& path)>& taken)
{
    wxString path = RecordingPath(folder, timestamp);
    for (int n = 2; taken(path); ++n)
        path = RecordingPath(folder, wxString::Format("%s-%d", timestamp, n));
    return path;
}

ClaimedPath ClaimRecordingPath(const wxString& folder, const wxString& timestamp,
                               const std::function<bool(const wxString& path)>& taken)
{
    ClaimedPath result;
    result.path = UniqueRecordingPath(folder, timestamp, [&](const wxString& path) {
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
        return errno == EEXIST;
    });
    return result;
}

int ConstantRateFactor(VideoQuality quality)
{
    switch (quality)
    {
        case VideoQuality::Standard:
            return 26;
        case VideoQuality::VeryHigh:
            return 16;
        case VideoQuality::High:
            break;
    }
    return 20;
}

std::vector<wxString> EncoderArguments(const wxString& ffmpegPath, const wxSize& size, int port,
                                       const wxString& outputPath, int framesPerSecond,
                                       VideoQuality quality)
{
    return {
        ffmpegPath,
        // Errors only: the pane shows its last error line when it fails.
        "-hide_banner", "-loglevel", "error", "-nostats",
        // Never read the terminal the program was started from.
        "-nostdin",
        // The file is the empty one made to claim its name: write over it.
        "-y",
        "-f", "rawvideo",
        // The frames come converted to the format the encoder encodes, and
        // padded to even: an odd width or height gets one black column or
        // row (see i420_frame.h).
        "-pixel_format", "yuv420p",
        "-video_size", wxString::Format("%dx%d", EvenUp(size.x), EvenUp(size.y)),
        // One frame per tick; rawvideo would otherwise assume 25 and play
        // every recording too fast.
        "-framerate", wxString::Format("%d", framesPerSecond),
        "-i", wxString::Format("tcp://127.0.0.1:%d", port),
        // The matrix and range the frames were converted with, and the
        // screen's colours: players turn the file back into what the screen
        // showed rather than guess.
        "-colorspace", kFrameColorspace,
        "-color_range", kFrameColorRange,
        "-color_primaries", kFrameColorPrimaries,
        "-color_trc", kFrameColorTransfer,
        // Fast enough to keep up with 1920 x 1080 at 20 frames per second on
        // two cores while other work runs; the default quality keeps small
        // text sharp.
        "-c:v", "libx264", "-preset", "veryfast",
        "-crf", wxString::Format("%d", ConstantRateFactor(quality)),
        // A fragmented file with a key frame every second, each fragment
        // written out as soon as it is complete: if the encoder or the
        // machine stops, the file still plays up to the last seconds.
        "-g", wxString::Format("%d", framesPerSecond),
        "-movflags", "+frag_keyframe+empty_moov+default_base_moof",
        "-flush_packets", "1",
        // "file:" keeps a path that starts with a dash or holds a colon a
        // plain file name.
        "file:" + outputPath,
    };
}

namespace
{
int CheckFile(const wxString& path)
{
    struct stat info{};
    if (stat(path.fn_str(), &info) != 0)
        return errno;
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
        const int result = CheckFile((folder.empty() ? "." : folder) + "/" + program);
        if (result == 0)
            return 0;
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
