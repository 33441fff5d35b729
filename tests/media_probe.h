// Reading back what the encoder wrote, with ffprobe and ffmpeg, and looking
// at this test program's child processes.
#ifndef TARVION_TESTS_MEDIA_PROBE_H
#define TARVION_TESTS_MEDIA_PROBE_H

#include <wx/string.h>

#include <map>
#include <string>
#include <vector>

// Runs a shell command and returns its standard output.
std::string RunCapture(const std::string& command);

// Quotes a path for the shell.
std::string ShellQuote(const wxString& text);

// ffprobe's view of a file: stream and format entries such as "width",
// "pix_fmt", "r_frame_rate", "duration" (the container's), "codec_name",
// "color_space", "color_range", "color_primaries", "color_transfer".
std::map<std::string, std::string> ProbeVideo(const wxString& path);

// Every frame of the video decoded to rgb24, back to back.
std::vector<unsigned char> DecodeFrames(const wxString& path);

struct ChildProcess
{
    int pid;
    std::string command;
    char state;  // 'Z' for a zombie
};

// The live and dead-but-unreaped children of this process.
std::vector<ChildProcess> Children();

#endif
