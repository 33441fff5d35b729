// Settings on the real main window: first-start prompts, the Settings dialog,
// the two pickers, and start-up from damaged settings files.
#include "gui_support.h"

#include "app/ids.h"
#include "settings/settings_dialog.h"
#include "settings/settings_store.h"

#include <wx/checkbox.h>
#include <wx/choicdlg.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/ffile.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <gtk/gtk.h>

namespace
{
// The main window under construction: the only top-level window that exists
// while its first-start prompts run.
wxWindow* frameBeingBuilt()
{
    for (wxWindow* w : wxTopLevelWindows)
        if (dynamic_cast<Controle*>(w))
            return w;
    return nullptr;
}

class SettingsTest : public GuiTest
{
protected:
    static void Command(Controle* frame, int id) { RunCommand(frame, id); }
};

// The Settings dialog as the OK button would end it: validation first, and
// the dialog stays open (the result is "not ended") when it fails.
int PressOk(wxDialog* dlg)
{
    return dlg->Validate() && dlg->TransferDataFromWindow() ? wxID_OK : wxID_NONE;
}

ExpectDialog<SettingsDialog> SettingsAnswer(std::function<int(SettingsDialog*)> act)
{
    return ExpectDialog<SettingsDialog>(std::move(act));
}

// Selects a file in the native file dialog as the user would; the native
// chooser takes the selection a moment later.
void SelectFile(wxFileDialog* dlg, const wxString& path)
{
    dlg->SetPath(path);
    EXPECT_TRUE(WaitFor([&] { return dlg->GetPath() == path; }, std::chrono::seconds(5)))
        << "selected: " << dlg->GetPath() << " wanted: " << path;
}

ExpectDialog<wxFileDialog> EncoderAnswer(const wxString& path, int result = wxID_OK)
{
    return ExpectDialog<wxFileDialog>([=](wxFileDialog* dlg) {
        SelectFile(dlg, path);
        return result;
    });
}

// Chooses a folder in the native folder dialog. The GTK dialog copies the
// chooser's folder into the path its GetPath() returns only when its own OK
// button is pressed, which the test hook skips: set both.
void ChooseFolder(wxDirDialog* dlg, const wxString& path)
{
    dlg->SetPath(path);
    dlg->wxDirDialogBase::SetPath(path);
}

// The folder the native chooser shows.
wxString ShownFolder(wxDirDialog* dlg)
{
    wxString shown;
    WaitFor([&] {
        gchar* folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dlg->GetHandle()));
        shown = folder ? wxString::FromUTF8(folder) : wxString();
        g_free(folder);
        return !shown.empty();
    }, std::chrono::seconds(5));
    return shown;
}

ExpectDialog<wxDirDialog> FolderAnswer(const wxString& path, int result = wxID_OK)
{
    return ExpectDialog<wxDirDialog>([=](wxDirDialog* dlg) {
        ChooseFolder(dlg, path);
        return result;
    });
}

// The language choice that comes before the other first-start prompts.
ExpectDialog<wxSingleChoiceDialog> LanguageAnswer(int result, std::vector<std::string>* order = nullptr)
{
    return ExpectDialog<wxSingleChoiceDialog>([=](wxSingleChoiceDialog*) {
        if (order)
            order->push_back("language");
        return result;
    });
}
}

