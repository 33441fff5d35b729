// The main window on a virtual screen: start-up with a complete settings
// file, its menu, status bar, log pane, About and Exit.
#include "gui_support.h"
#include "loopback.h"

#include "app/ids.h"
#include "settings/settings_dialog.h"

#include <wx/dirdlg.h>
#include <wx/frame.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/socket.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>

#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <unistd.h>

namespace
{
// Builds the real Controle window against a settings file made for the test, sends it menu
// commands, closes and key presses, and compares what a user would see: title, menu, status bar,
// log pane and message boxes. The settings file has to be written before the constructor runs, and
// a copy of its text taken then is what later shows whether the program wrote anything back. The
// window must be gone before a test ends, since the list of top-level windows, the active log
// target and the environment are shared by the whole process. The fixture adds nothing to GuiTest
// but the name the tests are grouped under.
class MainWindow : public GuiTest
{
};
}

TEST_F(MainWindow, StartsWithoutAnyDialogFromACompleteFile)
{
    // Chosen up front because the same number must turn up in the log lines and in the loaded
    // settings.
    const int port = FreePort();
    WriteCompleteIni(port);
    // Taken before the window exists, so that writes during start-up show up in the comparison at
    // the end as well.
    const std::string before = ReadIni();

    Controle* frame = new Controle();  // any dialog fails the test

    EXPECT_EQ(frame->GetTitle(), "Record your screen");
    EXPECT_EQ(frame->GetName(), "frame");
    // The constructor leaves the window hidden; tests that need it on the screen call Show()
    // themselves.
    EXPECT_FALSE(frame->IsShown());

    const wxString pane = PaneText(*frame);
    EXPECT_TRUE(pane.StartsWith("Welcome to wxTarvion\n")) << pane;
    const wxString creating = wxString::Format("Creating server at 127.0.0.1:%d\n", port);
    const wxString listening = wxString::Format("Server listening at 127.0.0.1:%d\n", port);
    // Both lines must be found before their order means anything: wxNOT_FOUND is -1, so a missing
    // "Creating" line would also pass as coming first.
    EXPECT_NE(pane.Find(creating), wxNOT_FOUND) << pane;
    EXPECT_NE(pane.Find(listening), wxNOT_FOUND) << pane;
    EXPECT_LT(pane.Find(creating), pane.Find(listening));

    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetFieldsCount(), 2);
    EXPECT_EQ(status->GetStatusText(0), "");
    EXPECT_EQ(status->GetStatusText(1), "0 Video created");

    EXPECT_EQ(frame->GetSettings().encoderPath, "/usr/bin/ffmpeg");
    EXPECT_EQ(frame->GetSettings().port, port);
    EXPECT_EQ(frame->GetSettings().videoSize, wxSize(640, 480));
    EXPECT_EQ(frame->GetSettings().sizeIndex, 2);
    EXPECT_EQ(frame->GetSettings().presets.size(), 9u);
    EXPECT_TRUE(NoStream(*frame));

    // Log messages land in the pane with a time stamp from now on.
    wxLogMessage("a message for the pane");
    // Only the end of the pane is compared, as the time stamp before the colon differs from run to
    // run.
    EXPECT_TRUE(PaneText(*frame).EndsWith(": a message for the pane\n")) << PaneText(*frame);

    // Closed before the file is read again, so that anything written at exit would be seen too.
    CloseAndDestroy(frame);

    // Nothing but the language code is written back at start-up, and nothing
    // at exit: the only difference is the preset keys, never flushed.
    auto values = ParseIni(ReadIni());
    const auto old = ParseIni(before);
    // Walks the old keys only, so a key that is new in the file goes unnoticed here; the preset
    // key is therefore looked up by itself below.
    for (const auto& [key, value] : old)
        EXPECT_EQ(values[key], value) << key;
    EXPECT_EQ(values.count("taille0x"), 0u);
}

