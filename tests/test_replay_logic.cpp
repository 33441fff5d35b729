// The replay buffer without a display: the ring of pieces as the encoder's
// list names them (which a save takes, which leave the window), and the
// private folder (made 0700 and locked, removed with everything in it, and
// what a crashed program left removed at the next start, and nothing else).
#include "recording/replay_folder.h"
#include "recording/replay_pieces.h"
#include "encoder/replay_command.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
// The list as the encoder writes it: pieces of one second from `first` to
// `last`, each after the first starting a reorder delay of 0.1 s after its
// second, the last possibly shorter.
std::string List(long first, long last, double lastEnd = -1)
{
    std::string text;
    for (long n = first; n <= last; ++n)
    {
        const double start = n == 0 ? 0.0 : n + 0.1;
        const double end = n == last && lastEnd >= 0 ? lastEnd : n + 1.1;
        text += ReplayPieceName(n, VideoFormat::Mp4).utf8_string() + "," + std::to_string(start) + "," +
                std::to_string(end) + "\n";
    }
    return text;
}

std::vector<long> Numbers(const ReplayChoice& choice)
{
    std::vector<long> numbers;
    for (const ReplayPiece& piece : choice.pieces)
        numbers.push_back(piece.number);
    return numbers;
}

std::vector<long> Range(long first, long last)
{
    std::vector<long> numbers;
    for (long n = first; n <= last; ++n)
        numbers.push_back(n);
    return numbers;
}

bool Exists(const std::string& path)
{
    struct stat info{};
    return lstat(path.c_str(), &info) == 0;
}

class TempFolder
{
public:
    TempFolder()
    {
        char name[] = "/tmp/tarvion-replay-test-XXXXXX";
        m_path = mkdtemp(name);
    }
    ~TempFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};
}

TEST(ReplayPieces, TheListIsReadAsTheEncoderRewritesIt)
{
    ReplayPieces pieces;
    // The encoder keeps the latest pieces only, and rewrites the list as
    // each completes: pieces seen before are not added again, a line not yet
    // whole waits, anything else is left.
    pieces.TakeList(List(0, 2));
    pieces.TakeList(List(1, 3) + "piece00000004.ts,4.1");
    pieces.TakeList("not a piece,1,2\npiece0000000x.ts,1,2\npiece00000009.ts,3,2\n");
    ASSERT_EQ(pieces.Complete().size(), 4u);
    EXPECT_EQ(pieces.Complete().back().number, 3);
    pieces.TakeList(List(2, 4));
    EXPECT_EQ(pieces.Complete().back().number, 4);
    EXPECT_DOUBLE_EQ(pieces.Complete().front().start, 0.0);
    EXPECT_NEAR(pieces.Complete().back().Seconds(), 1.0, 1e-6);
}

