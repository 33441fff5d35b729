#include "replay_command.h"

namespace
{
constexpr const char* kPiecePrefix = "piece";
constexpr size_t kPieceDigits = 8;

bool CutAsFragments(VideoFormat format)
{
    return format == VideoFormat::Webm;
}

const char* PieceSuffix(VideoFormat format)
{
    return CutAsFragments(format) ? ".m4s" : ".ts";
}

// The encoder reads the pieces' name as a pattern: a % of the folder's own
// stays a character.
wxString PatternSafe(const wxString& text)
{
    wxString safe(text);
    safe.Replace("%", "%%");
    return safe;
}
}

wxString ReplayPieceName(long number, VideoFormat format)
{
    return wxString::Format("%s%08ld%s", kPiecePrefix, number, PieceSuffix(format));
}

std::optional<long> ReplayPieceNumber(const wxString& name)
{
    wxString digits;
    if (!name.StartsWith(kPiecePrefix, &digits))
        return std::nullopt;
    if (!digits.EndsWith(PieceSuffix(VideoFormat::Mp4), &digits) &&
        !digits.EndsWith(PieceSuffix(VideoFormat::Webm), &digits))
        return std::nullopt;
    if (digits.length() < kPieceDigits)
        return std::nullopt;
    long number = 0;
    for (const wxUniChar c : digits)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + (c - '0');
    }
    return number;
}

wxString ReplayListName(VideoFormat format)
{
    return ReplayListIsPlaylist(format) ? "pieces.m3u8" : "pieces.csv";
}

bool ReplayListIsPlaylist(VideoFormat format)
{
    return CutAsFragments(format);
}

std::vector<wxString> ReplayPiecesOutput(const wxString& folder, VideoFormat format)
{
    const wxString seconds = wxString::Format("%d", kReplayPieceSeconds);
    const wxString length = wxString::Format("%d", kReplayListLength);
    if (CutAsFragments(format))
    {
        // The playlist muxer reads its pieces' name as a pattern of its own,
        // which a folder's % would upset: the names are the folder's own,
        // from the folder the encoder runs in.
        return {
            "-f", "hls",
            "-hls_segment_type", "fmp4",
            // A piece ends at the first key frame once it holds a second.
            "-hls_time", seconds,
            "-hls_list_size", length,
            // Each piece, and the playlist, written under another name and
            // renamed once whole: a piece listed is complete.
            "-hls_flags", "+temp_file",
            "-hls_fmp4_init_filename", kReplayHeaderName,
            "-hls_segment_filename", wxString(kPiecePrefix) + "%08d" + PieceSuffix(format),
            "file:" + ReplayListName(format),
        };
    }
    return {
        "-f", "segment",
        // A piece ends at the first key frame once it holds a second, and
        // the command line puts one at every whole second.
        "-segment_time", seconds,
        "-segment_format", "mpegts",
        // The list names each piece once it is complete, with the times it
        // spans; "live" writes it at once, as each piece completes.
        "-segment_list", "file:" + folder + "/" + ReplayListName(format),
        "-segment_list_type", "csv",
        "-segment_list_flags", "+live",
        "-segment_list_size", length,
        "file:" + PatternSafe(folder) + "/" + kPiecePrefix + "%08d" + PieceSuffix(format),
    };
}

unsigned long long ReplayBytesPerSecond(VideoFormat format)
{
    return FormatInfo(format).converted ? 8000000 : 1000000;
}

long long ReplayPictureDelayMicros(VideoFormat format)
{
    switch (format)
    {
        case VideoFormat::Webm:
            // The fragments keep Opus's pre-skip before the sound, and a
            // save begins with one: the player leaves its first 312 samples
            // out as it would the encoder's priming, and the sound's time
            // line then starts 6.5 ms, 6 in the container's milliseconds,
            // ahead of the picture's.
            return 6000;
        case VideoFormat::Mp4:
        case VideoFormat::Mkv:
        case VideoFormat::Gif:
            break;
    }
    // MPEG-TS keeps each stream's own times, the AAC priming before the
    // sound's first instant and the B-frames' delay included, and the
    // save's container keeps them too: an MP4 with an edit list for each
    // stream, and Matroska with its own times. Nothing is left between
    // picture and sound.
    return 0;
}

std::vector<wxString> ReplayCopyArguments(const ReplayCopyJob& job)
{
    // The pieces one after the other, byte for byte: one stream, after the
    // fragments' header where they have one.
    wxString joined = "concat:";
    if (CutAsFragments(job.format))
        joined += wxString(kReplayHeaderName) + "|";
    for (size_t n = 0; n < job.pieces.size(); ++n)
        joined += (n ? "|" : "") + job.pieces[n];
    std::vector<wxString> args = {
        job.encoderPath,
        "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin",
        // The file is the empty one made to claim its name: write over it.
        "-y",
        "-i", joined,
        "-map", "0",
        // Copied as encoded: nothing is encoded again.
        "-c", "copy",
    };
    if (job.sound && !CutAsFragments(job.format))
    {
        // AAC carried in MPEG-TS frames its packets with headers of its own,
        // which MP4 and Matroska keep in their index instead.
        args.insert(args.end(), {"-bsf:a", "aac_adtstoasc"});
    }
    if (job.format == VideoFormat::Mp4 || job.format == VideoFormat::Gif)
    {
        // Written whole in one go, the MP4 has an edit list for each stream
        // that keeps picture and sound where the pieces had them (a
        // fragmented file would start each stream at its own first packet),
        // and its index at its start, where players that stream it look.
        args.insert(args.end(), {"-movflags", "+faststart"});
    }
    args.push_back("file:" + job.output);
    return args;
}
