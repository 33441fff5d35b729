// The replay buffer without a display: the ring of pieces as the encoder's
// list names them (which a save takes, which leave the window), and the
// private folder (made 0700 and locked, removed with everything in it, and
// what a crashed program left removed at the next start, and nothing else).
#include "recording/replay_folder.h"
#include "recording/replay_pieces.h"
#include "encoder/replay_command.h"
#include "scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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
        text += ReplayPieceName(n).utf8_string() + "," + std::to_string(start) + "," +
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
            EXPECT_NEAR(choice.seconds, c.length, 0.6);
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

TEST(ReplayCommand, PieceNamesAndNumbers)
{
    EXPECT_EQ(ReplayPieceName(42), "piece00000042.ts");
    EXPECT_EQ(ReplayPieceNumber("piece00000042.ts"), 42);
    EXPECT_EQ(ReplayPieceNumber("piece123456789.ts"), 123456789);
    for (const char* name : {"piece42.ts", "piece0000004x.ts", "pieces.csv", ".lock",
                             "piece00000042.ts.tmp", "Video20260101120000.mp4"})
        EXPECT_FALSE(ReplayPieceNumber(name)) << name;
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
        std::ofstream(path + "/" + ReplayPieceName(3).utf8_string()) << "piece";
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
        std::ofstream(folder + "/" + ReplayPieceName(1).utf8_string()) << "piece";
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
    EXPECT_TRUE(Exists(running + "/" + ReplayPieceName(1).utf8_string()));
    EXPECT_TRUE(Exists(unlocked));
    EXPECT_TRUE(Exists(other));
    EXPECT_TRUE(Exists(link));
    EXPECT_TRUE(Exists(elsewhere.Path() + "/.lock"));
    close(held);
}

TEST(ReplayFolder, TheRuntimeFolderWhenItHasRoomElseTheCache)
{
    TempFolder base;
    const std::string runtime = base.Path() + "/runtime";
    mkdir(runtime.c_str(), 0700);
    {
        ScopedEnv r("XDG_RUNTIME_DIR", runtime.c_str());
        ScopedEnv c("XDG_CACHE_HOME", (base.Path() + "/cache").c_str());
        const ReplayPlaces places = CurrentReplayPlaces(30);
        EXPECT_EQ(places.forBuffer, (std::vector<std::string>{runtime, base.Path() + "/cache"}));
        // Room for a year's buffer at a megabyte a second: no tmpfs has it.
        EXPECT_EQ(CurrentReplayPlaces(365 * 24 * 3600).forBuffer,
                  std::vector<std::string>{base.Path() + "/cache"});
        EXPECT_EQ(CurrentReplayPlaces(365 * 24 * 3600).all, places.forBuffer);
    }
    {
        ScopedEnv r("XDG_RUNTIME_DIR", nullptr);
        ScopedEnv c("XDG_CACHE_HOME", "relative/cache");
        ScopedEnv h("HOME", base.Path().c_str());
        EXPECT_EQ(CurrentReplayPlaces(30).forBuffer,
                  std::vector<std::string>{base.Path() + "/.cache"});
    }
}