TEST_F(MainWindow, MenuHasItsEntriesInOrder)
{
    WriteCompleteIni(0);
    Controle* frame = new Controle();

    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->GetMenuCount(), 1u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&Video");

    struct Entry
    {
        // wxID_SEPARATOR marks a separator row, whose other fields are not looked at.
        int id;
        const char* label;
        const char* help;
        int accelFlags;
        // 0 means that the item must have no accelerator at all; accelFlags is then not compared.
        int accelKey;
    };
    // Compared with the menu position by position, so a new menu entry needs its row at the same
    // place here.
    const Entry entries[] = {
        {ID_START, "&Start recording", "", wxACCEL_CTRL, 'G'},
        {ID_STOP, "&Stop recording", "", wxACCEL_CTRL, 'S'},
        {ID_PAUSE, "Paus&e recording", "", wxACCEL_CTRL, 'P'},
        {wxID_SEPARATOR, "", "", 0, 0},
        {ID_REPLAY, "Start rep&lay buffer", "Keep the last seconds of the screen, ready to be saved",
         0, 0},
        {ID_SAVE_REPLAY, "Sa&ve replay",
         "Write the last seconds the replay buffer kept into a new video",
         wxACCEL_CTRL | wxACCEL_ALT, 'S'},
        {wxID_SEPARATOR, "", "", 0, 0},
        {ID_SETTINGS, "&Settings", "", 0, 0},
        {ID_FFMPEG_PATH, "&FFMPEG path", "", 0, 0},
        {ID_DEST_FOLDER, "&Destination folder", "", 0, 0},
        {ID_CHOOSE_AREA, "Choose a&rea...",
         "Drag over the part of the screen to record, or click a window", 0, 0},
        {ID_SHOW_POINTER, "Show mouse &pointer", "Draw the mouse pointer into the video", 0, 0},
        {ID_SHOW_CLICKS, "Show mouse c&licks",
         "Draw a ring into the video where a mouse button is pressed", 0, 0},
        {ID_SHOW_KEYS, "Show &keys pressed", "Draw the keys pressed into the video as a caption",
         0, 0},
        {ID_KEYS_SHORTCUTS_ONLY, "Show only shor&tcut keys",
         "Of the keys, show only combinations with Ctrl, Alt or Super and special keys, never "
         "what is typed",
         0, 0},
        {ID_RECORD_SOUND, "Record s&ound",
         "Record the sound source chosen in the Settings with the picture", 0, 0},
        {wxID_SEPARATOR, "", "", 0, 0},
        {ID_ABOUT, "&About", "Show about dialog", 0, 0},
        {wxID_SEPARATOR, "", "", 0, 0},
        {ID_QUIT, "E&xit", "Quit server", wxACCEL_ALT, 'X'},
    };
    // The same entries at start and after the check items are toggled, each
    // once, with the check marks of the settings.
    const struct
    {
        const char* moment;
        // The command run before the menu is checked, 0 for none. It flips a check item rather
        // than setting it, so pointer and sound give the state after all rows so far: the last row
        // still has sound on from the row before.
        int toggled;
        bool pointer;
        bool sound;
    } moments[] = {
        {"at start", 0, false, false},
        {"pointer shown", ID_SHOW_POINTER, true, false},
        {"pointer hidden", ID_SHOW_POINTER, false, false},
        {"sound on", ID_RECORD_SOUND, false, true},
        {"pointer shown with sound on", ID_SHOW_POINTER, true, true},
    };
    for (const auto& m : moments)
    {
        SCOPED_TRACE(m.moment);
        if (m.toggled)
            RunCommand(frame, m.toggled);
        // Fetched anew in each round and after the command, so the list checked is the one the
        // toggle left behind.
        const wxMenuItemList& items = VideoMenu(frame)->GetMenuItems();
        // Stops the test on a different length, which also keeps entries[n++] below within the
        // array.
        ASSERT_EQ(items.size(), std::size(entries));
        size_t n = 0;
        for (const wxMenuItem* item : items)
        {
            // n is already one further when the separator check prints it, so the number in that
            // message counts from 1.
            const Entry& e = entries[n++];
            if (e.id == wxID_SEPARATOR)
            {
                EXPECT_TRUE(item->IsSeparator()) << n;
                continue;
            }
            EXPECT_EQ(item->GetId(), e.id);
            // The item's label carries its shortcut after a tab, as in "E&xit\tAlt+X"; only the
            // part before the tab is compared, with its & kept.
            EXPECT_EQ(item->GetItemLabel().BeforeFirst('\t'), e.label);
            EXPECT_EQ(item->GetHelp(), e.help) << e.label;
            // Five items carry a check mark, but only the pointer and the sound are toggled here;
            // the other three must stay unchecked in all rounds.
            const bool check = e.id == ID_SHOW_POINTER || e.id == ID_RECORD_SOUND ||
                               e.id == ID_SHOW_CLICKS || e.id == ID_SHOW_KEYS ||
                               e.id == ID_KEYS_SHORTCUTS_ONLY;
            EXPECT_EQ(item->GetKind(), check ? wxITEM_CHECK : wxITEM_NORMAL) << e.label;
            if (check)
            {
                EXPECT_EQ(item->IsChecked(), e.id == ID_SHOW_POINTER    ? m.pointer
                                             : e.id == ID_RECORD_SOUND ? m.sound
                                                                       : false);
            }
            // Nothing records yet: there is nothing to stop, pause or save.
            // No keys are shown: there is nothing to show only shortcuts of.
            EXPECT_EQ(item->IsEnabled(), e.id != ID_STOP && e.id != ID_PAUSE &&
                                             e.id != ID_SAVE_REPLAY &&
                                             e.id != ID_KEYS_SHORTCUTS_ONLY)
                << e.label;
            // GetAccel() returns a new object that the caller has to delete, or null for an item
            // without a shortcut.
            std::unique_ptr<wxAcceleratorEntry> accel(item->GetAccel());
            if (e.accelKey)
            {
                ASSERT_TRUE(accel) << e.label;
                // Stop and Save replay share the key S and differ only in their flags, Ctrl
                // against Ctrl+Alt, so the key code alone would not tell them apart.
                EXPECT_EQ(accel->GetFlags(), e.accelFlags) << e.label;
                EXPECT_EQ(accel->GetKeyCode(), e.accelKey) << e.label;
            }
            else
            {
                EXPECT_FALSE(accel) << e.label;
            }
        }
    }

    CloseAndDestroy(frame);
}

