#include "video_format.h"

#include "encoder_command.h"

namespace
{
wxString Number(long value)
{
    return wxString::Format("%ld", value);
}

// H.264 as every H.264 format writes it.
std::vector<wxString> X264Arguments(const EncoderJob& job)
{
    return {
        // A speed that keeps up with the frames (encoder_speed.h); the
        // constant rate factor keeps the quality's meaning at any speed.
        "-c:v", "libx264", "-preset", X264Preset(job.speed),
        "-crf", Number(ConstantRateFactor(job.quality)),
        "-g", Number(job.framesPerSecond * KeyFrameSeconds(job.format)),
    };
}

// The GIF's intermediate: every pixel as it was sent, so that the palette
// is made from the screen's own colours and a still part of the screen
// stays the same from frame to frame, which the GIF then stores once. The
// fastest preset: losslessly it costs less than the others at any quality,
// and its larger file is only kept until the GIF is made.
std::vector<wxString> LosslessX264Arguments(const EncoderJob& job)
{
    return {
        "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0",
        "-g", Number(job.framesPerSecond * KeyFrameSeconds(job.format)),
    };
}

// VP9's constant quality (0 to 63) that gives about the picture of x264's
// level at each quality, as measured on scrolling text.
int Vp9Quality(VideoQuality quality)
{
    switch (quality)
    {
        case VideoQuality::Standard:
            return 42;
        case VideoQuality::VeryHigh:
            return 28;
        case VideoQuality::High:
            break;
    }
    return 33;
}

std::vector<wxString> Vp9Arguments(const EncoderJob& job)
{
    return {
        // The encoder's real-time mode at its fastest speed, each row of
        // blocks on a thread of its own: 1920 x 1080 at 20 frames per second
        // keeps up on two cores, at about the CPU of x264's veryfast.
        "-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-row-mt", "1",
        // Frames go out as they are encoded: with its default look-ahead
        // the encoder would hold 25 back, which a crash would lose.
        "-lag-in-frames", "0",
        "-crf", Number(Vp9Quality(job.quality)), "-b:v", "0",
        "-g", Number(job.framesPerSecond * KeyFrameSeconds(job.format)),
    };
}

// A fragmented file, each fragment written out as soon as it is complete:
// if the encoder or the machine stops, the file still plays up to the last
// seconds.
std::vector<wxString> FragmentedMp4Arguments()
{
    return {"-movflags", "+frag_keyframe+empty_moov+default_base_moof", "-flush_packets", "1"};
}

// Matroska writes each cluster out once it is complete; a cluster of at
// most a quarter of a second, pushed out at once, leaves a file that plays
// up to within that and what the encoder holds when the encoder is killed.
std::vector<wxString> MatroskaArguments()
{
    return {"-cluster_time_limit", "250", "-flush_packets", "1"};
}
}

const std::vector<VideoFormatInfo>& VideoFormats()
{
    static const std::vector<VideoFormatInfo> formats = {
        {VideoFormat::Mp4, "mp4", "mp4", true, false},
        {VideoFormat::Mkv, "mkv", "mkv", true, false},
        {VideoFormat::Webm, "webm", "webm", true, false},
        {VideoFormat::Gif, "gif", "gif", false, true},
    };
    return formats;
}

const VideoFormatInfo& FormatInfo(VideoFormat format)
{
    for (const VideoFormatInfo& info : VideoFormats())
    {
        if (info.format == format)
            return info;
    }
    return VideoFormats().front();
}

std::optional<VideoFormat> VideoFormatNamed(const wxString& name)
{
    for (const VideoFormatInfo& info : VideoFormats())
    {
        if (name == info.name)
            return info.format;
    }
    return std::nullopt;
}

wxString VideoFormatNames()
{
    wxString names;
    for (const VideoFormatInfo& info : VideoFormats())
        names += (names.empty() ? "" : ", ") + wxString(info.name);
    return names;
}

FormatArguments RecordingArguments(const EncoderJob& job)
{
    switch (job.format)
    {
        case VideoFormat::Mkv:
            return {X264Arguments(job), MatroskaArguments(), {"-c:a", "aac"}};
        case VideoFormat::Webm:
            return {Vp9Arguments(job), MatroskaArguments(), {"-c:a", "libopus"}};
        case VideoFormat::Gif:
            return {LosslessX264Arguments(job), FragmentedMp4Arguments(), {}};
        case VideoFormat::Mp4:
            break;
    }
    return {X264Arguments(job), FragmentedMp4Arguments(), {"-c:a", "aac"}};
}

bool FollowsEncoderSpeed(VideoFormat format)
{
    return format == VideoFormat::Mp4 || format == VideoFormat::Mkv;
}

wxString RecordedExtension(VideoFormat format)
{
    return format == VideoFormat::Gif ? wxString("mp4") : wxString(FormatInfo(format).extension);
}

int KeyFrameSeconds(VideoFormat format)
{
    switch (format)
    {
        case VideoFormat::Mkv:
        case VideoFormat::Webm:
            return 5;
        case VideoFormat::Mp4:
        case VideoFormat::Gif:
            break;
    }
    return 1;
}

long long PictureDelayMicros(VideoFormat format, int framesPerSecond)
{
    switch (format)
    {
        case VideoFormat::Mkv:
            // The muxer moves both streams by the AAC priming, and shows
            // each frame at its own time: nothing is left between them.
            return 0;
        case VideoFormat::Webm:
            // Opus's 312 samples of pre-skip, which the player leaves out
            // of the sound, move the picture by 6.5 ms, rounded up to the
            // container's milliseconds.
            return 7000;
        case VideoFormat::Gif:
            // No sound.
            return 0;
        case VideoFormat::Mp4:
            break;
    }
    // A fragmented MP4 has no edit list to hide either delay: x264's
    // B-frames show every frame two frames late, and the AAC encoder puts
    // 1024 samples (21.3 ms) of priming before the sound.
    return 2 * 1000000LL / framesPerSecond - 21333;
}
