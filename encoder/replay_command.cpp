#include "replay_command.h"

#include <charconv>

namespace
{
constexpr const char* kPiecePrefix = "piece";
constexpr size_t kPieceDigits = 8;

// The container of the format's pieces, by the encoder's name for it, and
// the pieces' file name ending.
struct PieceContainer
{
    const char* muxer;
    const char* suffix;
};

PieceContainer PiecesOf(VideoFormat format)
{
    if (format == VideoFormat::Webm)
        return {"webm", ".webm"};
    return {"mpegts", ".ts"};
}

// The encoder reads the pieces' name as a pattern: a % of the folder's own
// stays a character.
wxString PatternSafe(const wxString& text)
{
    wxString safe(text);
    safe.Replace("%", "%%");
    return safe;
}

// Seconds as the encoder reads them, whatever the program's locale.
std::string Seconds(double seconds)
{
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 6);
    return std::string(text, written.ptr);
}
}

wxString ReplayPieceName(long number, VideoFormat format)
{
    return wxString::Format("%s%08ld%s", kPiecePrefix, number, PiecesOf(format).suffix);
}

std::optional<long> ReplayPieceNumber(const wxString& name)
{
    wxString digits;
    if (!name.StartsWith(kPiecePrefix, &digits))
        return std::nullopt;
    bool known = false;
    for (const VideoFormat format : {VideoFormat::Mp4, VideoFormat::Webm})
        known = known || digits.EndsWith(PiecesOf(format).suffix, &digits);
    if (!known || digits.length() < kPieceDigits)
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

std::vector<wxString> ReplayPiecesOutput(const wxString& folder, VideoFormat format)
{
    const PieceContainer pieces = PiecesOf(format);
    return {
        "-f", "segment",
        // A piece ends at the first key frame once it holds a second, and
        // the command line puts one at every whole second.
        "-segment_time", wxString::Format("%d", kReplayPieceSeconds),
        "-segment_format", pieces.muxer,
        // The list names each piece once it is complete, with the times it
        // spans; "live" writes it at once, as each piece completes.
        "-segment_list", "file:" + folder + "/" + kReplayListName,
        "-segment_list_type", "csv",
        "-segment_list_flags", "+live",
        "-segment_list_size", wxString::Format("%d", kReplayListLength),
        "file:" + PatternSafe(folder) + "/" + kPiecePrefix + "%08d" + pieces.suffix,
    };
}

long long ReplayPictureDelayMicros(VideoFormat format)
{
    switch (format)
    {
        case VideoFormat::Webm:
            // The muxer moves the picture by Opus's pre-skip (6.5 ms, 7 in
            // the container's milliseconds), as in a recording; and a save
            // starts with a piece from the middle of the sound, whose first
            // 312 samples the player leaves out as it would the encoder's
            // priming: 6.5 ms more.
            return 13500;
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

bool ReplayJoinsByList(VideoFormat format)
{
    return format == VideoFormat::Webm;
}

std::string ReplayJoinList(const std::vector<ReplayCopyPiece>& pieces)
{
    // Each piece read from where the encoder's list says it starts, for the
    // length it says: every piece then moves by the same time, the first
    // one's start, and the streams keep the times they were encoded with
    // from piece to piece (by the pieces' own starts and lengths, the
    // sound of a piece that starts with the encoder's priming would be
    // moved apart from the rest). The names are the pieces' own: nothing in
    // them needs quoting.
    std::string text = "ffconcat version 1.0\n";
    for (const ReplayCopyPiece& piece : pieces)
        text += "file " + piece.name.utf8_string() + "\ninpoint " + Seconds(piece.start) +
                "\nduration " + Seconds(piece.seconds) + "\n";
    return text;
}

std::vector<wxString> ReplayCopyArguments(const ReplayCopyJob& job)
{
    std::vector<wxString> args = {
        job.encoderPath,
        "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin",
        // The file is the empty one made to claim its name: write over it.
        "-y",
    };
    if (ReplayJoinsByList(job.format))
    {
        // One piece after the other, each from its own file.
        args.insert(args.end(), {"-f", "concat", "-i", "file:" + job.list});
    }
    else
    {
        // The pieces one after the other, byte for byte: one stream.
        wxString joined = "concat:";
        for (size_t n = 0; n < job.pieces.size(); ++n)
            joined += (n ? "|" : "") + job.pieces[n].name;
        args.insert(args.end(), {"-i", joined});
    }
    // Copied as encoded: nothing is encoded again.
    args.insert(args.end(), {"-map", "0", "-c", "copy"});
    if (job.sound && !ReplayJoinsByList(job.format))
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