TEST_F(MainWindow, HighlightedItemsShowTheirHelpInFieldZero)
{
    WriteCompleteIni(0);
    Controle* frame = new Controle();
    frame->Show();

    const struct
    {
        int id;
        const char* help;
    } cases[] = {{ID_ABOUT, "Show about dialog"}, {ID_QUIT, "Quit server"}, {ID_START, ""},
                 {ID_SETTINGS, ""}};
    for (const auto& c : cases)
    {
        // Filler text, so that an item without help has to clear the field; otherwise the empty
        // string expected for Start could be left over from before.
        frame->SetStatusText("something else", 0);
        wxMenuEvent highlight(wxEVT_MENU_HIGHLIGHT, c.id);
        // The event is handed straight to the frame, so no menu has to be open on the screen.
        highlight.SetEventObject(frame);
        frame->ProcessWindowEvent(highlight);
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(0), c.help) << c.id;
    }
    CloseAndDestroy(frame);
}

TEST_F(MainWindow, AboutShowsTheProgramsMessageBox)
{
    WriteCompleteIni(0);
    Controle* frame = new Controle();
    frame->Show();

    wxString message, caption;
    long style = 0;
    wxTEST_DIALOG(
        {
            wxCommandEvent about(wxEVT_MENU, ID_ABOUT);
            frame->ProcessWindowEvent(about);
        },
        ExpectDialog<wxMessageDialog>([&](wxMessageDialog* dlg) {
            // Copied out while the dialog exists; the checks come after it has ended.
            message = dlg->GetMessage();
            caption = dlg->GetTitle();
            style = dlg->GetMessageDialogStyle();
            return wxID_OK;
        }));
    EXPECT_EQ(message, "Tarvion using wxWidgets and ffmpeg-\nQuillon");
    EXPECT_EQ(caption, "About Tarvion");
    // Tested bit by bit, since the style may hold further flags.
    EXPECT_TRUE(style & wxICON_INFORMATION);
    EXPECT_TRUE(style & wxOK);

    CloseAndDestroy(frame);
}

