// The formats a video can be written in, each described in one place: its
// name, the extension of the file the user gets, the codecs the encoder
// writes it with and how its container is written as the recording goes.
// The encoder's command line (encoder_command.h) takes a format's arguments
// from here; anything else that writes or copies a format's streams asks the
// same description.
//
// An animated GIF is no format an encoder can write while it records: the
// recording goes into an intermediate first (a lossless H.264 picture in a
// fragmented MP4, no sound), which is made into the GIF once its encoder has
// ended (gif_command.h).
#ifndef TARVION_VIDEO_FORMAT_H
#define TARVION_VIDEO_FORMAT_H

#include <wx/string.h>

#include <optional>
#include <vector>

struct EncoderJob;

enum class VideoFormat
{
    Mp4,   // H.264 and AAC in a fragmented MP4
    Mkv,   // H.264 and AAC in Matroska
    Webm,  // VP9 and Opus in WebM
    Gif    // an animated GIF, made from a lossless intermediate
};

struct VideoFormatInfo
{
    VideoFormat format;
    // The word the settings file and the command line use: "mp4".
    const char* name;
    // Of the file the user gets, without the dot.
    const char* extension;
    // Whether it carries sound beside the picture.
    bool sound;
    // Made from an intermediate once the recording's encoder has ended.
    bool converted;
};

// Every format, in the order the Settings dialog offers them; MP4 first.
const std::vector<VideoFormatInfo>& VideoFormats();
const VideoFormatInfo& FormatInfo(VideoFormat format);

// The format of that name, exactly as VideoFormats spells it; none for any
// other text.
std::optional<VideoFormat> VideoFormatNamed(const wxString& name);

// "mp4, mkv, webm, gif": the names, for a line that tells them.
wxString VideoFormatNames();

// The caps of a GIF made from a recording: a higher frame rate or a wider
// picture is brought down to them.
struct GifLimits
{
    int framesPerSecond = 15;
    int width = 960;
};
constexpr int kMinGifFramesPerSecond = 1;
// A GIF counts its frames' times in hundredths of a second, and browsers
// slow anything shorter than two of them down to ten.
constexpr int kMaxGifFramesPerSecond = 50;
constexpr int kMinGifWidth = 16;

// What a recording is written as.
struct VideoOutput
{
    VideoFormat format = VideoFormat::Mp4;
    GifLimits gif;  // for a GIF only
};

// What the recording's encoder is told for a format, in the order the
// arguments go on its command line: the video codec with its settings and
// key frames, then how the container is written, then the sound's codec.
struct FormatArguments
{
    std::vector<wxString> video;
    std::vector<wxString> muxer;
    // Empty for a format without sound.
    std::vector<wxString> sound;
};
FormatArguments RecordingArguments(const EncoderJob& job);

// Whether x264's speed (encoder_speed.h) is the format's to follow: the
// H.264 formats, but not the GIF's lossless intermediate, whose speed is
// its own, nor VP9.
bool FollowsEncoderSpeed(VideoFormat format);

// The extension of the file the recording's encoder writes: the format's
// own, or for a GIF its intermediate's.
wxString RecordedExtension(VideoFormat format);

// How often the recording's encoder makes a key frame, in seconds. Each
// fragment of an MP4 starts with one, so that a file whose encoder stopped
// plays up to its last second; a Matroska file plays up to its last
// cluster whatever the key frames, which take a large share of a screen
// recording's bits, and are fewer there.
int KeyFrameSeconds(VideoFormat format);

// How much later the file shows the picture than the sound of the same
// instant, in microseconds, when both inputs count from the same instant:
// what its codecs and container add, at a frame rate. The program moves the
// sound's time line by this (see sound/sound_shift.h).
long long PictureDelayMicros(VideoFormat format, int framesPerSecond);

#endif
