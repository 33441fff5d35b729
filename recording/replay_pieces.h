// The replay buffer's ring of pieces as the program knows it: the complete
// pieces named by the encoder's list (of their times, or a playlist of
// their lengths), which of them a save takes, and which
// have left the window and go. Times are the encoder's, in seconds: a piece
// starts on the key frame of a whole second of the recording, which the
// encoder stamps a few frames later (its reorder delay). No toolkit, no
// file: the buffer reads the list and removes the files.
#ifndef TARVION_REPLAY_PIECES_H
#define TARVION_REPLAY_PIECES_H

#include <wx/string.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

struct ReplayPiece
{
    long number = 0;
    double start = 0;  // the encoder's times of its first frame and of its end
    double end = 0;
    double Seconds() const { return end - start; }
};

// What a save takes: a run of pieces, oldest first, and how long they last.
struct ReplayChoice
{
    std::vector<ReplayPiece> pieces;
    double seconds = 0;
    // They last less than the length asked for: the buffer held no more.
    bool shorter = false;
};

class ReplayPieces
{
public:
    // The list's text as the encoder last wrote it ("name,start,end" a
    // line): the pieces not known yet are added. Lines not yet whole, and
    // anything else, are left.
    void TakeList(const std::string& text);
    // The same from an HLS playlist as the encoder last wrote it, which
    // gives each piece its length ("#EXTINF:1.000000,") before its name:
    // each piece starts where the one before it ended, the first at 0.
    void TakePlaylist(const std::string& text);

    const std::deque<ReplayPiece>& Complete() const { return m_pieces; }
    bool Empty() const { return m_pieces.empty(); }

    // Whether the piece holding the moment `at` of the recording (seconds
    // recorded, pauses left out) is complete.
    bool Holds(double at) const;

    // The run of complete pieces that ends with the one holding `at` (or the
    // newest, when that one is not complete) and lasts the closest to
    // `length` seconds; all there are when they last less.
    ReplayChoice Choose(double at, double length) const;

    // The pieces older than what a save of `length` seconds can want, and
    // not before the first piece a save still uses (`keepFrom`): forgotten
    // here, their numbers returned for their files to go.
    std::vector<long> Prune(double length, std::optional<long> keepFrom);

private:
    // How much later than the recording's moment the encoder stamps it.
    double Delay() const;

    void Add(const ReplayPiece& piece);

    std::deque<ReplayPiece> m_pieces;
    long m_nextNumber = 0;  // the first number not known yet
    double m_nextStart = 0;  // where that one starts, from a playlist
};

#endif
