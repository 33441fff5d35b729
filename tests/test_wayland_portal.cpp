// The window on a Wayland session, inside the portal setup of
// tests/portal/with-portal.sh: what the pane says when the desktop shares,
// refuses, and stops sharing during a recording.
#include "gui_support.h"

#include "app/ids.h"

#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/utils.h>

#include <csignal>
#include <cstdlib>

namespace
{
class WaylandPortal : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        if (!std::getenv("TARVION_TEST_SOURCE_PID"))
            GTEST_SKIP() << "not inside tests/portal/with-portal.sh";
        wxSetEnv("WAYLAND_DISPLAY", "wayland-tarvion-test");
        m_folder = m_tempDir + "/videos";
        wxMkdir(m_folder);
        WriteCompleteIni(FreePort(), m_folder + "/", wxSize(320, 240));
    }
    void TearDown() override
    {
        wxUnsetEnv("WAYLAND_DISPLAY");
        wxRemoveFile(RefuseFlag());
        GuiTest::TearDown();
    }
    static wxString RefuseFlag()
    {
        return wxString(std::getenv("TARVION_TEST_BACKEND_LOG")) + ".refuse";
    }
    size_t Videos() const
    {
        wxArrayString files;
        wxDir::GetAllFiles(m_folder, &files, "*.mp4");
        return files.size();
    }

    wxString m_folder;
};

// Refused first, then shared when asked again at Start; the stream then
// ends: the recording stops as Stop does, the video is written, the pane
// says why.
TEST_F(WaylandPortal, RefusedThenSharedThenTheSharingEnds)
{
    wxFFile(RefuseFlag(), "w").Close();
    Controle* frame = new Controle();
    ASSERT_TRUE(WaitFor([&] { return PaneLinesWith(*frame, "Error: The desktop shared no") == 1; },
                        std::chrono::seconds(20)))
        << PaneText(*frame);
    EXPECT_EQ(PaneLinesWith(*frame, "desktop portal (PipeWire)"), 0);
    RunCommand(frame, ID_START);
    PumpEvents(std::chrono::milliseconds(500));
    EXPECT_EQ(PaneLinesWith(*frame, "Error: The desktop shared no"), 2) << PaneText(*frame);
    EXPECT_EQ(Videos(), 0u);
    EXPECT_EQ(EncodersRunning(*frame), 0u);

    wxRemoveFile(RefuseFlag());
    RunCommand(frame, ID_START);
    ASSERT_TRUE(WaitFor([&] { return IsStreaming(*frame); }, std::chrono::seconds(30)))
        << PaneText(*frame);
    EXPECT_EQ(PaneLinesWith(*frame, "Screen capture: desktop portal (PipeWire), node "), 1)
        << PaneText(*frame);
    PumpEvents(std::chrono::seconds(1));

    kill(std::atoi(std::getenv("TARVION_TEST_SOURCE_PID")), SIGTERM);
    ASSERT_TRUE(WaitFor([&] { return PaneLinesWith(*frame, "the recording stops") == 1; },
                        std::chrono::seconds(20)))
        << PaneText(*frame);
    EXPECT_EQ(PaneLinesWith(*frame, "Warning: The screen sharing ended (the shared screen or "
                                    "window went away)"),
              1)
        << PaneText(*frame);
    ASSERT_TRUE(WaitFor([&] { return NoStream(*frame) && EncodersRunning(*frame) == 0; },
                        std::chrono::seconds(30)));
    EXPECT_EQ(Videos(), 1u) << PaneText(*frame);
    CloseAndDestroy(frame);
}
}
