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
    if (job.sound)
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
        // A speed that keeps up with the frames (encoder_speed.h); the
        // constant rate factor keeps the quality's meaning at any speed.
        "-c:v", "libx264", "-preset", X264Preset(job.speed),
        "-crf", wxString::Format("%d", ConstantRateFactor(job.quality)),
        // A fragmented file with a key frame every second, each fragment
        // written out as soon as it is complete: if the encoder or the
        // machine stops, the file still plays up to the last seconds.
        "-g", wxString::Format("%d", job.framesPerSecond),
    });
    if (job.piecesFolder.empty())
    {
        args.insert(args.end(), {
            "-movflags", "+frag_keyframe+empty_moov+default_base_moof",
            "-flush_packets", "1",
        });
    }
    else
    {
        // Every piece of the replay buffer starts on a key frame at a whole
        // second of the recording, so that any run of pieces is a video.
        args.insert(args.end(), {"-force_key_frames", "expr:gte(t,n_forced)"});
    }
    if (job.sound)
    {
        // The frames and the sound, each from its own input, the sound as
        // AAC beside the video.
        args.insert(args.end(), {"-map", "0:v", "-map", "1:a", "-c:a", "aac"});
    }
    if (!job.piecesFolder.empty())
    {
        const std::vector<wxString> pieces = ReplayPiecesOutput(job.piecesFolder);
        args.insert(args.end(), pieces.begin(), pieces.end());
        return args;
    }
    // "file:" keeps a path that starts with a dash or holds a colon a plain
    // file name.
    args.push_back("file:" + job.output);
    return args;
}