TEST_F(MainWindow, ExitAndCloseBoxEndTheWindowWithoutWritingSettings)
{
    for (bool viaMenu : {true, false})
    {
        WriteCompleteIni(0);
        const std::string before = ReadIni();
        Controle* frame = new Controle();
        frame->Show();
        bool gone = false;
        // Destroy events of child windows travel up to the frame as well, so only the one whose
        // object is the frame itself counts. Skip() lets the other handlers see the event.
        frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
            if (e.GetEventObject() == frame)
                gone = true;
            e.Skip();
        });
        if (viaMenu)
        {
            wxCommandEvent quit(wxEVT_MENU, ID_QUIT);
            frame->ProcessWindowEvent(quit);
        }
        else
        {
            frame->Close(false);  // what the close box asks for
        }
        // A closed top-level window is deleted later, from the event loop, so its end has to be
        // waited for. The frame pointer must not be used after this.
        EXPECT_TRUE(WaitFor([] { return wxTopLevelWindows.empty(); })) << viaMenu;
        EXPECT_TRUE(gone);

        // Logging after the window went must not touch the destroyed pane.
        wxLogMessage("after the window");
        // Delivers what is still buffered while the window's log target is in place, so that a
        // write to the destroyed pane would happen here.
        wxLog::FlushActive();
        // SetActiveTarget() hands back the old target, which the caller then owns; deleting it
        // keeps it out of the next round.
        delete wxLog::SetActiveTarget(nullptr);

        // Compares the parsed files as a whole, so a key added or lost fails as well as a changed
        // value.
        const auto after = ParseIni(ReadIni());
        EXPECT_EQ(after, ParseIni(before));
    }
}

// A close that comes while a dialog or the area chooser waits for the user
// (SIGTERM, the tray's Exit: the event loop runs inside the dialog) ends the
// wait as Cancel would, and the window goes once the handler that opened it
// has returned, never from under it.
TEST_F(MainWindow, ClosedWhileADialogWaitsTheWindowGoesOnceTheDialogHasEnded)
{
    for (const int command : {ID_SETTINGS, ID_DEST_FOLDER, ID_CHOOSE_AREA})
    {
        SCOPED_TRACE(command);
        WriteCompleteIni(0);
        const std::string before = ReadIni();
        Controle* frame = new Controle();
        frame->Show();
        ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
        // Starts as false, so a close that never ran while the dialog waited fails the check below
        // too.
        bool stillThere = false;
        // Runs while the dialog or chooser is still open. The 100 ms of events give a deletion
        // that comes too early the time to happen before the window is looked up.
        const auto closeWhileWaiting = [&] {
            frame->Close(true);
            PumpEvents(std::chrono::milliseconds(100));
            // Only the pointer's value is searched for, so a frame already deleted would not be
            // touched.
            stillThere = std::find(wxTopLevelWindows.begin(), wxTopLevelWindows.end(), frame) !=
                         wxTopLevelWindows.end();
        };
        // The dialogs answered by the test's hook, the events run in it as in
        // the dialog's own loop; the real chooser, in whose loop the close
        // comes.
        const auto cancel = [&](wxDialog*) {
            closeWhileWaiting();
            return wxID_CANCEL;
        };
        if (command == ID_SETTINGS)
        {
            wxTEST_DIALOG(RunCommand(frame, command), ExpectDialog<SettingsDialog>(cancel));
        }
        else if (command == ID_DEST_FOLDER)
        {
            wxTEST_DIALOG(RunCommand(frame, command), ExpectDialog<wxDirDialog>(cancel));
        }
        else
        {
            // Queued before the command because RunCommand does not return until the chooser has
            // ended; the chooser's own event loop then picks the call up.
            frame->CallAfter(closeWhileWaiting);
            RunCommand(frame, command);
        }
        EXPECT_TRUE(stillThere);
        EXPECT_TRUE(WaitFor([] { return wxTopLevelWindows.empty(); }, std::chrono::seconds(10)));
        EXPECT_EQ(ParseIni(ReadIni()), ParseIni(before));
        // A window left over after a failure would also spoil the next round's wait for an empty
        // list.
        if (!wxTopLevelWindows.empty())
            CloseAndDestroy(nullptr);
    }
}