TEST_F(SettingsTest, FirstStartPromptsInOrderAndOkStoresEveryKey)
{
    // A new account: a home folder without any configuration folder yet.
    const wxString home = m_tempDir + "/home";
    ASSERT_TRUE(wxMkdir(home));
    wxSetEnv("HOME", home);
    wxUnsetEnv("XDG_CONFIG_HOME");
    const wxString iniPath = home + "/.config/wxTarvion.ini";

    const wxString folder = m_tempDir;
    std::vector<std::string> order;
    Controle* frame = nullptr;
    wxTEST_DIALOG(frame = new Controle(), LanguageAnswer(wxID_OK, &order),
                  ExpectDialog<wxFileDialog>([&](wxFileDialog* dlg) {
                      order.push_back("encoder");
                      EXPECT_EQ(dlg->GetMessage(), "Path to FFMPEG");
                      // Opens at the encoder found on the PATH.
                      EXPECT_EQ(dlg->GetDirectory(), "/usr/bin");
                      EXPECT_EQ(dlg->GetFilename(), "ffmpeg");
                      EXPECT_TRUE(dlg->HasFlag(wxFD_FILE_MUST_EXIST));
                      SelectFile(dlg, "/usr/bin/ffmpeg");
                      return wxID_OK;
                  }),
                  SettingsAnswer([&](SettingsDialog* dlg) {
                      order.push_back("settings");
                      EXPECT_EQ(dlg->GetParent(), frameBeingBuilt());
                      EXPECT_FALSE(dlg->GetParent()->IsShown());
                      // Shows the encoder path chosen just before, the default
                      // port and the 640x480 preset.
                      EXPECT_NE(dlg->FindWindow(ID_SETTINGS_PATH), nullptr);
                      EXPECT_EQ(dlg->FindWindow(ID_SETTINGS_PATH)->GetLabel(), "/usr/bin/ffmpeg");
                      EXPECT_EQ(dlg->GetPortField()->GetValue(), wxString::Format("%d", kDefaultPort));
                      // The nine presets, then the whole screen.
                      EXPECT_EQ(dlg->GetSizeChoice()->GetCount(), 10u);
                      EXPECT_EQ(dlg->GetSizeChoice()->GetString(9), "1600x1200 (whole screen)");
                      EXPECT_EQ(dlg->GetSizeChoice()->GetStringSelection(), "640x480");
                      dlg->GetSizeChoice()->SetSelection(3);
                      dlg->GetPortField()->SetValue("9123");
                      return PressOk(dlg);
                  }),
                  ExpectDialog<wxDirDialog>([&](wxDirDialog* dlg) {
                      order.push_back("folder");
                      EXPECT_EQ(dlg->GetMessage(), "Path to video folder");
                      // Opens at the videos folder, here the home folder.
                      EXPECT_EQ(ShownFolder(dlg), home);
                      ChooseFolder(dlg, folder);
                      return wxID_OK;
                  }));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(PaneText(*frame).Find("Videos are saved in"), wxNOT_FOUND);
    EXPECT_EQ(order, (std::vector<std::string>{"language", "encoder", "settings", "folder"}));

    EXPECT_EQ(frame->GetSettings().encoderPath, "/usr/bin/ffmpeg");
    EXPECT_EQ(frame->GetSettings().port, 9123);
    EXPECT_EQ(frame->GetSettings().videoFolder, folder + "/");
    EXPECT_EQ(frame->GetSettings().videoSize, wxSize(800, 600));
    // Equal presets: the size read back resolves to the last one.
    EXPECT_EQ(frame->GetSettings().sizeIndex, 4);
    CloseAndDestroy(frame);

    // The configuration folder was made with its parents.
    wxFFile file(iniPath, "rb");
    ASSERT_TRUE(file.IsOpened());
    wxString text;
    file.ReadAll(&text);
    auto ini = ParseIni(text.utf8_string());
    EXPECT_EQ(ini["cmdFFMPEG"], "/usr/bin/ffmpeg");
    EXPECT_EQ(ini["indPort"], "9123");
    EXPECT_EQ(ini["largeurVideo"], "800");
    EXPECT_EQ(ini["hauteurVideo"], "600");
    EXPECT_EQ(ini["RepertoireVideo"], (folder + "/").utf8_string());
    EXPECT_EQ(ini.count("langue"), 1u);
    for (int n = 0; n < 9; ++n)
    {
        EXPECT_EQ(ini.count(keys::PresetWidth(n).utf8_string()), 1u) << n;
        EXPECT_EQ(ini.count(keys::PresetHeight(n).utf8_string()), 1u) << n;
    }
    EXPECT_EQ(ini.size(), 1u + 18u + 5u);

    // The next start asks nothing.
    frame = new Controle();
    EXPECT_EQ(frame->GetSettings().sizeIndex, 4);
    CloseAndDestroy(frame);
}

// Cancelled prompts leave defaults that work, kept in memory only: the
// encoder on the PATH, the videos folder (here the home folder, which the
// pane names), and the largest preset the screen shows.
TEST_F(SettingsTest, FirstStartCancelledEverywhereStoresOnlyTheLanguage)
{
    const wxString home = m_tempDir + "/home";
    ASSERT_TRUE(wxMkdir(home));
    wxSetEnv("HOME", home);
    const auto portTypedThenCancelled = [](SettingsDialog* dlg) {
        dlg->GetPortField()->SetValue("1234");
        return wxID_CANCEL;
    };
    for (int run = 0; run < 2; ++run)
    {
        // The language is asked only the first time: Cancel stores the
        // system default.
        Controle* frame = nullptr;
        delete wxLog::SetActiveTarget(nullptr);
        if (run == 0)
        {
            wxTEST_DIALOG(frame = new Controle(), LanguageAnswer(wxID_CANCEL),
                          EncoderAnswer("/usr/bin/ffmpeg", wxID_CANCEL),
                          SettingsAnswer(portTypedThenCancelled), FolderAnswer("/tmp", wxID_CANCEL));
        }
        else
        {
            wxTEST_DIALOG(frame = new Controle(), EncoderAnswer("/usr/bin/ffmpeg", wxID_CANCEL),
                          SettingsAnswer(portTypedThenCancelled), FolderAnswer("/tmp", wxID_CANCEL));
        }
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->GetSettings().encoderPath, "/usr/bin/ffmpeg");
        EXPECT_EQ(frame->GetSettings().videoFolder, home + "/");
        EXPECT_NE(PaneText(*frame).Find("Videos are saved in " + home + "/\n"), wxNOT_FOUND)
            << PaneText(*frame);
        EXPECT_EQ(frame->GetSettings().port, kDefaultPort);
        EXPECT_EQ(frame->GetSettings().videoSize, wxSize(1280, 960));
        EXPECT_EQ(frame->GetSettings().sizeIndex, 8);
        CloseAndDestroy(frame);

        const auto ini = ParseIni(ReadIni());
        EXPECT_EQ(ini.size(), 1u) << ReadIni();
        EXPECT_EQ(ini.count("langue") ? ini.at("langue") : "", "0");
    }
}

