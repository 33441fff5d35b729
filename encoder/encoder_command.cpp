#include "encoder_command.h"

#include "replay_command.h"
#include "capture/i420_frame.h"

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

std::vector<wxString> EncoderArguments(const EncoderJob& job)
{
    const FormatArguments format = RecordingArguments(job);
    const bool sound = job.sound && !format.sound.empty();
    const wxString listener = wxString::Format("tcp://127.0.0.1:%d", job.port);
    std::vector<wxString> args = {
        job.encoderPath,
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
        "-video_size", wxString::Format("%dx%d", EvenUp(job.size.x), EvenUp(job.size.y)),
        // One frame per tick; rawvideo would otherwise assume 25 and play
        // every recording too fast.
        "-framerate", wxString::Format("%d", job.framesPerSecond),
        "-i", listener,
    };
    if (sound)
    {
        args.insert(args.end(), {
            // Room for 20 s of sound in the encoder: its reading never waits
            // for the encoding of the frames.
            "-thread_queue_size", "1024",
            // The format is known: without these the encoder studies a
            // second of sound, as it arrives, before it encodes anything,
            // and reads no frame meanwhile; the frames owed would then be
            // made up with copies of a later picture, and the start of the
            // video would run ahead of its sound.
            "-analyzeduration", "0", "-probesize", "32",
            "-f", job.sound->sampleFormat,
            "-sample_rate", wxString::Format("%d", job.sound->sampleRate),
            "-channels", wxString::Format("%d", job.sound->channels),
            // The same listener: the encoder's second connection.
            "-i", listener,
        });
    }
    args.insert(args.end(), {
        // The matrix and range the frames were converted with, and the
        // screen's colours: players turn the file back into what the screen
        // showed rather than guess.
        "-colorspace", kFrameColorspace,
        "-color_range", kFrameColorRange,
        "-color_primaries", kFrameColorPrimaries,
        "-color_trc", kFrameColorTransfer,
    });
    args.insert(args.end(), format.video.begin(), format.video.end());
    if (job.piecesFolder.empty())
    {
        args.insert(args.end(), format.muxer.begin(), format.muxer.end());
    }
    else
    {
        // Every piece of the replay buffer starts on a key frame at a whole
        // second of the recording, so that any run of pieces is a video.
        args.insert(args.end(), {"-force_key_frames", "expr:gte(t,n_forced)"});
    }
    if (sound)
    {
        // The frames and the sound, each from its own input.
        args.insert(args.end(), {"-map", "0:v", "-map", "1:a"});
        args.insert(args.end(), format.sound.begin(), format.sound.end());
    }
    if (!job.piecesFolder.empty())
    {
        const std::vector<wxString> pieces = ReplayPiecesOutput(job.piecesFolder, job.format);
        args.insert(args.end(), pieces.begin(), pieces.end());
        return args;
    }
    // "file:" keeps a path that starts with a dash or holds a colon a plain
    // file name.
    args.push_back("file:" + job.output);
    return args;
}
