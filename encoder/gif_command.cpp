#include "gif_command.h"

#include <algorithm>

namespace
{
// What both runs start with: errors only on the error output (the pane
// shows the last one when a run fails), never the terminal, and how far
// they got on the standard output.
std::vector<wxString> Start(const GifJob& job)
{
    return {job.encoderPath, "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin",
            "-y", "-progress", "pipe:1", "-i", "file:" + job.recording};
}

// The recording's frames at the GIF's rate and size. Lanczos keeps small
// text readable when the picture is scaled down.
wxString Frames(const GifJob& job)
{
    wxString chain = wxString::Format("[0:v]fps=%d", job.framesPerSecond);
    if (job.width > 0)
        chain += wxString::Format(",scale=%d:-1:flags=lanczos", job.width);
    return chain;
}

void Append(std::vector<wxString>& args, std::initializer_list<wxString> more)
{
    args.insert(args.end(), more.begin(), more.end());
}
}

int GifFrameRate(int recorded, const GifLimits& limits)
{
    return std::max(1, std::min(recorded, limits.framesPerSecond));
}

int GifScaledWidth(int recorded, const GifLimits& limits)
{
    return recorded > limits.width ? limits.width : 0;
}

std::vector<wxString> GifPaletteArguments(const GifJob& job)
{
    std::vector<wxString> args = Start(job);
    Append(args, {
        "-filter_complex",
        Frames(job) + ",split[frames][counted];[counted]palettegen=stats_mode=full[palette]",
        // A picture's muxer reads its name as a pattern of numbered
        // files, in which a % of the destination folder's would stand for
        // a number: the one file, under the very name given.
        "-map", "[palette]", "-f", "image2", "-update", "1", "file:" + job.palette,
        // The frames go nowhere: they only tell how far the run got.
        "-map", "[frames]", "-f", "null", "-",
    });
    return args;
}

std::vector<wxString> GifArguments(const GifJob& job)
{
    std::vector<wxString> args = Start(job);
    Append(args, {
        // Read back under the very name too, not as a pattern.
        "-f", "image2", "-pattern_type", "none", "-i", "file:" + job.palette,
        "-filter_complex",
        // Error diffusion for what falls between the palette's colours;
        // only the part of a frame that changed is mapped again, and the
        // rest stays transparent over the frame before.
        Frames(job) + "[frames];[frames][1:v]paletteuse=dither=sierra2_4a:diff_mode=rectangle",
        // Each frame keeps only the rectangle that changed, but every pixel
        // of it: pixels made transparent where they did not change break
        // up the runs the GIF's compression lives on, and a page scrolling
        // through the picture came out 13 % larger with them (a terminal
        // typed into, 10 % smaller, a few kilobytes either way).
        "-gifflags", "-transdiff",
        "file:" + job.output,
    });
    return args;
}
