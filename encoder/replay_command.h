// The replay buffer's two command lines. The buffer's encoder is a
// recording's (encoder_command.h) whose output is a ring of short pieces
// instead of one file: MPEG-TS pieces of one second each, every one starting
// on a key frame, named by their number, and a list of those complete, with
// their times, that the encoder rewrites (through a new file renamed over
// the old) as each piece completes. A save joins a run of complete pieces
// into one video by copying what was encoded: MPEG-TS pieces cut by the same
// encoder join byte for byte into one stream whose times run on, picture and
// sound in step, and the copy only puts them into the video's container.
#ifndef TARVION_REPLAY_COMMAND_H
#define TARVION_REPLAY_COMMAND_H

#include <wx/string.h>

#include <optional>
#include <vector>

// How long each piece is: the buffer keeps and saves whole pieces.
constexpr int kReplayPieceSeconds = 1;
// The list of complete pieces, in the buffer's folder.
constexpr const char* kReplayListName = "pieces.csv";
// The list holds this many of the latest pieces: the program reads it four
// times a second, so it misses none unless its thread is held that long.
constexpr int kReplayListLength = 30;

// "piece00000042.ts", the name of the piece of that number.
wxString ReplayPieceName(long number);
// The number in a piece's name; none for any other name.
std::optional<long> ReplayPieceNumber(const wxString& name);

// The encoder's output arguments that write the pieces and their list into
// the folder, in place of a recording's file.
std::vector<wxString> ReplayPiecesOutput(const wxString& folder);

// One save: the pieces, by their names in the buffer's folder (the copy runs
// there), joined into the file.
struct ReplayCopyJob
{
    wxString encoderPath;
    std::vector<wxString> pieces;
    bool sound = false;
    wxString output;
};

// The copy's command line: the pieces as one stream in, every stream copied
// as it was encoded into a video like a recording's, the output last.
std::vector<wxString> ReplayCopyArguments(const ReplayCopyJob& job);

#endif
