#include "replay_pieces.h"

#include "encoder/replay_command.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace
{
// Pieces a little older than the length are kept: a save asked for now may
// end with a piece that is not complete yet.
constexpr double kKeptBeyondLength = 2.0 * kReplayPieceSeconds;
// The encoder's reorder delay is a few frames: more is no delay.
constexpr double kLongestDelay = 0.5;

// The encoder writes its times with a point, whatever the locale the
// program runs in: so they are read.
std::optional<double> Seconds(const std::string& text)
{
    double seconds = 0;
    const char* end = text.data() + text.size();
    const auto read = std::from_chars(text.data(), end, seconds);
    if (text.empty() || read.ec != std::errc() || read.ptr != end)
        return std::nullopt;
    return seconds;
}

std::optional<ReplayPiece> ParseLine(const std::string& line)
{
    const size_t first = line.find(',');
    const size_t second = first == std::string::npos ? first : line.find(',', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    const auto number = ReplayPieceNumber(wxString::FromUTF8(line.substr(0, first)));
    if (!number)
        return std::nullopt;
    const auto start = Seconds(line.substr(first + 1, second - first - 1));
    const auto end = Seconds(line.substr(second + 1));
    if (!start || !end || !(*end >= *start))
        return std::nullopt;
    return ReplayPiece{*number, *start, *end};
}
}

void ReplayPieces::TakeList(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        // The last line without its line end may be cut short.
        if (lines.eof())
            break;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto piece = ParseLine(line);
        if (piece && piece->number >= m_nextNumber)
            Add(*piece);
    }
}

void ReplayPieces::TakePlaylist(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    // The length the line before gave; negative when it gave none.
    double length = -1;
    while (std::getline(lines, line))
    {
        // The last line without its line end may be cut short.
        if (lines.eof())
            break;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        constexpr const char* kLength = "#EXTINF:";
        if (line.rfind(kLength, 0) == 0)
        {
            const size_t comma = line.find(',');
            length = Seconds(line.substr(std::strlen(kLength), comma - std::strlen(kLength)))
                         .value_or(-1);
            continue;
        }
        if (line.empty() || line[0] == '#')
            continue;
        const auto number = ReplayPieceNumber(wxString::FromUTF8(line));
        if (number && length >= 0 && *number >= m_nextNumber)
        {
            // A piece missed between two readings lasted about a piece.
            const double start =
                m_nextStart + static_cast<double>(*number - m_nextNumber) * kReplayPieceSeconds;
            Add({*number, start, start + length});
        }
        length = -1;
    }
}

void ReplayPieces::Add(const ReplayPiece& piece)
{
    m_pieces.push_back(piece);
    m_nextNumber = piece.number + 1;
    m_nextStart = piece.end;
}

double ReplayPieces::Delay() const
{
    // A piece after the first starts on the key frame of a whole second.
    for (auto piece = m_pieces.rbegin(); piece != m_pieces.rend(); ++piece)
    {
        if (piece->number == 0)
            continue;
        const double delay = piece->start - std::floor(piece->start);
        return delay < kLongestDelay ? delay : 0.0;
    }
    return 0.0;
}

bool ReplayPieces::Holds(double at) const
{
    return !m_pieces.empty() && m_pieces.back().end > at + Delay();
}

ReplayChoice ReplayPieces::Choose(double at, double length) const
{
    ReplayChoice choice;
    const double stamp = at + Delay();
    // The newest piece that starts before the moment: it holds it, unless
    // it is the newest there is and the moment came after it.
    auto last = std::find_if(m_pieces.rbegin(), m_pieces.rend(),
                             [&](const ReplayPiece& piece) { return piece.start <= stamp; });
    if (last == m_pieces.rend())
        last = m_pieces.rbegin();
    for (auto piece = last; piece != m_pieces.rend(); ++piece)
    {
        // Taken while it brings the whole nearer the length asked for.
        if (!choice.pieces.empty() && choice.seconds + piece->Seconds() / 2 > length)
            break;
        choice.pieces.push_back(*piece);
        choice.seconds += piece->Seconds();
    }
    std::reverse(choice.pieces.begin(), choice.pieces.end());
    choice.shorter = choice.seconds < length - kReplayPieceSeconds / 2.0;
    return choice;
}

std::vector<long> ReplayPieces::Prune(double length, std::optional<long> keepFrom)
{
    std::vector<long> gone;
    if (m_pieces.empty())
        return gone;
    const double oldestWanted = m_pieces.back().end - length - kKeptBeyondLength;
    while (!m_pieces.empty() && m_pieces.front().end < oldestWanted &&
           (!keepFrom || m_pieces.front().number < *keepFrom))
    {
        gone.push_back(m_pieces.front().number);
        m_pieces.pop_front();
    }
    return gone;
}
