// The replay buffer's two command lines. The buffer's encoder is a
// recording's (encoder_command.h) whose output is a ring of short pieces
// instead of one file: pieces of one second each, every one starting on a
// key frame, named by their number, and a list of those complete, with
// their times, that the encoder rewrites (through a new file renamed over
// the old) as each piece completes. A save joins a run of complete pieces
// into a video of the buffer's format by copying what was encoded, never by
// encoding again.
//
// The pieces hold what the format's file holds, in a container that a run
// of them can be joined from:
// - MP4 and MKV: H.264 and AAC in MPEG-TS. Pieces cut by the same encoder
//   join byte for byte into one stream whose times run on, picture and
//   sound in step, and the copy only puts them into the video's container.
// - WebM: VP9 and Opus, which MPEG-TS cannot carry, in WebM pieces, each a
//   file of its own; the copy reads them one after the other from a list
//   that gives each piece its length from the encoder's own times, so that
//   the pieces' time lines follow on exactly as they were encoded.
// - GIF: the GIF recording's lossless H.264, without sound, in MPEG-TS; a
//   save copies them into an MP4 that is then made into the GIF as a GIF
//   recording is (gif_command.h).
#ifndef TARVION_REPLAY_COMMAND_H
#define TARVION_REPLAY_COMMAND_H

#include "video_format.h"

#include <wx/string.h>

#include <optional>
#include <string>
#include <vector>

// How long each piece is: the buffer keeps and saves whole pieces.
constexpr int kReplayPieceSeconds = 1;
// The list of complete pieces, in the buffer's folder.
constexpr const char* kReplayListName = "pieces.csv";
// The list holds this many of the latest pieces: the program reads it four
// times a second, so it misses none unless its thread is held that long.
constexpr int kReplayListLength = 30;

// "piece00000042.ts", the name of the piece of that number in a buffer of
// that format ("piece00000042.webm" for WebM).
wxString ReplayPieceName(long number, VideoFormat format);
// The number in a piece's name, of any format; none for any other name.
std::optional<long> ReplayPieceNumber(const wxString& name);

// The encoder's output arguments that write the pieces of the format and
// their list into the folder, in place of a recording's file.
std::vector<wxString> ReplayPiecesOutput(const wxString& folder, VideoFormat format);

// How much later a save in the format shows the picture than the sound of
// the same instant, when both inputs count from the same instant: what the
// pieces and the save's container leave between them, as
// PictureDelayMicros says it of a recording (sound/sound_shift.h).
long long ReplayPictureDelayMicros(VideoFormat format);

// A piece a save takes: its name in the buffer's folder, and when it starts
// and how long it lasts as the encoder's list says.
struct ReplayCopyPiece
{
    wxString name;
    double start = 0;
    double seconds = 0;
};

// One save: the pieces (the copy runs in the buffer's folder) joined into
// the file.
struct ReplayCopyJob
{
    wxString encoderPath;
    std::vector<ReplayCopyPiece> pieces;
    bool sound = false;
    wxString output;
    VideoFormat format = VideoFormat::Mp4;
    // Pieces that are files of their own (ReplayJoinsByList) are read from
    // a list of them, ReplayJoinList's text, written into the buffer's
    // folder under this name.
    wxString list = wxString();
};

// Whether the format's pieces are joined from a list rather than byte for
// byte.
bool ReplayJoinsByList(VideoFormat format);
// The list's text: each piece, where it starts and its length, in order.
std::string ReplayJoinList(const std::vector<ReplayCopyPiece>& pieces);

// The copy's command line: the pieces as one stream in, every stream copied
// as it was encoded into the format's file (for a GIF, the MP4 it is made
// from), the output last.
std::vector<wxString> ReplayCopyArguments(const ReplayCopyJob& job);

#endif
