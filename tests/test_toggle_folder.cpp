// Where the toggle channel's socket goes, and the checks on the private
// folder used when the runtime folder is missing or too long: real folders
// in a temporary one, owned, moded and linked as a careless or hostile
// machine leaves them.
#include "app/toggle_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(TogglePlace, TheRuntimeFolderWhenItFitsElseAPrivateOneInTheTemporaryFolder)
{
    // The longest runtime folder that still works: with "/tarvion-control" added, the path is
    // exactly LongestSocketPath() characters. One more "r" makes it too long.
    const std::string fits(LongestSocketPath() - std::string("/tarvion-control").size(), 'r');
    const std::string tooLong = fits + "r";
    // The leading slash makes this an absolute path, so the row that uses it is turned down for
    // its length and not for being relative, as "tmp" is.
    const std::string temporaryTooLong = "/" + tooLong;
    const struct
    {
        const char* name;
        const char* runtime;
        const char* temporary;
        std::string folder;
        bool madeByTarvion;
    } cases[] = {
        {"a runtime folder", "/run/user/1000", "/var/tmp", "/run/user/1000", false},
        {"its trailing slash dropped", "/run/user/1000/", nullptr, "/run/user/1000", false},
        {"a runtime folder just short enough", fits.c_str(), nullptr, fits, false},
        {"a runtime folder one too long", tooLong.c_str(), "/var/tmp", "/var/tmp/tarvion-1000",
         true},
        {"no runtime folder", nullptr, "/var/tmp/", "/var/tmp/tarvion-1000", true},
        {"an empty runtime folder", "", "/var/tmp", "/var/tmp/tarvion-1000", true},
        {"no runtime or temporary folder", nullptr, nullptr, "/tmp/tarvion-1000", true},
        {"a relative temporary folder", nullptr, "tmp", "/tmp/tarvion-1000", true},
        {"a temporary folder too long", nullptr, temporaryTooLong.c_str(), "/tmp/tarvion-1000",
         true},
    };
    for (const auto& c : cases)
    {
        const TogglePlace place = ChooseTogglePlace(c.runtime, c.temporary, 1000);
        EXPECT_EQ(place.folder, c.folder) << c.name;
        EXPECT_EQ(place.madeByTarvion, c.madeByTarvion) << c.name;
        // Checked for every row, so a private folder put in place of one that was too long must
        // itself leave room for the socket's name.
        EXPECT_LE(place.SocketPath().size(), LongestSocketPath()) << c.name;
    }
}

class PrivateFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An array and not a pointer to the literal, because mkdtemp writes the name it chose over
        // the X's.
        char name[] = "/tmp/tarvion-folder-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_root = name;
    }
    void TearDown() override { std::system(("rm -rf '" + m_root + "'").c_str()); }

    std::string Path(const char* name) const { return m_root + "/" + name; }

    std::string m_root;
};

TEST_F(PrivateFolder, AMissingOneIsMadeWithMode0700WhateverTheUmask)
{
    // mkdir takes the umask's bits out of the mode it is given. With 0 nothing is taken out, so
    // too wide a mode would show; with 0777 everything is, so a folder made by mkdir alone would
    // end with mode 0000 and not 0700.
    const mode_t before = umask(0);
    const FolderState made = CheckPrivateFolder(Path("open"), geteuid(), true);
    umask(0777);
    const FolderState madeShut = CheckPrivateFolder(Path("shut"), geteuid(), true);
    // The umask belongs to the whole process, so it is put back before the first check: a failed
    // ASSERT returns at once and would leave 0777 to later tests.
    umask(before);
    EXPECT_EQ(made, FolderState::Ready);
    EXPECT_EQ(madeShut, FolderState::Ready);
    for (const char* name : {"open", "shut"})
    {
        struct stat status;
        ASSERT_EQ(lstat(Path(name).c_str(), &status), 0) << name;
        // The mask 07777 takes in the set-id and sticky bits too, so the mode must be 0700 with
        // none of them set.
        EXPECT_EQ(status.st_mode & 07777, 0700u) << name;
        EXPECT_EQ(status.st_uid, geteuid()) << name;
    }
    // With creating turned off, Ready can only come from finding the folder made above.
    EXPECT_EQ(CheckPrivateFolder(Path("open"), geteuid(), false), FolderState::Ready);
}

TEST_F(PrivateFolder, OnlyTheUsersOwnFolderWithMode0700IsTaken)
{
    ASSERT_EQ(mkdir(Path("private").c_str(), 0700), 0);
    // The mode is set again with chmod because the umask may have narrowed what mkdir gave.
    ASSERT_EQ(chmod(Path("private").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(Path("shared").c_str(), 0700), 0);
    ASSERT_EQ(chmod(Path("shared").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(Path("sticky").c_str(), 0700), 0);
    ASSERT_EQ(chmod(Path("sticky").c_str(), 01700), 0);
    // The link leads to a folder that passes by itself, so the refusal is for the link alone.
    ASSERT_EQ(symlink(Path("private").c_str(), Path("link").c_str()), 0);
    // Owned by the user and with mode 0700 under a usual umask, so that being a file is what is
    // wrong with it.
    const int file = creat(Path("file").c_str(), 0700);
    ASSERT_GE(file, 0);
    close(file);

    // The refused rows, but for "missing", allow creating, which must not replace or repair what
    // is already there. "file/below" cannot be made because its parent is a regular file.
    const struct
    {
        const char* name;
        bool create;
        FolderState expected;
    } cases[] = {
        {"private", false, FolderState::Ready},
        {"shared", true, FolderState::OpenToOthers},
        {"sticky", true, FolderState::OpenToOthers},
        {"link", true, FolderState::NotAFolder},
        {"file", true, FolderState::NotAFolder},
        {"missing", false, FolderState::Missing},
        {"file/below", true, FolderState::CannotCreate},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(CheckPrivateFolder(Path(c.name), geteuid(), c.create), c.expected) << c.name;
        if (c.expected != FolderState::Ready)
        {
            EXPECT_FALSE(FolderProblemText(c.expected, Path(c.name)).empty()) << c.name;
        }
    }
    // Nothing was made where the answer was "missing", and a folder open to
    // others is left as it is: not quietly made private for whoever put it.
    struct stat status;
    EXPECT_NE(lstat(Path("missing").c_str(), &status), 0);
    ASSERT_EQ(lstat(Path("shared").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755u);
}

TEST_F(PrivateFolder, AnotherUsersFolderIsRefused)
{
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() != 0 || !nobody)
        GTEST_SKIP() << "needs root, to give a folder to nobody";
    // The mode is the right one, so only the owner can be the reason for the refusal.
    ASSERT_EQ(mkdir(Path("theirs").c_str(), 0700), 0);
    ASSERT_EQ(chown(Path("theirs").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    EXPECT_EQ(CheckPrivateFolder(Path("theirs"), geteuid(), true), FolderState::OtherOwner);
    // As it is seen by the user it belongs to.
    EXPECT_EQ(CheckPrivateFolder(Path("theirs"), nobody->pw_uid, true), FolderState::Ready);
}
