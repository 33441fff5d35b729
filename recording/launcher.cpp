#include "launcher.h"

#include <wx/filename.h>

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

std::vector<wxString> EncoderArguments(const wxString& ffmpegPath, const wxSize& size, int port,
                                       const wxString& outputPath)
{
    return {
        ffmpegPath,
        // Never read the terminal the program was started from.
        "-nostdin",
        "-f", "rawvideo",
        "-pixel_format", "rgb24",
        "-video_size", wxString::Format("%dx%d", size.x, size.y),
        // One frame per tick; rawvideo would otherwise assume 25 and play
        // every recording too fast.
        "-framerate", wxString::Format("%d", kFramesPerSecond),
        "-i", wxString::Format("tcp://127.0.0.1:%d", port),
        // Players and browsers want 4:2:0, which needs even dimensions: a
        // hand-edited odd size gets one black line or column.
        "-vf", "pad=ceil(iw/2)*2:ceil(ih/2)*2",
        "-pix_fmt", "yuv420p",
        // "file:" keeps a path that starts with a dash or holds a colon a
        // plain file name.
        "file:" + outputPath,
    };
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
