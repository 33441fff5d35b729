// What comes before the encoder's command line, without a display: the
// file's time stamp and name, names that never collide, programs that cannot
// be started, and the command told in the log.
#include "encoder/launcher.h"

#include <gtest/gtest.h>
#include <wx/filename.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>

TEST(Launcher, TimestampIsTheLocalTimeWithTwoDigitFields)
{
    struct Case
    {
        int year, month, day, hour, minute, second;
        const char* expected;
    };
    const Case cases[] = {
        {2015, 3, 5, 9, 7, 3, "20150305090703"},
        {2024, 1, 31, 12, 30, 45, "20240131123045"},   // January
        {2024, 10, 1, 10, 10, 10, "20241001101010"},   // October, first day
        {2023, 12, 24, 0, 0, 0, "20231224000000"},     // midnight
        {1999, 12, 31, 23, 59, 59, "19991231235959"},  // last second of a day
    };
    for (const Case& c : cases)
    {
        const wxDateTime local(static_cast<wxDateTime::wxDateTime_t>(c.day),
                               static_cast<wxDateTime::Month>(c.month - 1), c.year,
                               static_cast<wxDateTime::wxDateTime_t>(c.hour),
                               static_cast<wxDateTime::wxDateTime_t>(c.minute),
                               static_cast<wxDateTime::wxDateTime_t>(c.second));
        EXPECT_EQ(RecordingTimestamp(local), c.expected);
    }
}

TEST(Launcher, OutputPathJoinsTheFolderWithOneSeparator)
{
    const struct
    {
        const char* folder;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"/home/me/videos/", "mp4", "/home/me/videos/Video20150305090703.mp4"},
        {"/home/me/videos", "mp4", "/home/me/videos/Video20150305090703.mp4"},
        {"/home/me/my videos/", "mp4", "/home/me/my videos/Video20150305090703.mp4"},
        {"//", "mp4", "//Video20150305090703.mp4"},
        {"", "mp4", "Video20150305090703.mp4"},
        {"/home/me/videos", "mkv", "/home/me/videos/Video20150305090703.mkv"},
        {"/home/me/videos/", "webm", "/home/me/videos/Video20150305090703.webm"},
        {"/home/me/videos", "gif", "/home/me/videos/Video20150305090703.gif"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingPath(c.folder, "20150305090703", c.extension), c.expected) << c.folder;
}

// The log line's command: arguments with blanks or quotes quoted.
TEST(Launcher, DescribedCommandQuotesWhatHoldsBlanksOrQuotes)
{
    EXPECT_EQ(DescribeCommand({"/opt/my tools/ffmpeg", "-i", "a\"b"}),
              "\"/opt/my tools/ffmpeg\" -i \"a\\\"b\"");
}

TEST(Launcher, RunnableCheckFindsWhatCannotBeStarted)
{
    char folder[] = "/tmp/tarvion-run-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string plain = std::string(folder) + "/plain";
    FILE* f = fopen(plain.c_str(), "w");
    fputs("not a program\n", f);
    fclose(f);
    chmod(plain.c_str(), 0644);

    const struct
    {
        wxString program;
        int error;
    } cases[] = {
        {"/usr/bin/ffmpeg", 0},
        {"ffmpeg", 0},  // looked up in $PATH
        {"", ENOENT},
        {"/no/such/ffmpeg", ENOENT},
        {"no-such-program-anywhere", ENOENT},
        {plain, EACCES},   // not executable, even for root
        {folder, EACCES},  // a folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckRunnable(c.program), c.error) << c.program;

    remove(plain.c_str());
    rmdir(folder);
}

TEST(RecordingNames, ANameTakenGetsTheNextFreeSuffix)
{
    const wxString base = "/v/Video20240101120000";
    const struct
    {
        const char* extension;
        std::set<wxString> taken;
        wxString expected;
    } cases[] = {
        {"mp4", {}, base + ".mp4"},
        {"mp4", {base + ".mp4"}, base + "-2.mp4"},
        {"mp4", {base + ".mp4", base + "-2.mp4", base + "-3.mp4"}, base + "-4.mp4"},
        {"mp4", {base + "-2.mp4"}, base + ".mp4"},
        // Only a name with the same extension takes it.
        {"gif", {base + ".mp4"}, base + ".gif"},
        {"gif", {base + ".gif"}, base + "-2.gif"},
    };
    for (const auto& c : cases)
    {
        const wxString path =
            UniqueRecordingPath("/v/", "20240101120000", c.extension,
                                [&](const wxString& p) { return c.taken.count(p) > 0; });
        EXPECT_EQ(path, c.expected);
    }
}

TEST(RecordingNames, ANameIsClaimedInTheFileSystem)
{
    char folder[] = "/tmp/tarvion-claim-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const wxString dir = wxString(folder) + "/";
    const wxString base = dir + "Video20240101120000";
    symlink("/nowhere", (base + "-3.mp4").fn_str());  // a dangling link holds its name too

    // Each claim is what another process sharing the folder sees: the names
    // given before are files now, so no two claims get the same one.
    const struct
    {
        std::set<wxString> ours;  // given to encoders of this program, not made yet
        wxString expected;
    } cases[] = {
        {{}, base + ".mp4"},
        {{}, base + "-2.mp4"},
        {{}, base + "-4.mp4"},
        {{base + "-5.mp4"}, base + "-6.mp4"},
    };
    for (const auto& c : cases)
    {
        const ClaimedPath claim = ClaimRecordingPath(
            dir, "20240101120000", "mp4", [&](const wxString& p) { return c.ours.count(p) > 0; });
        EXPECT_EQ(claim.path, c.expected);
        EXPECT_TRUE(claim.claimed);
        EXPECT_TRUE(wxFileExists(claim.path));
        EXPECT_EQ(wxFileName(claim.path).GetSize(), 0u);
    }

    // A folder where nothing can be made: the first name, unclaimed.
    const ClaimedPath none =
        ClaimRecordingPath("/proc/", "20240101120000", "mp4", [](const wxString&) { return false; });
    EXPECT_EQ(none.path, "/proc/Video20240101120000.mp4");
    EXPECT_FALSE(none.claimed);
    wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
}