TEST_F(SettingsTest, DialogOkAppliesAndWritesTheThreeKeys)
{
    WriteCompleteIni(0);
    Controle* frame = new Controle();
    const int startPort = frame->GetSettings().port;

    struct Case
    {
        const char* portText;
        int selection;  // -1: leave as it is
        int port;
        wxSize size;
        int index;
    };
    const Case cases[] = {
        {nullptr, -1, startPort, {640, 480}, 2},   // untouched: same values written again
        {"4000", 5, 4000, {960, 720}, 5},
        {"  4001  ", 8, 4001, {1280, 960}, 8},
        {"65535", 3, 65535, {800, 600}, 3},
        {"1", 0, 1, {160, 120}, 0},
    };
    for (const Case& c : cases)
    {
        wxTEST_DIALOG(Command(frame, ID_SETTINGS), SettingsAnswer([&](SettingsDialog* dlg) {
                          EXPECT_EQ(dlg->GetParent(), frame);
                          if (c.portText)
                              dlg->GetPortField()->SetValue(c.portText);
                          if (c.selection >= 0)
                              dlg->GetSizeChoice()->SetSelection(c.selection);
                          return PressOk(dlg);
                      }));
        EXPECT_EQ(frame->GetSettings().port, c.port);
        EXPECT_EQ(frame->GetSettings().videoSize, c.size);
        EXPECT_EQ(frame->GetSettings().sizeIndex, c.index);
        auto ini = ParseIni(ReadIni());
        EXPECT_EQ(ini["indPort"], std::to_string(c.port));
        EXPECT_EQ(ini["largeurVideo"], std::to_string(c.size.x));
        EXPECT_EQ(ini["hauteurVideo"], std::to_string(c.size.y));
    }
    CloseAndDestroy(frame);
}

