/*
 * Runs command-line tools through a shell pipe and turns their output into maps and byte buffers,
 * and walks /proc for processes whose parent is this one. File names pass through ShellQuote
 * before they join a command. A command's exit status is dropped, so a failure shows only as
 * missing or short output.
 */
#include "media_probe.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

std::string RunCapture(const std::string& command)
{
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

std::string ShellQuote(const wxString& text)
{
    // Inside single quotes the shell takes everything literally but the quote itself, which is
    // closed, escaped and reopened: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text.utf8_string())
    {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::map<std::string, std::string> ProbeVideo(const wxString& path)
{
    const std::string text = RunCapture(
        "ffprobe -v error -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,pix_fmt,r_frame_rate,nb_frames,profile,color_space,"
        "color_range,color_primaries,color_transfer:format=duration,"
        "format_name -of default=noprint_wrappers=1 " +
        ShellQuote(path));
    std::map<std::string, std::string> values;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        const auto eq = line.find('=');
        if (eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

std::vector<unsigned char> DecodeFrames(const wxString& path)
{
    // Read straight into the result: a few seconds of full HD are hundreds
    // of megabytes.
    std::vector<unsigned char> frames;
    const std::string command =
        "ffmpeg -v error -nostdin -i " + ShellQuote(path) + " -f rawvideo -pix_fmt rgb24 -";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return frames;
    size_t n;
    do
    {
        // Grow by 1 MiB, read, then cut back to what arrived: a read of 300 bytes leaves at + 300,
        // and the final empty read leaves the size as it was.
        const size_t at = frames.size();
        frames.resize(at + (1 << 20));
        n = fread(frames.data() + at, 1, 1 << 20, pipe);
        frames.resize(at + n);
    } while (n > 0);
    pclose(pipe);
    return frames;
}

std::vector<ChildProcess> Children()
{
    std::vector<ChildProcess> children;
    DIR* proc = opendir("/proc");
    if (!proc)
        return children;
    const int self = getpid();
    while (dirent* entry = readdir(proc))
    {
        const int pid = atoi(entry->d_name);
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
        std::string line;
        // A process may end between the directory listing and this read; it is skipped.
        if (!std::getline(stat, line))
            continue;
        // pid (comm) state ppid ...
        const auto open = line.find('(');
        // The name may itself hold parentheses, so it ends at the last one: in "12 (a) b) S 7" the
        // name is "a) b", and the state stands two characters after that parenthesis.
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        char state = '?';
        int ppid = 0;
        rest >> state >> ppid;
        if (ppid == self)
            children.push_back({pid, line.substr(open + 1, close - open - 1), state});
    }
    closedir(proc);
    return children;
}
