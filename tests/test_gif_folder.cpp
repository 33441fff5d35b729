// The private folder a GIF's recording waits in, without a display: made
// 0700 and locked for as long as a copy of it lives, and what a program
// killed while it recorded or made a GIF left there kept as a video in the
// destination folder at the next start, under a free name, and nothing
// else touched.
#include "recording/gif_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace
{
class TempFolder
{
public:
    TempFolder()
    {
        char name[] = "/tmp/tarvion-gif-folder-test-XXXXXX";
        m_path = mkdtemp(name);
    }
    ~TempFolder() { std::system(("rm -rf '" + m_path + "'").c_str()); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

bool Exists(const std::string& path)
{
    struct stat info{};
    return lstat(path.c_str(), &info) == 0;
}

std::string Contents(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// As a program left it that was killed more than a minute after it made
// the folder: no program about to lock it any more.
void MakeOld(const std::string& path)
{
    struct timeval times[2]{};
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= 120;
    times[1] = times[0];
    ASSERT_EQ(utimes(path.c_str(), times), 0);
}

}

TEST(GifFolder, APrivateFolderLockedWhileACopyOfItLives)
{
    TempFolder destination;
    int error = -1;
    GifFolder folder = MakePrivateFolder(wxString::FromUTF8(destination.Path()), error);
    ASSERT_FALSE(folder.path.empty()) << error;
    EXPECT_EQ(error, 0);
    const std::string path = folder.path.utf8_string();
    EXPECT_EQ(path.rfind(destination.Path() + "/" + kGifFolderPrefix, 0), 0u);
    struct stat info{};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    std::ofstream(path + "/Video20270104083000.mp4") << "frames";
    MakeOld(path);

    // The recording's copy goes, the GIF's making's stays: still in use.
    std::optional<GifFolder> making = folder;
    folder = GifFolder();
    EXPECT_TRUE(KeepAbandonedGifRecordings(wxString::FromUTF8(destination.Path())).empty());
    EXPECT_TRUE(Exists(path + "/Video20270104083000.mp4"));

    // Once the last goes, the folder is one a program left.
    const std::string kept = destination.Path() + "/Video20270104083000.mp4";
    making.reset();
    EXPECT_EQ(KeepAbandonedGifRecordings(wxString::FromUTF8(destination.Path())),
              std::vector<wxString>{wxString::FromUTF8(kept)});
    EXPECT_EQ(Contents(kept), "frames");
    EXPECT_FALSE(Exists(path));

    EXPECT_TRUE(MakePrivateFolder("/proc/no-such/place", error).path.empty());
    EXPECT_NE(error, 0);
}

TEST(GifFolder, WhatAKilledProgramLeftIsKeptAsVideosAndNothingElseIsTouched)
{
    TempFolder destination;
    const std::string place = destination.Path();
    const struct
    {
        const char* name;
        const char* recording;  // the intermediate's contents
        bool lockFile;          // the folder has its .lock, free
        bool old;               // made more than a minute ago
        bool removed;           // the folder goes
        const char* keptAs;     // where its recording goes, if anywhere
    } cases[] = {
        // A file is already at this one's name: it takes the next free one.
        {".tarvion-killed", "frames of 083000", true, true, true, "Video20270104083000-2.mp4"},
        // Made by a program that ended before it locked it, or by one that
        // never locked its folders.
        {".tarvion-nolock", "frames of 083001", false, true, true, "Video20270104083001.mp4"},
        // Perhaps about to be locked by a program starting this moment.
        {".tarvion-justmade", "frames of 083002", false, false, false, nullptr},
        // Killed before its encoder wrote anything.
        {".tarvion-empty", "", true, true, true, nullptr},
    };
    const auto intermediate = [](size_t n) {
        return "Video2027010408300" + std::to_string(n) + ".mp4";
    };
    for (size_t n = 0; n < std::size(cases); ++n)
    {
        const std::string folder = place + "/" + cases[n].name;
        ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
        std::ofstream(folder + "/" + intermediate(n)) << cases[n].recording;
        std::ofstream(folder + "/palette.png") << "palette";
        if (cases[n].lockFile)
            std::ofstream(folder + "/.lock");
        if (cases[n].old)
            MakeOld(folder);
    }
    std::ofstream(place + "/" + intermediate(0)) << "the user's own";

    // In use by a running program (here this one), for more than a minute.
    int error = 0;
    const GifFolder running = MakePrivateFolder(wxString::FromUTF8(place), error);
    ASSERT_FALSE(running.path.empty()) << error;
    const std::string runningRecording = running.path.utf8_string() + "/Video20270104083009.mp4";
    std::ofstream(runningRecording) << "being recorded";
    MakeOld(running.path.utf8_string());
    // A link by such a name to a folder elsewhere, and a file by such a name.
    TempFolder elsewhere;
    std::ofstream(elsewhere.Path() + "/.lock");
    std::ofstream(elsewhere.Path() + "/Video20270104083008.mp4") << "elsewhere";
    const std::string link = place + "/.tarvion-xxxxxx";
    ASSERT_EQ(symlink(elsewhere.Path().c_str(), link.c_str()), 0);
    std::ofstream(place + "/.tarvion-file") << "not a folder";

    std::vector<wxString> kept = KeepAbandonedGifRecordings(wxString::FromUTF8(place));
    std::vector<wxString> expected;
    EXPECT_EQ(Contents(place + "/" + intermediate(0)), "the user's own");
    for (size_t n = 0; n < std::size(cases); ++n)
    {
        SCOPED_TRACE(cases[n].name);
        const std::string folder = place + "/" + cases[n].name;
        EXPECT_EQ(Exists(folder), !cases[n].removed);
        EXPECT_EQ(Exists(folder + "/" + intermediate(n)), !cases[n].removed);
        EXPECT_EQ(Exists(folder + "/palette.png"), !cases[n].removed);
        if (cases[n].keptAs)
        {
            expected.push_back(wxString::FromUTF8(place + "/" + cases[n].keptAs));
            EXPECT_EQ(Contents(place + "/" + cases[n].keptAs), cases[n].recording);
        }
        else
        {
            EXPECT_FALSE(Exists(place + "/" + intermediate(n)));
        }
    }
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, expected);
    EXPECT_EQ(Contents(runningRecording), "being recorded");
    EXPECT_TRUE(Exists(link));
    EXPECT_EQ(Contents(elsewhere.Path() + "/Video20270104083008.mp4"), "elsewhere");
    EXPECT_FALSE(Exists(place + "/Video20270104083008.mp4"));
    EXPECT_EQ(Contents(place + "/.tarvion-file"), "not a folder");

    // Nothing is left for the next start to keep twice; a destination
    // folder that is gone has nothing.
    EXPECT_TRUE(KeepAbandonedGifRecordings(wxString::FromUTF8(place)).empty());
    EXPECT_TRUE(KeepAbandonedGifRecordings(wxString::FromUTF8(place + "/gone")).empty());
}
