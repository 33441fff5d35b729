// The replay buffer's two command lines. The buffer's encoder is a
// recording's (encoder_command.h) whose output is a ring of short pieces
// instead of one file: pieces of one second each, every one starting on a
// key frame, named by their number, and a list of those complete that the
// encoder rewrites (through a new file renamed over the old) as each piece
// completes. A save joins a run of complete pieces byte for byte into one
// stream whose times run on, picture and sound in step, and copies it into
// a video of the buffer's format, never encoding again.
//
// The pieces hold what the format's file holds, in a container whose
// pieces join byte for byte:
// - MP4 and MKV: H.264 and AAC in MPEG-TS, listed with their times.
// - WebM: VP9 and Opus, which MPEG-TS cannot carry, as the fragments of one
//   fragmented MP4 cut at each piece, after a header of their own that
//   comes first in any join, listed with their lengths (an HLS playlist).
// - GIF: the GIF recording's lossless H.264, without sound, in MPEG-TS; a
//   save copies them into an MP4 that is then made into the GIF as a GIF
//   recording is (gif_command.h).
#ifndef TARVION_REPLAY_COMMAND_H
#define TARVION_REPLAY_COMMAND_H

#include "video_format.h"

#include <wx/string.h>

#include <optional>
#include <vector>

// How long each piece is: the buffer keeps and saves whole pieces.
constexpr int kReplayPieceSeconds = 1;
// The list holds this many of the latest pieces: the program reads it four
// times a second, so it misses none unless its thread is held that long.
constexpr int kReplayListLength = 30;
// The header the fragments of a format cut that way start from.
constexpr const char* kReplayHeaderName = "init.mp4";

// "piece00000042.ts", the name of the piece of that number in a buffer of
// that format ("piece00000042.m4s" for WebM).
wxString ReplayPieceName(long number, VideoFormat format);
// The number in a piece's name, of any format; none for any other name.
std::optional<long> ReplayPieceNumber(const wxString& name);

// The list of complete pieces of a format: "pieces.csv" (a line for each
// piece, "name,start,end" in seconds) or "pieces.m3u8" (an HLS playlist).
wxString ReplayListName(VideoFormat format);
// Whether the format's list is a playlist.
bool ReplayListIsPlaylist(VideoFormat format);

// The encoder's output arguments that write the pieces of the format and
// their list into `folder`, in place of a recording's file. The encoder runs
// in that folder: some names are given from there, so that no character of
// the folder's path is read as a pattern.
std::vector<wxString> ReplayPiecesOutput(const wxString& folder, VideoFormat format);

// The room the format's pieces want in the buffer's folder for each second
// kept: what a recording of 1920 x 1080 writes, with room to spare, and for
// a GIF's lossless pieces several times that (a scrolling page writes about
// 1.8 MB a second of them, moving pictures far more).
unsigned long long ReplayBytesPerSecond(VideoFormat format);

// How much later a save in the format shows the picture than the sound of
// the same instant, when both inputs count from the same instant: what the
// pieces and the save's container leave between them, as
// PictureDelayMicros says it of a recording (sound/sound_shift.h).
long long ReplayPictureDelayMicros(VideoFormat format);

// One save: the pieces, by their names in the buffer's folder (the copy runs
// there), joined into the file.
struct ReplayCopyJob
{
    wxString encoderPath;
    std::vector<wxString> pieces;
    bool sound = false;
    wxString output;
    VideoFormat format = VideoFormat::Mp4;
};

// The copy's command line: the pieces as one stream in, every stream copied
// as it was encoded into the format's file (for a GIF, the MP4 it is made
// from), the output last.
std::vector<wxString> ReplayCopyArguments(const ReplayCopyJob& job);

#endif