TEST(ReplayPieces, ASaveTakesTheLengthAskedForUpToThePieceThatHoldsItsMoment)
{
    const struct
    {
        const char* name;
        std::string list;
        double at;      // the moment asked, in seconds recorded
        double length;  // the seconds asked for
        bool holds;     // the piece holding the moment is complete
        std::vector<long> expected;
        bool shorter;
    } cases[] = {
        {"ten seconds up to 25.3", List(0, 30), 25.3, 10, true, Range(16, 25), false},
        {"a moment just after a whole second", List(0, 30), 25.05, 10, true, Range(16, 25),
         false},
        {"the piece of the moment not complete yet: up to the newest", List(0, 24), 25.3, 10,
         false, Range(15, 24), false},
        {"less held than asked: all of it", List(0, 3), 3.5, 30, true, Range(0, 3), true},
        {"the first piece, longer by the delay, counts as it lasts", List(0, 12), 9.5, 10, true,
         Range(0, 9), false},
        {"the last piece of a stopped buffer, shorter", List(0, 12, 12.4), 12.2, 5, true,
         Range(7, 12), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ReplayPieces pieces;
        pieces.TakeList(c.list);
        EXPECT_EQ(pieces.Holds(c.at), c.holds);
        const ReplayChoice choice = pieces.Choose(c.at, c.length);
        EXPECT_EQ(Numbers(choice), c.expected);
        EXPECT_EQ(choice.shorter, c.shorter);
        // Within half a piece of the length, unless less was held.
        if (!c.shorter)
        {
            EXPECT_NEAR(choice.seconds, c.length, 0.6);
        }
    }
}

TEST(ReplayPieces, PiecesLeaveTheWindowUnlessASaveStillUsesThem)
{
    ReplayPieces pieces;
    pieces.TakeList(List(0, 40));
    // Kept: the length and two pieces more, for a save asked for now.
    std::vector<long> gone = pieces.Prune(10, std::nullopt);
    EXPECT_EQ(gone, Range(0, 27));
    EXPECT_EQ(pieces.Complete().front().number, 28);
    // A save copying from piece 30 keeps it while the window moves on.
    pieces.TakeList(List(28, 60));
    gone = pieces.Prune(10, 30);
    EXPECT_EQ(gone, Range(28, 29));
    EXPECT_EQ(pieces.Complete().front().number, 30);
    gone = pieces.Prune(10, std::nullopt);
    EXPECT_EQ(gone, Range(30, 47));
}

// Each format's pieces end as their container does; the number is read
// back from a piece of any format, and from nothing else.
TEST(ReplayCommand, PieceNamesAndNumbers)
{
    const struct
    {
        VideoFormat format;
        const char* name;
    } cases[] = {
        {VideoFormat::Mp4, "piece00000042.ts"},
        {VideoFormat::Mkv, "piece00000042.ts"},
        {VideoFormat::Webm, "piece00000042.m4s"},
        {VideoFormat::Gif, "piece00000042.ts"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ReplayPieceName(42, c.format), c.name);
        EXPECT_EQ(ReplayPieceNumber(c.name), 42) << c.name;
    }
    EXPECT_EQ(ReplayPieceNumber("piece123456789.ts"), 123456789);
    for (const char* name : {"piece42.ts", "piece0000004x.ts", "pieces.csv", ".lock",
                             "piece00000042.ts.tmp", "piece00000042.m4s.tmp", "piece00000042.webm",
                             "init.mp4", "pieces.m3u8", "Video20260101120000.mp4"})
        EXPECT_FALSE(ReplayPieceNumber(name)) << name;
}

// A playlist gives each piece its length: each starts where the one before
// ended, and one missed between two readings (gone from the playlist's
// window) counts as a piece; what is not whole yet, the header and the
// playlist's own lines are no pieces.
TEST(ReplayPieces, APlaylistGivesEachPieceItsPlace)
{
    const auto playlist = [](long first, long last, const std::string& tail) {
        std::string text = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-TARGETDURATION:1\n"
                           "#EXT-X-MEDIA-SEQUENCE:" + std::to_string(first) +
                           "\n#EXT-X-MAP:URI=\"init.mp4\"\n";
        for (long n = first; n <= last; ++n)
            text += std::string("#EXTINF:") + (n == 0 ? "1.050000" : "1.000000") + ",\n" +
                    ReplayPieceName(n, VideoFormat::Webm).utf8_string() + "\n";
        return text + tail;
    };
    ReplayPieces pieces;
    // The last piece's name not yet whole.
    pieces.TakePlaylist(playlist(0, 3, "#EXTINF:1.000000,\npiece0000"));
    ASSERT_EQ(pieces.Complete().size(), 4u);
    EXPECT_DOUBLE_EQ(pieces.Complete().front().start, 0.0);
    EXPECT_DOUBLE_EQ(pieces.Complete().front().end, 1.05);
    EXPECT_DOUBLE_EQ(pieces.Complete().back().start, 3.05);
    EXPECT_DOUBLE_EQ(pieces.Complete().back().end, 4.05);
    // Read again, later: the same pieces once, the new ones after.
    pieces.TakePlaylist(playlist(0, 6, ""));
    ASSERT_EQ(pieces.Complete().size(), 7u);
    EXPECT_EQ(pieces.Complete().back().number, 6);
    EXPECT_DOUBLE_EQ(pieces.Complete().back().start, 6.05);
    // Pieces 7 and 8 left the window unread.
    pieces.TakePlaylist(playlist(9, 12, "#EXT-X-ENDLIST\n"));
    ASSERT_EQ(pieces.Complete().size(), 11u);
    EXPECT_EQ(pieces.Complete()[7].number, 9);
    EXPECT_DOUBLE_EQ(pieces.Complete()[7].start, 9.05);
    EXPECT_EQ(Numbers(pieces.Choose(12.5, 3)), Range(10, 12));
    // A length that is no number, or no length at all, is no piece.
    pieces.TakePlaylist("#EXTINF:soon,\npiece00000013.m4s\npiece00000014.m4s\n");
    EXPECT_EQ(pieces.Complete().back().number, 12);
}

// The encoder writes its times with a point whatever the language: a
// program running in French, whose numbers take a comma, reads them all
// the same.
TEST(ReplayPieces, TheListIsReadInAnyLocale)
{
    const std::string list = List(0, 12);
    const std::string before = setlocale(LC_NUMERIC, nullptr);
    if (!setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no French locale on this system";
    ReplayPieces pieces;
    pieces.TakeList(list);
    setlocale(LC_NUMERIC, before.c_str());
    ASSERT_EQ(pieces.Complete().size(), 13u);
    EXPECT_DOUBLE_EQ(pieces.Complete().back().start, 12.1);
    EXPECT_EQ(Numbers(pieces.Choose(12.5, 5)), Range(8, 12));
}

TEST(ReplayFolder, APrivateLockedFolderThatGoesWithEverythingInIt)
{
    TempFolder base;
    wxString why;
    std::string path;
    {
        const auto folder = ReplayFolder::Make({base.Path() + "/cache/nested"}, why);
        ASSERT_TRUE(folder) << why;
        path = folder->Path().utf8_string();
        EXPECT_EQ(path.rfind(base.Path() + "/cache/nested/" + kReplayFolderPrefix, 0), 0u);
        struct stat info{};
        ASSERT_EQ(lstat(path.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        EXPECT_EQ(info.st_uid, geteuid());
        // Held while the folder lives: the start-up's clean-up leaves it.
        RemoveAbandonedReplayFolders({base.Path() + "/cache/nested"});
        EXPECT_TRUE(Exists(path));
        std::ofstream(path + "/" + ReplayPieceName(3, VideoFormat::Mp4).utf8_string()) << "piece";
        std::ofstream(path + "/pieces.csv.tmp") << "list";
        EXPECT_EQ(folder->Files().size(), 2u);
    }
    EXPECT_FALSE(Exists(path));

    // Where no folder can be made, the next place is taken; with none, why.
    const auto fallback = ReplayFolder::Make({"/proc/no-such/place", base.Path()}, why);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->Path().utf8_string().rfind(base.Path() + "/", 0), 0u);
    EXPECT_FALSE(ReplayFolder::Make({"/proc/no-such/place"}, why));
    EXPECT_FALSE(why.empty());
}

TEST(ReplayFolder, WhatACrashedProgramLeftIsRemovedAndNothingElse)
{
    TempFolder base;
    const std::string place = base.Path();
    const auto make = [&](const std::string& name, bool lock) {
        const std::string folder = place + "/" + name;
        mkdir(folder.c_str(), 0700);
        std::ofstream(folder + "/" + ReplayPieceName(1, VideoFormat::Webm).utf8_string()) << "piece";
        if (lock)
            std::ofstream(folder + "/.lock");
        return folder;
    };
    // Left by a program that ended: its lock is free.
    const std::string crashed = make(std::string(kReplayFolderPrefix) + "crashed", true);
    // A running program's, its lock held (here by this process).
    const std::string running = make(std::string(kReplayFolderPrefix) + "running", true);
    const int held = open((running + "/.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    // No lock yet: a program may be making it this moment.
    const std::string unlocked = make(std::string(kReplayFolderPrefix) + "justmade", false);
    // Not such a folder: another name, and a link to a folder elsewhere.
    const std::string other = make("someone-elses", true);
    TempFolder elsewhere;
    std::ofstream(elsewhere.Path() + "/.lock");
    const std::string link = place + "/" + kReplayFolderPrefix + "link";
    ASSERT_EQ(symlink(elsewhere.Path().c_str(), link.c_str()), 0);

    RemoveAbandonedReplayFolders({place, place + "/missing"});
    EXPECT_FALSE(Exists(crashed));
    EXPECT_TRUE(Exists(running + "/" + ReplayPieceName(1, VideoFormat::Webm).utf8_string()));
    EXPECT_TRUE(Exists(unlocked));
    EXPECT_TRUE(Exists(other));
    EXPECT_TRUE(Exists(link));
    EXPECT_TRUE(Exists(elsewhere.Path() + "/.lock"));
    close(held);
}

// The runtime folder, in memory, takes a buffer when it has room for it at
// what its format's pieces write, more for a GIF's lossless pieces.
TEST(ReplayFolder, TheRuntimeFolderWhenItHasRoomElseTheCache)
{
    TempFolder base;
    const std::string runtime = base.Path() + "/runtime";
    mkdir(runtime.c_str(), 0700);
    const unsigned long long lossy = ReplayBytesPerSecond(VideoFormat::Mp4);
    const unsigned long long lossless = ReplayBytesPerSecond(VideoFormat::Gif);
    EXPECT_EQ(ReplayBytesPerSecond(VideoFormat::Mkv), lossy);
    EXPECT_EQ(ReplayBytesPerSecond(VideoFormat::Webm), lossy);
    EXPECT_GE(lossless, 4 * lossy);
    {
        ScopedEnv r("XDG_RUNTIME_DIR", runtime.c_str());
        ScopedEnv c("XDG_CACHE_HOME", (base.Path() + "/cache").c_str());
        const ReplayPlaces places = CurrentReplayPlaces(30, lossy);
        EXPECT_EQ(places.forBuffer, (std::vector<std::string>{runtime, base.Path() + "/cache"}));
        // Room for a year's buffer at a megabyte a second: no tmpfs has it.
        EXPECT_EQ(CurrentReplayPlaces(365 * 24 * 3600, lossy).forBuffer,
                  std::vector<std::string>{base.Path() + "/cache"});
        EXPECT_EQ(CurrentReplayPlaces(365 * 24 * 3600, lossy).all, places.forBuffer);
        // A length the folder's room holds at the lossy pieces' rate, with
        // a wide margin, and not at the lossless ones'.
        struct statvfs room{};
        ASSERT_EQ(statvfs(runtime.c_str(), &room), 0);
        const unsigned long long free = static_cast<unsigned long long>(room.f_bavail) * room.f_frsize;
        const unsigned long long seconds = free / lossless * 2 + 1;
        if (seconds * lossy < free / 2 && seconds < 1000000000)
        {
            const int length = static_cast<int>(seconds);
            EXPECT_EQ(CurrentReplayPlaces(length, lossy).forBuffer.front(), runtime);
            EXPECT_EQ(CurrentReplayPlaces(length, lossless).forBuffer,
                      std::vector<std::string>{base.Path() + "/cache"});
        }
    }
    {
        ScopedEnv r("XDG_RUNTIME_DIR", nullptr);
        ScopedEnv c("XDG_CACHE_HOME", "relative/cache");
        ScopedEnv h("HOME", base.Path().c_str());
        EXPECT_EQ(CurrentReplayPlaces(30, lossy).forBuffer,
                  std::vector<std::string>{base.Path() + "/.cache"});
    }
}
