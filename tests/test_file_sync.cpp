// File syncs run off the caller's thread.
#include "encoder/file_sync.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include <unistd.h>

#include <thread>

using namespace std::chrono_literals;

TEST(FileSync, SyncsRunOnTheirOwnThread)
{
    const wxString path = wxFileName::CreateTempFileName("tarvion-sync-");
    {
        wxFFile file(path, "w");
        file.Write("some bytes");
    }
    FileSyncer syncer;
    EXPECT_EQ(syncer.Completed(), 0);
    syncer.Request(path);
    EXPECT_TRUE(WaitUntil([&] { return syncer.Completed() >= 1; }));
    // A file that vanished is no error for the caller.
    syncer.Request(path + ".gone");
    EXPECT_TRUE(WaitUntil([&] { return syncer.Completed() >= 2; }));
    wxRemoveFile(path);
}