// The rate and quality choices show what is in use and store what is chosen;
// a file that never had their keys keeps lacking them until one changes.
TEST_F(SettingsTest, FrameRateAndQualityChoicesStoreTheirKeys)
{
    WriteCompleteIni(0);
    Controle* frame = new Controle();
    const struct
    {
        int rateEntry;     // -1: leave as it is
        int qualityEntry;  // -1: leave as it is
        int shownRate, shownQuality;  // the entries shown on opening
        const char* rateKey;     // as the file then holds it; "" for absent
        const char* qualityKey;
    } cases[] = {
        {-1, -1, 1, 1, "", ""},      // OK alone: 20 fps, High, nothing written
        {4, -1, 1, 1, "30", ""},     // 30 fps
        {6, 2, 4, 1, "60", "2"},     // 60 fps, Very high
        {0, 0, 6, 2, "15", "0"},     // 15 fps, Standard
        {1, 1, 0, 0, "20", "1"},     // back to the defaults: written as chosen
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.rateKey) + " / " + c.qualityKey);
        wxTEST_DIALOG(Command(frame, ID_SETTINGS), SettingsAnswer([&](SettingsDialog* dlg) {
                          EXPECT_EQ(dlg->GetFrameRateChoice()->GetCount(), 7u);
                          EXPECT_EQ(dlg->GetFrameRateChoice()->GetSelection(), c.shownRate);
                          EXPECT_EQ(dlg->GetQualityChoice()->GetSelection(), c.shownQuality);
                          if (c.rateEntry >= 0)
                              dlg->GetFrameRateChoice()->SetSelection(c.rateEntry);
                          if (c.qualityEntry >= 0)
                              dlg->GetQualityChoice()->SetSelection(c.qualityEntry);
                          return PressOk(dlg);
                      }));
        auto ini = ParseIni(ReadIni());
        EXPECT_EQ(ini.count("imagesParSeconde") ? ini["imagesParSeconde"] : "", c.rateKey);
        EXPECT_EQ(ini.count("qualiteVideo") ? ini["qualiteVideo"] : "", c.qualityKey);
        if (*c.rateKey)
        {
            EXPECT_EQ(frame->GetSettings().framesPerSecond, std::stoi(c.rateKey));
        }
        if (*c.qualityKey)
        {
            EXPECT_EQ(static_cast<int>(frame->GetSettings().quality), std::stoi(c.qualityKey));
        }
    }
    // Cancel leaves both as they were.
    wxTEST_DIALOG(Command(frame, ID_SETTINGS), SettingsAnswer([](SettingsDialog* dlg) {
                      dlg->GetFrameRateChoice()->SetSelection(6);
                      dlg->GetQualityChoice()->SetSelection(2);
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(frame->GetSettings().framesPerSecond, 20);
    EXPECT_EQ(frame->GetSettings().quality, VideoQuality::High);
    CloseAndDestroy(frame);
}

// The format choice offers the four formats, shows the one in use, and
// stores the one chosen by its name; a window started with --format shows
// that one, and its OK alone leaves the file's own as it is.
TEST_F(SettingsTest, TheFormatChoiceStoresItsKey)
{
    WriteCompleteIni(0);
    Controle* frame = new Controle();
    const struct
    {
        int entry;  // -1: leave as it is
        int shown;  // the entry shown on opening
        const char* key;  // as the file then holds it; "" for absent
        VideoFormat format;
    } cases[] = {
        {-1, 0, "", VideoFormat::Mp4},
        {3, 0, "gif", VideoFormat::Gif},
        {2, 3, "webm", VideoFormat::Webm},
        {1, 2, "mkv", VideoFormat::Mkv},
        {0, 1, "mp4", VideoFormat::Mp4},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        wxTEST_DIALOG(Command(frame, ID_SETTINGS), SettingsAnswer([&](SettingsDialog* dlg) {
                          wxChoice* choice = dlg->GetFormatChoice();
                          EXPECT_EQ(choice->GetCount(), 4u);
                          EXPECT_EQ(choice->GetString(3), "Animated GIF (no sound)");
                          EXPECT_EQ(choice->GetSelection(), c.shown);
                          if (c.entry >= 0)
                              choice->SetSelection(c.entry);
                          return PressOk(dlg);
                      }));
        auto ini = ParseIni(ReadIni());
        EXPECT_EQ(ini.count("formatVideo") ? ini["formatVideo"] : "", c.key);
        EXPECT_EQ(frame->GetSettings().videoFormat, c.format);
    }
    CloseAndDestroy(frame);

    StartOptions options;
    options.format = VideoFormat::Webm;
    frame = new Controle(options);
    EXPECT_EQ(frame->GetSettings().videoFormat, VideoFormat::Webm);
    wxTEST_DIALOG(Command(frame, ID_SETTINGS), SettingsAnswer([&](SettingsDialog* dlg) {
                      EXPECT_EQ(dlg->GetFormatChoice()->GetSelection(), 2);
                      return PressOk(dlg);
                  }));
    EXPECT_EQ(ParseIni(ReadIni())["formatVideo"], "mp4");
    CloseAndDestroy(frame);
}

TEST_F(SettingsTest, DialogRefusesPortsOutsideOneTo65535AndKeepsTheText)
{
    WriteCompleteIni(0);
    Controle* frame = new Controle();
    const int port = frame->GetSettings().port;
    const std::string before = ReadIni();

    for (const char* text : {"abc", "8080abc", "-80", "-", "0", "70000", "", "80 80", "4.5"})
    {
        wxString shown;
        wxTEST_DIALOG(Command(frame, ID_SETTINGS),
                      SettingsAnswer([&](SettingsDialog* dlg) {
                          dlg->GetPortField()->SetValue(text);
                          dlg->GetSizeChoice()->SetSelection(0);
                          const int first = PressOk(dlg);
                          EXPECT_EQ(first, wxID_NONE) << text;
                          // The dialog stays open with the user's text.
                          EXPECT_EQ(dlg->GetPortField()->GetValue(), text);
                          return wxID_CANCEL;
                      }),
                      ExpectDialog<wxMessageDialog>([&](wxMessageDialog* box) {
                          shown = box->GetMessage();
                          return wxID_OK;
                      }));
        EXPECT_NE(shown.Find("1 to 65535"), wxNOT_FOUND) << shown;
        EXPECT_EQ(frame->GetSettings().port, port);
        EXPECT_EQ(frame->GetSettings().videoSize, wxSize(640, 480));
        EXPECT_EQ(ReadIni(), before) << text;
    }
    CloseAndDestroy(frame);
}

TEST_F(SettingsTest, CancelChangesNothingEvenAfterEditing)
{
    WriteCompleteIni(0);
    Controle* frame = new Controle();
    const int port = frame->GetSettings().port;
    const std::string before = ReadIni();

    wxTEST_DIALOG(Command(frame, ID_SETTINGS), SettingsAnswer([](SettingsDialog* dlg) {
                      dlg->GetPortField()->SetValue("5555");
                      dlg->GetSizeChoice()->SetSelection(7);
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(frame->GetSettings().port, port);
    EXPECT_EQ(frame->GetSettings().videoSize, wxSize(640, 480));
    EXPECT_EQ(frame->GetSettings().sizeIndex, 2);
    EXPECT_EQ(ReadIni(), before);
    CloseAndDestroy(frame);
}

TEST_F(SettingsTest, ASizeOfNoPresetIsOfferedFirstAndOkKeepsIt)
{
    // Two presets and a stored size that matches neither (a chosen area, a
    // hand-edited file): the dialog offers the stored size first, selected.
    WriteIni("langue=0\ncmdFFMPEG=/usr/bin/ffmpeg\nindPort=" + std::to_string(FreePort()) +
             "\nRepertoireVideo=/tmp/\ntaille0x=320\ntaille0y=240\ntaille1x=640\ntaille1y=480\n"
             "largeurVideo=1000\nhauteurVideo=500\n");
    Controle* frame = new Controle();
    EXPECT_EQ(frame->GetSettings().videoSize, wxSize(1000, 500));
    wxTEST_DIALOG(Command(frame, ID_SETTINGS), SettingsAnswer([](SettingsDialog* dlg) {
                      EXPECT_EQ(dlg->GetSizeChoice()->GetSelection(), 0);
                      EXPECT_EQ(dlg->GetSizeChoice()->GetString(0), "1000x500 (current)");
                      EXPECT_EQ(dlg->GetSizeChoice()->GetCount(), 4u);
                      dlg->GetPortField()->SetValue("6000");
                      return PressOk(dlg);
                  }));
    EXPECT_EQ(frame->GetSettings().port, 6000);
    EXPECT_EQ(frame->GetSettings().videoSize, wxSize(1000, 500));
    auto ini = ParseIni(ReadIni());
    EXPECT_EQ(ini["indPort"], "6000");
    EXPECT_EQ(ini["largeurVideo"], "1000");
    EXPECT_EQ(ini["hauteurVideo"], "500");
    CloseAndDestroy(frame);
}

TEST_F(SettingsTest, OkAloneKeepsTheSizeInUse)
{
    // Whatever the file gives the size from, the dialog opened from the menu
    // and closed with OK, untouched, leaves it as it is.
    const struct
    {
        const char* name;
        const char* sizeKeys;
        wxSize inUse;  // on the 1600x1200 test screen
    } cases[] = {
        {"no size keys: the largest preset that fits", "", {1280, 960}},
        {"a preset", "largeurVideo=800\nhauteurVideo=600\n", {800, 600}},
        {"a size of no preset", "largeurVideo=1000\nhauteurVideo=500\n", {1000, 500}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteIni("langue=0\ncmdFFMPEG=/usr/bin/ffmpeg\nindPort=" + std::to_string(FreePort()) +
                 "\nRepertoireVideo=/tmp/\n" + c.sizeKeys);
        Controle* frame = new Controle();
        ASSERT_EQ(frame->GetSettings().videoSize, c.inUse);
        wxTEST_DIALOG(Command(frame, ID_SETTINGS), SettingsAnswer(PressOk));
        EXPECT_EQ(frame->GetSettings().videoSize, c.inUse);
        auto ini = ParseIni(ReadIni());
        EXPECT_EQ(ini["largeurVideo"], std::to_string(c.inUse.x));
        EXPECT_EQ(ini["hauteurVideo"], std::to_string(c.inUse.y));
        CloseAndDestroy(frame);
    }
}

TEST_F(SettingsTest, TheDialogOpensBesideTheRecordedRegion)
{
    // The last leaves a strip on the right just wider than the dialog, whose
    // size list holds the whole screen's entry.
    const wxRect regions[] = {{0, 0, 640, 480}, {700, 500, 320, 240}, {0, 0, 1180, 960}};
    for (const wxRect& region : regions)
    {
        SCOPED_TRACE(testing::Message() << region.x << "," << region.y << " " << region.width
                                        << "x" << region.height);
        WriteCompleteIni(0, wxString(), region.GetSize());
        WriteIni(ReadIni() + "origineX=" + std::to_string(region.x) + "\norigineY=" +
                 std::to_string(region.y) + "\n");
        Controle* frame = new Controle();
        frame->Show();
        wxTEST_DIALOG(Command(frame, ID_SETTINGS), SettingsAnswer([&](SettingsDialog* dlg) {
                          // Shown for real, where the toolkit puts it.
                          dlg->Show();
                          EXPECT_TRUE(WaitFor([&] { return dlg->IsShownOnScreen(); }));
                          PumpEvents(std::chrono::milliseconds(200));
                          const wxRect shown = dlg->GetScreenRect();
                          dlg->Hide();
                          EXPECT_FALSE(shown.Intersects(region))
                              << shown.x << "," << shown.y << " " << shown.width << "x"
                              << shown.height;
                          return wxID_CANCEL;
                      }));
        CloseAndDestroy(frame);
    }
}

TEST_F(SettingsTest, EncoderPickerStoresTheChosenFileOnlyOnOk)
{
    WriteCompleteIni(0);
    Controle* frame = new Controle();

    const wxString wrapper = m_tempDir + "/my tools/ffmpeg";
    ASSERT_TRUE(wxMkdir(m_tempDir + "/my tools"));
    ASSERT_TRUE(wxCopyFile("/usr/bin/ffmpeg", wrapper));
    wxTEST_DIALOG(Command(frame, ID_FFMPEG_PATH), ExpectDialog<wxFileDialog>([&](wxFileDialog* dlg) {
                      // Started from the stored path.
                      EXPECT_EQ(dlg->GetDirectory(), "/usr/bin");
                      EXPECT_EQ(dlg->GetFilename(), "ffmpeg");
                      EXPECT_NE(dlg->GetWildcard().Find("ffmpeg.*"), wxNOT_FOUND);
                      dlg->SetPath(wrapper);
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(frame->GetSettings().encoderPath, "/usr/bin/ffmpeg");
    EXPECT_EQ(ParseIni(ReadIni())["cmdFFMPEG"], "/usr/bin/ffmpeg");

    wxTEST_DIALOG(Command(frame, ID_FFMPEG_PATH), EncoderAnswer(wrapper));
    EXPECT_EQ(frame->GetSettings().encoderPath, wrapper);
    EXPECT_EQ(ParseIni(ReadIni())["cmdFFMPEG"], wrapper.utf8_string());

    // The Settings dialog then shows it.
    wxTEST_DIALOG(Command(frame, ID_SETTINGS), SettingsAnswer([&](SettingsDialog* dlg) {
                      EXPECT_EQ(dlg->FindWindow(ID_SETTINGS_PATH)->GetLabel(), wrapper);
                      return wxID_CANCEL;
                  }));
    CloseAndDestroy(frame);
}

TEST_F(SettingsTest, FolderPickerStoresThePathWithOneSeparator)
{
    WriteCompleteIni(0, "/var/");
    Controle* frame = new Controle();

    wxTEST_DIALOG(Command(frame, ID_DEST_FOLDER), ExpectDialog<wxDirDialog>([&](wxDirDialog* dlg) {
                      EXPECT_EQ(ShownFolder(dlg), "/var");  // opens at the current folder
                      ChooseFolder(dlg, m_tempDir);
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(frame->GetSettings().videoFolder, "/var/");

    struct Case
    {
        wxString chosen;
        wxString stored;
    };
    const Case cases[] = {{m_tempDir, m_tempDir + "/"}, {"/", "//"}};
    for (const Case& c : cases)
    {
        wxTEST_DIALOG(Command(frame, ID_DEST_FOLDER), ExpectDialog<wxDirDialog>([&](wxDirDialog* dlg) {
                          ChooseFolder(dlg, c.chosen);
                          return wxID_OK;
                      }));
        EXPECT_EQ(frame->GetSettings().videoFolder, c.stored);
        EXPECT_EQ(ParseIni(ReadIni())["RepertoireVideo"], c.stored.utf8_string());
    }
    CloseAndDestroy(frame);
}

namespace
{
struct DamagedCase
{
    const char* name;
    std::string ini;            // after the language line
    bool expectSettingsPrompt;  // indPort unreadable
    size_t presets;
    wxSize videoSize;
    int sizeIndex;
    int port;                   // 0: the default
    bool toolkitAsserts = false;
};

void IgnoreAssert(const wxString&, int, const wxString&, const wxString&, const wxString&)
{
}
}

// Whatever the file holds, the window starts with sane members; the port
// prompt runs only for an unreadable port.
TEST_F(SettingsTest, DamagedFilesNeverYieldAnUnusableSetting)
{
    const int port = FreePort();
    const std::string paths = "cmdFFMPEG=/usr/bin/ffmpeg\nRepertoireVideo=/tmp/\n";
    const std::string good = paths + "indPort=" + std::to_string(port) + "\n";
    const int initial = kInitialSizeIndex;
    const DamagedCase cases[] = {
        {"no size keys", good, false, 9, {1280, 960}, 8, port},
        {"text in sizes", good + "largeurVideo=wide\nhauteurVideo=tall\n", false, 9,
         {1280, 960}, 8, port},
        {"zero and negative sizes", good + "largeurVideo=0\nhauteurVideo=-480\n", false, 9,
         {1280, 960}, 8, port},
        {"huge sizes", good + "largeurVideo=99999999999999\nhauteurVideo=16385\n", false, 9,
         {1280, 960}, 8, port},
        {"height key missing", good + "largeurVideo=800\n", false, 9, {800, 960}, initial, port},
        {"gap in presets",
         good + "taille0x=320\ntaille0y=240\ntaille2x=640\ntaille2y=480\n"
                "largeurVideo=640\nhauteurVideo=480\n",
         false, 1, {640, 480}, initial, port},
        {"damaged preset heights",
         good + "taille0x=320\ntaille0y=x\ntaille1x=640\ntaille1y=-1\n"
                "largeurVideo=640\nhauteurVideo=480\n",
         false, 2, {640, 480}, 1, port},
        {"port text", paths + "indPort=http\n", true, 9, {1280, 960}, 8, 0},
        {"port zero", paths + "indPort=0\n", true, 9, {1280, 960}, 8, 0},
        {"port negative", paths + "indPort=-8080\n", true, 9, {1280, 960}, 8, 0},
        {"port too large", paths + "indPort=70000\n", true, 9, {1280, 960}, 8, 0},
        {"port huge", paths + "indPort=123456789012345678901234567890\n", true, 9, {1280, 960},
         8, 0},
        {"port with tail", paths + "indPort=8080abc\n", true, 9, {1280, 960}, 8, 0},
        {"non-UTF-8 bytes",
         "indPort=" + std::to_string(port) +
             "\nRepertoireVideo=/tmp/caf\xe9\xff/\ncmdFFMPEG=/usr/bin/\xc3(ffmpeg\n"
             "largeurVideo=\xff\xfe\nhauteurVideo=480\n",
         false, 9, {1280, 480}, initial, port},
        // A line with no key makes the toolkit assert; the program turns
        // asserts off in release builds and goes on.
        {"garbage lines", good + "[group\n=novalue\n\x01\x02\nlargeurVideo\n", false, 9,
         {1280, 960}, 8, port, true},
    };
    for (const DamagedCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteIni("langue=0\n" + c.ini);
        // The toolkit's own complaints about the file are not under test.
        delete wxLog::SetActiveTarget(new wxLogStderr);
        wxAssertHandler_t previous = nullptr;
        if (c.toolkitAsserts)
            previous = wxSetAssertHandler(IgnoreAssert);

        Controle* frame = nullptr;
        bool prompted = false;
        if (c.expectSettingsPrompt)
        {
            wxTEST_DIALOG(frame = new Controle(), SettingsAnswer([&](SettingsDialog*) {
                              prompted = true;
                              return wxID_CANCEL;
                          }));
        }
        else
        {
            frame = new Controle();
        }
        if (c.toolkitAsserts)
            wxSetAssertHandler(previous);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(prompted, c.expectSettingsPrompt);
        EXPECT_EQ(frame->GetSettings().presets.size(), c.presets);
        for (const wxSize& preset : frame->GetSettings().presets)
            EXPECT_TRUE(IsValidVideoSize(preset));
        EXPECT_EQ(frame->GetSettings().videoSize, c.videoSize);
        EXPECT_TRUE(IsValidVideoSize(frame->GetSettings().videoSize));
        EXPECT_EQ(frame->GetSettings().sizeIndex, c.sizeIndex);
        EXPECT_EQ(frame->GetSettings().port, c.port ? c.port : kDefaultPort);
        EXPECT_FALSE(frame->GetSettings().videoFolder.empty());
        EXPECT_FALSE(frame->GetSettings().encoderPath.empty());
        CloseAndDestroy(frame);
    }
}

TEST_F(SettingsTest, DialogShowsThePathAsStoredAndButtonsInThePlatformsOrder)
{
    const wxString path = m_tempDir + "/Tom & Jerry/ffmpeg";
    WriteCompleteIni(0, wxString(), wxSize(640, 480), path);
    Controle* frame = new Controle();
    wxTEST_DIALOG(Command(frame, ID_SETTINGS), SettingsAnswer([&](SettingsDialog* dlg) {
                      // An & is no mnemonic here.
                      EXPECT_EQ(static_cast<wxControl*>(dlg->FindWindow(ID_SETTINGS_PATH))->GetLabelText(), path);
                      // GTK puts Cancel before OK; Enter is OK and Escape Cancel.
                      wxWindow* ok = dlg->FindWindow(wxID_OK);
                      wxWindow* cancel = dlg->FindWindow(wxID_CANCEL);
                      EXPECT_LT(cancel->GetPosition().x, ok->GetPosition().x);
                      EXPECT_EQ(dlg->GetAffirmativeId(), wxID_OK);
                      EXPECT_EQ(dlg->GetEscapeId(), wxID_ANY);  // the Cancel button's id
                      EXPECT_EQ(dlg->GetDefaultItem(), ok);
                      return wxID_CANCEL;
                  }));
    CloseAndDestroy(frame);
}

TEST_F(SettingsTest, TheLanguageListShowsAllItsEntries)
{
    wxTEST_DIALOG(delete new Controle(),
                  ExpectDialog<wxSingleChoiceDialog>([](wxSingleChoiceDialog* dlg) {
                      wxListBox* list = nullptr;
                      for (wxWindow* child : dlg->GetChildren())
                          list = list ? list : dynamic_cast<wxListBox*>(child);
                      EXPECT_NE(list, nullptr);
                      if (list)
                      {
                          EXPECT_EQ(list->GetCount(), 3u);
                          // Shown as the user sees it, every entry fits.
                          dlg->Show();
                          WaitFor([&] { return dlg->IsShownOnScreen(); });
                          PumpEvents(std::chrono::milliseconds(300));
                          EXPECT_GE(list->GetCountPerPage(), 3);
                          dlg->Hide();
                      }
                      return wxID_CANCEL;
                  }),
                  EncoderAnswer("/usr/bin/ffmpeg", wxID_CANCEL),
                  SettingsAnswer([](SettingsDialog*) { return wxID_CANCEL; }),
                  FolderAnswer("/tmp", wxID_CANCEL));
}

// A configuration folder nothing can be written in (made immutable, which
// holds for root too): the language written at each start fails, and the
// window still comes up at once, with no box to click, one line in its pane
// saying so, and the settings in memory. Any dialog fails the test.
TEST_F(SettingsTest, ASettingsFileThatCannotBeWrittenIsOneLineInThePane)
{
    WriteCompleteIni(0, m_tempDir + "/", wxSize(320, 240));
    const std::string folder = ConfigDir().utf8_string();
    if (std::system(("chattr +i '" + folder + "' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "no immutable folders on this file system";
    struct Writable
    {
        std::string folder;
        ~Writable() { std::system(("chattr -i '" + folder + "'").c_str()); }
    } writableAgain{folder};
    {
        wxLogNull quiet;
        ASSERT_FALSE(wxFFile(ConfigDir() + "/probe", "w").IsOpened()) << "the folder is writable";
    }

    Controle* frame = new Controle();
    EXPECT_EQ(PaneLinesWith(*frame, "Your settings cannot be saved in " + IniPath()), 1)
        << PaneText(*frame);
    EXPECT_EQ(frame->GetSettings().videoSize, wxSize(320, 240));
    // Later writes fail as quietly: the line is not repeated.
    RunCommand(frame, ID_SHOW_POINTER);
    EXPECT_TRUE(frame->GetSettings().showPointer);
    EXPECT_EQ(PaneLinesWith(*frame, "Your settings cannot be saved"), 1) << PaneText(*frame);
    CloseAndDestroy(frame);
}

// The countdown and the hidden window show what is in use and store what is
// chosen; a file without their keys keeps lacking them until one changes.
TEST_F(SettingsTest, CountdownAndHiddenWindowStoreTheirKeys)
{
    WriteCompleteIni(0);
    Controle* frame = new Controle();
    const struct
    {
        int countdown;  // -1: leave as it is
        int hide;       // -1: leave as it is
        int shownCountdown;
        bool shownHide;
        const char* countdownKey;  // as the file then holds it; "" for absent
        const char* hideKey;
    } cases[] = {
        {-1, -1, 0, false, "", ""},  // OK alone: nothing written
        {3, -1, 0, false, "3", ""},
        {10, 1, 3, false, "10", "1"},
        {0, 0, 10, true, "0", "0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.countdownKey) + " / " + c.hideKey);
        wxTEST_DIALOG(Command(frame, ID_SETTINGS), SettingsAnswer([&](SettingsDialog* dlg) {
                          EXPECT_EQ(dlg->GetCountdownField()->GetMin(), 0);
                          EXPECT_EQ(dlg->GetCountdownField()->GetMax(), 10);
                          EXPECT_EQ(dlg->GetCountdownField()->GetValue(), c.shownCountdown);
                          EXPECT_EQ(dlg->GetHideWindowBox()->GetValue(), c.shownHide);
                          if (c.countdown >= 0)
                              dlg->GetCountdownField()->SetValue(c.countdown);
                          if (c.hide >= 0)
                              dlg->GetHideWindowBox()->SetValue(c.hide == 1);
                          return PressOk(dlg);
                      }));
        auto ini = ParseIni(ReadIni());
        EXPECT_EQ(ini.count("decompte") ? ini["decompte"] : "", c.countdownKey);
        EXPECT_EQ(ini.count("cacherFenetre") ? ini["cacherFenetre"] : "", c.hideKey);
        if (*c.countdownKey)
        {
            EXPECT_EQ(frame->GetSettings().countdownSeconds, std::stoi(c.countdownKey));
        }
        if (*c.hideKey)
        {
            EXPECT_EQ(frame->GetSettings().hideWindow, std::stoi(c.hideKey) == 1);
        }
    }
    CloseAndDestroy(frame);
}
