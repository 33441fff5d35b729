#include "replay_command.h"

namespace
{
constexpr const char* kPiecePrefix = "piece";
constexpr const char* kPieceSuffix = ".ts";
constexpr size_t kPieceDigits = 8;

// The encoder reads the pieces' name as a pattern: a % of the folder's own
// stays a character.
wxString PatternSafe(const wxString& text)
{
    wxString safe(text);
    safe.Replace("%", "%%");
    return safe;
}
}

wxString ReplayPieceName(long number)
{
    return wxString::Format("%s%08ld%s", kPiecePrefix, number, kPieceSuffix);
}

std::optional<long> ReplayPieceNumber(const wxString& name)
{
    wxString digits;
    if (!name.StartsWith(kPiecePrefix, &digits) || !digits.EndsWith(kPieceSuffix, &digits))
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

std::vector<wxString> ReplayPiecesOutput(const wxString& folder)
{
    return {
        "-f", "segment",
        // A piece ends at the first key frame once it holds a second, and
        // the command line puts one at every whole second.
        "-segment_time", wxString::Format("%d", kReplayPieceSeconds),
        "-segment_format", "mpegts",
        // The list names each piece once it is complete, with the times it
        // spans; "live" writes it at once, as each piece completes.
        "-segment_list", "file:" + folder + "/" + kReplayListName,
        "-segment_list_type", "csv",
        "-segment_list_flags", "+live",
        "-segment_list_size", wxString::Format("%d", kReplayListLength),
        "file:" + PatternSafe(folder) + "/" + kPiecePrefix + "%08d" + kPieceSuffix,
    };
}

std::vector<wxString> ReplayCopyArguments(const ReplayCopyJob& job)
{
    wxString joined = "concat:";
    for (size_t n = 0; n < job.pieces.size(); ++n)
        joined += (n ? "|" : "") + job.pieces[n];
    std::vector<wxString> args = {
        job.encoderPath,
        "-hide_banner", "-loglevel", "error", "-nostats", "-nostdin",
        // The file is the empty one made to claim its name: write over it.
        "-y",
        // The pieces one after the other, byte for byte: one stream.
        "-i", joined,
        "-map", "0",
        // Copied as encoded: nothing is encoded again.
        "-c", "copy",
    };
    if (job.sound)
    {
        // AAC carried in MPEG-TS frames its packets with headers of its own,
        // which the MP4 keeps in its index instead.
        args.insert(args.end(), {"-bsf:a", "aac_adtstoasc"});
    }
    // The container of a recording's file, so that a save plays wherever a
    // recording does, picture and sound as in step as there.
    args.insert(args.end(), {
        "-movflags", "+frag_keyframe+empty_moov+default_base_moof",
        "file:" + job.output,
    });
    return args;
}