TEST_F(MainWindow, KeyboardShortcutExitsThroughTheMenu)
{
    WriteCompleteIni(0);
    Controle* frame = new Controle();
    frame->Show();
    // Simulated keys go to whatever holds the keyboard focus, so the window is raised and focused,
    // then given 200 ms of events to settle before the key is sent.
    frame->Raise();
    frame->SetFocus();
    ASSERT_TRUE(WaitFor([&] { return frame->IsShownOnScreen(); }));
    PumpEvents(std::chrono::milliseconds(200));

    wxUIActionSimulator sim;
    sim.Char('x', wxMOD_ALT);
    EXPECT_TRUE(WaitFor([] { return wxTopLevelWindows.empty(); }, std::chrono::seconds(5)));
    // Reached with a window only if the shortcut failed; otherwise the frame is already deleted.
    if (!wxTopLevelWindows.empty())
        CloseAndDestroy(frame);
}

TEST_F(MainWindow, PortInUseLeavesTheCounterOut)
{
    // Hold the port with a listener of our own.
    LoopbackListener holder;
    // The listener lives until the end of the test, so the port stays taken for the window's whole
    // life.
    ASSERT_TRUE(holder.Ok());
    const int port = holder.Port();

    WriteCompleteIni(port);
    Controle* frame = new Controle();
    const wxString pane = PaneText(*frame);
    // The attempt is logged before its outcome, so this line appears with a taken port too.
    EXPECT_NE(pane.Find(wxString::Format("Creating server at 127.0.0.1:%d\n", port)), wxNOT_FOUND)
        << pane;
    EXPECT_NE(pane.Find("Could not listen at the specified port !\n"), wxNOT_FOUND) << pane;
    EXPECT_EQ(pane.Find("Server listening"), wxNOT_FOUND) << pane;
    // Empty, not "0 Video created" as in a start where the server listens.
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "");

    // The menu still works.
    wxTEST_DIALOG(
        {
            wxCommandEvent about(wxEVT_MENU, ID_ABOUT);
            frame->ProcessWindowEvent(about);
        },
        wxExpectModal<wxMessageDialog>(wxOK));

    CloseAndDestroy(frame);
}

// Under Wayland the window asks the desktop portal for the screen; with no
// session bus to find one, it says so once and reads the X11 screen, which
// still holds the XWayland windows. Under X11 nothing of that is said.
TEST_F(MainWindow, FallsBackToX11WithoutPortalUnderWayland)
{
    wxString bus;
    // Remembers whether the variable existed at all, as restoring an unset one as empty would not
    // be the same.
    const bool hadBus = wxGetEnv("DBUS_SESSION_BUS_ADDRESS", &bus);
    // Points to a socket in the test's own folder that nobody made, so a connection to the bus
    // fails.
    wxSetEnv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + m_tempDir + "/no-bus");
    for (const bool wayland : {false, true})
    {
        WriteCompleteIni(0);
        if (wayland)
            wxSetEnv("WAYLAND_DISPLAY", "wayland-0");
        else
            wxUnsetEnv("WAYLAND_DISPLAY");
        // Removed in both rounds, which leaves WAYLAND_DISPLAY as the only difference between
        // them.
        wxUnsetEnv("XDG_SESSION_TYPE");
        Controle* frame = new Controle();
        // The variable is set only while the window is built, so the test relies on the
        // constructor to tell which kind of session it is in.
        wxUnsetEnv("WAYLAND_DISPLAY");

        const wxString fallback = "Warning: The desktop portal cannot share the screen";
        // The warning may come after the constructor has returned, so it is waited for. Its
        // absence under X11 cannot be waited for, so there some events are run first.
        if (wayland)
            EXPECT_TRUE(WaitFor([&] { return PaneLinesWith(*frame, fallback) > 0; }))
                << PaneText(*frame);
        else
            PumpEvents();
        // The wait above is content with one line or more; the exact count shows that the warning
        // is not repeated.
        EXPECT_EQ(PaneLinesWith(*frame, fallback), wayland ? 1 : 0) << PaneText(*frame);
        EXPECT_EQ(PaneLinesWith(*frame, "asking the desktop"), wayland ? 1 : 0);
        EXPECT_EQ(PaneLinesWith(*frame, "Screen capture: X11"), 1) << PaneText(*frame);
        EXPECT_EQ(PaneLinesWith(*frame, "show only black"), 0);
        CloseAndDestroy(frame);
    }
    if (hadBus)
        wxSetEnv("DBUS_SESSION_BUS_ADDRESS", bus);
    else
        wxUnsetEnv("DBUS_SESSION_BUS_ADDRESS");
}
