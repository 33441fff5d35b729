// The interface language on the real main window: the first-start choice,
// the stored code, the French and English catalogs wherever the program is
// started from, and the start-up messages when something is missing.
#include "gui_support.h"
#include "scoped_env.h"
#include "test_client.h"

#include "app/global_shortcut.h"
#include "app/ids.h"
#include "sound/sound_launch.h"
#include "settings/settings_dialog.h"

#include <wx/dcclient.h>
#include <wx/choicdlg.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <typeinfo>

namespace
{
// Decodes a UTF-8 literal explicitly. The plain wxString constructor would decode the bytes by the
// current locale, so accented letters would depend on the environment the test runs in.
wxString U(const char* utf8)
{
    return wxString::FromUTF8(utf8);
}

// typeid on a reference to a polymorphic object gives its real class, so a dialog handled as a
// wxDialog still reports what it is. The mangled name is returned if demangling fails.
std::string ClassName(const wxDialog& dialog)
{
    // __cxa_demangle allocates its result with malloc, so the pointer is released with free and
    // not delete.
    std::unique_ptr<char, decltype(&std::free)> name(
        abi::__cxa_demangle(typeid(dialog).name(), nullptr, nullptr, nullptr), &std::free);
    return name ? name.get() : typeid(dialog).name();
}

// Depth-first search: a child is tested before its own children, and the first match wins. Returns
// null when no descendant is a T, and the parent itself is not tested.
template <class T>
T* FindChild(wxWindow* parent)
{
    for (wxWindow* child : parent->GetChildren())
    {
        if (auto* found = dynamic_cast<T*>(child))
            return found;
        if (auto* found = FindChild<T>(child))
            return found;
    }
    return nullptr;
}

// What the toolkit's start-up log showed: one message in a message box, or
// several in its log window (class wxLogDialog, which lists them all).
struct StartupLog
{
    // Demangled class of the dialog, which tells the single message box from the log window.
    std::string dialogClass;
    std::vector<wxString> messages;
};

// The returned expectation keeps a reference to the log and fills it when the dialog comes up, so
// the log must outlive the wxTEST_DIALOG that uses it. The dialog is answered with OK.
ExpectDialog<wxDialog> ShowsStartupLog(StartupLog& log)
{
    return ExpectDialog<wxDialog>([&log](wxDialog* dlg) {
        log.dialogClass = ClassName(*dlg);
        // A message box carries its text itself; otherwise the messages are the rows of a list
        // control somewhere inside the dialog. If neither is found, messages stays empty and the
        // caller's comparison fails.
        if (auto* box = dynamic_cast<wxMessageDialog*>(dlg))
        {
            log.messages.push_back(box->GetMessage());
        }
        else if (auto* list = FindChild<wxListCtrl>(dlg))
        {
            for (int i = 0; i < list->GetItemCount(); ++i)
                log.messages.push_back(list->GetItemText(i));
        }
        return wxID_OK;
    });
}

// One menu entry as compared by ExpectMenu. The label keeps its & mnemonic, so a moved mnemonic
// counts as a difference.
struct MenuEntry
{
    int id;
    wxString label;
    wxString help;
};

// The labels (without the shortcut) and help texts of the menu's entries.
std::vector<MenuEntry> MenuEntries(Controle& frame)
{
    std::vector<MenuEntry> entries;
    for (const wxMenuItem* item : VideoMenu(frame)->GetMenuItems())
    {
        // An item label holds its shortcut after a tab, which BeforeFirst cuts off; a label
        // without a tab comes back whole. Separators are skipped, so the expected tables need no
        // rows for them.
        if (!item->IsSeparator())
            entries.push_back({item->GetId(), item->GetItemLabel().BeforeFirst('\t'), item->GetHelp()});
    }
    return entries;
}

// The entries in menu order, since ExpectMenu compares row by row. An empty third column demands
// that the entry has no help text.
const MenuEntry kEnglishMenu[] = {
    {ID_START, "&Start recording", ""},
    {ID_STOP, "&Stop recording", ""},
    {ID_PAUSE, "Paus&e recording", ""},
    {ID_REPLAY, "Start rep&lay buffer", "Keep the last seconds of the screen, ready to be saved"},
    {ID_SAVE_REPLAY, "Sa&ve replay", "Write the last seconds the replay buffer kept into a new video"},
    {ID_SETTINGS, "&Settings", ""},
    {ID_FFMPEG_PATH, "&FFMPEG path", ""},
    {ID_DEST_FOLDER, "&Destination folder", ""},
    {ID_CHOOSE_AREA, "Choose a&rea...", "Drag over the part of the screen to record, or click a window"},
    {ID_SHOW_POINTER, "Show mouse &pointer", "Draw the mouse pointer into the video"},
    {ID_SHOW_CLICKS, "Show mouse c&licks", "Draw a ring into the video where a mouse button is pressed"},
    {ID_SHOW_KEYS, "Show &keys pressed", "Draw the keys pressed into the video as a caption"},
    {ID_KEYS_SHORTCUTS_ONLY, "Show only shor&tcut keys",
     "Of the keys, show only combinations with Ctrl, Alt or Super and special keys, never what is "
     "typed"},
    {ID_RECORD_SOUND, "Record s&ound", "Record the sound source chosen in the Settings with the picture"},
    {ID_ABOUT, "&About", "Show about dialog"},
    {ID_QUIT, "E&xit", "Quit server"},
};

const MenuEntry kFrenchMenu[] = {
    {ID_START, U("&Démarrer l'enregistrement"), ""},
    {ID_STOP, U("&Arrêter l'enregistrement"), ""},
    {ID_PAUSE, U("&Mettre en pause l'enregistrement"), ""},
    {ID_REPLAY, U("Démarrer la mémoire de re&lecture"),
     U("Garder les dernières secondes de l'écran, prêtes à être enregistrées")},
    {ID_SAVE_REPLAY, U("Enregistrer la relect&ure"),
     U("Écrire dans une nouvelle vidéo les dernières secondes gardées par la mémoire de "
       "relecture")},
    {ID_SETTINGS, U("Pa&ramètres"), ""},
    {ID_FFMPEG_PATH, U("&Chemin de FFMPEG"), ""},
    {ID_DEST_FOLDER, U("Dossier de des&tination"), ""},
    {ID_CHOOSE_AREA, U("Choisir la &zone…"),
     U("Tracez la partie de l'écran à enregistrer, ou cliquez sur une fenêtre")},
    {ID_SHOW_POINTER, U("Afficher le p&ointeur de la souris"),
     U("Dessine le pointeur de la souris dans la vidéo")},
    {ID_SHOW_CLICKS, U("Afficher les c&lics de la souris"),
     U("Dessine un cercle dans la vidéo là où un bouton de la souris est pressé")},
    {ID_SHOW_KEYS, U("Afficher les touc&hes pressées"),
     U("Dessine les touches pressées dans la vidéo, en légende")},
    {ID_KEYS_SHORTCUTS_ONLY, U("N'afficher que les touches de raccourc&i"),
     U("Des touches, n'afficher que les combinaisons avec Ctrl, Alt ou Super et les touches "
       "spéciales, jamais ce qui est tapé")},
    {ID_RECORD_SOUND, U("Enregistrer le so&n"),
     U("Enregistre la source sonore choisie dans les Paramètres avec l'image")},
    {ID_ABOUT, U("À &propos"), U("Afficher la boîte de dialogue «\u00a0À propos\u00a0»")},
    {ID_QUIT, U("&Quitter"), U("Quitter le serveur")},
};

// N is deduced from the table, so a row added to a table is checked without any count to update.
template <size_t N>
void ExpectMenu(Controle& frame, const MenuEntry (&expected)[N], const wxString& title)
{
    // The menu title is compared with its & included, as in "&Video".
    EXPECT_EQ(frame.GetMenuBar()->GetMenuLabel(0), title);
    const std::vector<MenuEntry> entries = MenuEntries(frame);
    // Must be an ASSERT: it leaves this function before the loop could index past the shorter
    // list. It does not end the calling test, which goes on with its next check.
    ASSERT_EQ(entries.size(), N);
    for (size_t n = 0; n < N; ++n)
    {
        EXPECT_EQ(entries[n].id, expected[n].id);
        EXPECT_EQ(entries[n].label, expected[n].label);
        EXPECT_EQ(entries[n].help, expected[n].help) << expected[n].label;
    }
}

// Judges the language by the title of the first menu alone; ExpectMenu is the thorough check.
bool InEnglish(Controle& frame)
{
    return frame.GetMenuBar()->GetMenuLabel(0) == "&Video";
}

bool InFrench(Controle& frame)
{
    return frame.GetMenuBar()->GetMenuLabel(0) == U("&Vidéo");
}

// No language message ever reaches the log pane.
void ExpectNoLanguageMessageInPane(Controle& frame)
{
    // The pane's text is lowered before the search, so the parts must be written in lower case.
    // "langue" catches a message that was already translated.
    const wxString pane = PaneText(frame);
    for (const char* part : {"catalog", "language", "langue"})
        EXPECT_EQ(pane.Lower().Find(part), wxNOT_FOUND) << pane;
}


// The places where a test can put catalogs, each resolved to a folder by Language::CatalogFolder.
enum class CatalogPlace
{
    None,
    WorkingDirectory,   // "../lang" from where the program is started
    BesideExecutable,   // <bin>/../lang, as in the build tree
    InstalledLayout,    // <bin>/../share/tarvion/lang
};

// Fixture that controls which catalogs the program can find. Each test starts in a folder of its
// own with no catalogs near the executable, places the ones it wants with PlaceCatalogs, writes
// the settings with WriteIniWithLanguage and then creates the main window. The order matters:
// catalogs and settings have to be there before the window is constructed, because the language is
// chosen during construction.
class Language : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // Saved before the directory changes below, so that TearDown can go back to it.
        m_previousCwd = wxGetCwd();

        // Takes the executable's folder and drops its last part: for /build/bin/tests the folder
        // is /build/bin and m_aboveExecutable becomes /build.
        wxFileName above = wxFileName::DirName(
            wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath());
        above.RemoveLastDir();
        m_aboveExecutable = above.GetPath();
        // A run that was cut short may have left catalogs here, and the tests that expect a
        // missing catalog would then find one.
        RemoveCatalogsNearExecutable();

        // Started from a folder whose "../lang" belongs to the test.
        const wxString start = m_tempDir + "/start/here";
        // Two levels deep, so that "../lang" seen from start/here is start/lang, still inside the
        // temporary folder.
        ASSERT_TRUE(wxFileName::Mkdir(start, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
        ASSERT_TRUE(wxSetWorkingDirectory(start));
    }

    void TearDown() override
    {
        // Leaves the temporary folder before the base class finishes, so the process does not stay
        // in a folder that belongs to the test.
        wxSetWorkingDirectory(m_previousCwd);
        // These folders lie outside the temporary one, so they need a removal of their own or the
        // next test would see them.
        RemoveCatalogsNearExecutable();
        GuiTest::TearDown();
    }

    // Absolute path of the place, so it can be used whatever the working directory is. None gives
    // an empty string.
    wxString CatalogFolder(CatalogPlace place) const
    {
        switch (place)
        {
            case CatalogPlace::WorkingDirectory:
                // The same folder as "../lang" from start/here, where SetUp puts the process.
                return m_tempDir + "/start/lang";
            case CatalogPlace::BesideExecutable:
                return m_aboveExecutable + "/lang";
            case CatalogPlace::InstalledLayout:
                return m_aboveExecutable + "/share/tarvion/lang";
            case CatalogPlace::None:
                break;
        }
        return wxString();
    }

    // Copies the catalogs that the build compiled into <folder>/<lang>/.
    void PlaceCatalogs(CatalogPlace place, const std::vector<const char*>& languages = {"fr", "en_GB"})
    {
        if (place == CatalogPlace::None)
            return;
        for (const char* language : languages)
        {
            const wxString dir = CatalogFolder(place) + "/" + language;
            // A failed ASSERT here only leaves PlaceCatalogs; the failure is recorded, but the
            // calling test runs on.
            ASSERT_TRUE(wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
            ASSERT_TRUE(wxCopyFile(wxString(TARVION_CATALOG_DIR) + "/" + language + "/messages.mo",
                                   dir + "/messages.mo"));
        }
    }

    // Does nothing if the folder is not there, so it can be called before the first PlaceCatalogs.
    void RemoveCatalogs(CatalogPlace place)
    {
        const wxString dir = CatalogFolder(place);
        if (wxDirExists(dir))
            wxFileName::Rmdir(dir, wxPATH_RMDIR_RECURSIVE);
    }

    void RemoveCatalogsNearExecutable()
    {
        // The whole share folder goes and not just its lang part, because PlaceCatalogs may have
        // created share and share/tarvion on the way down.
        for (const char* dir : {"/lang", "/share"})
        {
            if (wxDirExists(m_aboveExecutable + dir))
                wxFileName::Rmdir(m_aboveExecutable + dir, wxPATH_RMDIR_RECURSIVE);
        }
    }

    // Each start of the program begins with the toolkit's own start-up log
    // target; a main window that went hands its own back.
    static void FreshLogTarget()
    {
        // SetActiveTarget returns the previous target and leaves it to the caller to delete. With
        // none set, wxLog creates its default target at the next use, as in a program just
        // started. Without this, a later start in the same process would log to whatever the last
        // window handed back.
        delete wxLog::SetActiveTarget(nullptr);
    }

    // A complete settings file, so that no other first-start prompt runs,
    // with the given language line (none when empty).
    void WriteIniWithLanguage(const std::string& languageLine)
    {
        // Gives a file with every setting, whose first line is then exchanged below.
        WriteCompleteIni(0);
        FreshLogTarget();
        std::string ini = ReadIni();
        const std::string standard = "langue=0\n";
        // Makes sure the first line is the expected one before it is cut by length; otherwise the
        // replacement would damage another setting.
        ASSERT_EQ(ini.compare(0, standard.size(), standard), 0);
        // Drops the nine characters of "langue=0\n" and puts the given line in their place.
        // "langue=80\n" must bring its own line break, and an empty string removes the setting
        // altogether.
        WriteIni(languageLine + ini.substr(standard.size()));
    }

    // Reads the settings file and not the window's memory. "(absent)" keeps a missing line apart
    // from an empty value.
    std::string StoredLanguage() const
    {
        auto values = ParseIni(ReadIni());
        return values.count("langue") ? values["langue"] : "(absent)";
    }

    wxString m_previousCwd;
    wxString m_aboveExecutable;
};
}

// Each case starts the program twice: first without a settings file, when all four prompts appear,
// then again with the language stored but the other three prompts cancelled.
TEST_F(Language, FirstStartAsksForTheLanguageBeforeAnyOtherPrompt)
{
    PlaceCatalogs(CatalogPlace::WorkingDirectory);

    struct Case
    {
        const char* name;
        int selection;  // -1: Cancel
        const char* stored;
        wxString encoderPrompt;  // the next prompt already speaks the language
    };
    // The selection is the index in the dialog's list: 0 is the system default, 1 French, 2
    // English. Cancel stores the same "0" as the system default. The English prompts for those two
    // cases presuppose that the system's language is not French.
    const Case cases[] = {
        {"French", 1, "80", U("Chemin de FFMPEG")},
        {"English", 2, "58", "Path to FFMPEG"},
        {"System default", 0, "0", "Path to FFMPEG"},
        {"Cancel", -1, "0", "Path to FFMPEG"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The previous case left a settings file with a language in it, and with that no question
        // would be asked.
        if (IniExists())
            wxRemoveFile(IniPath());
        FreshLogTarget();

        std::vector<std::string> order;
        wxString encoderPrompt;
        // Makes a handler that notes the prompt's name in order and cancels it. The inner lambda
        // copies what, since the pointer must outlast this call.
        const auto cancel = [&order](const char* what) {
            return [&order, what](wxDialog*) {
                order.push_back(what);
                return wxID_CANCEL;
            };
        };
        Controle* frame = nullptr;
        // The expectations are met in the order written, while the constructor runs. The handlers
        // see frame still null, because the assignment only happens once the constructor returns.
        wxTEST_DIALOG(frame = new Controle(),
                      ExpectDialog<wxSingleChoiceDialog>([&](wxSingleChoiceDialog* dlg) {
                          order.push_back("language");
                          EXPECT_EQ(dlg->GetTitle(), "Language");
                          wxStaticText* message = FindChild<wxStaticText>(dlg);
                          EXPECT_TRUE(message && message->GetLabel() == "Please choose language:");
                          // The main window is still being constructed, so the question must stand
                          // without a parent.
                          EXPECT_EQ(dlg->GetParent(), nullptr);
                          EXPECT_EQ(dlg->GetSelection(), 0);
                          wxListBox* list = FindChild<wxListBox>(dlg);
                          EXPECT_NE(list, nullptr);
                          if (list)
                          {
                              const wxArrayString names = list->GetStrings();
                              // The order of the names is what gives the indices in cases their
                              // meaning.
                              EXPECT_EQ(std::vector<wxString>(names.begin(), names.end()),
                                        (std::vector<wxString>{"System default", "French", "English"}));
                          }
                          // Looks through all top-level windows, so the half-built main window
                          // must not be visible behind the question.
                          for (wxWindow* w : wxTopLevelWindows)
                              EXPECT_FALSE(w != dlg && w->IsShown()) << "shown before the language";
                          if (c.selection < 0)
                              return static_cast<int>(wxID_CANCEL);
                          dlg->SetSelection(c.selection);
                          return static_cast<int>(wxID_OK);
                      }),
                      ExpectDialog<wxFileDialog>([&](wxFileDialog* dlg) {
                          order.push_back("encoder");
                          // Read here because the prompt's text tells whether the chosen language
                          // was already active by the second dialog.
                          encoderPrompt = dlg->GetMessage();
                          return wxID_CANCEL;
                      }),
                      ExpectDialog<SettingsDialog>(cancel("settings")),
                      ExpectDialog<wxDirDialog>(cancel("folder")));
        EXPECT_EQ(order, (std::vector<std::string>{"language", "encoder", "settings", "folder"}));
        EXPECT_EQ(encoderPrompt, c.encoderPrompt);
        // Memory and file are compared separately: the settings object holds a number, the file
        // its text.
        EXPECT_EQ(frame->GetSettings().language, std::atoi(c.stored));
        EXPECT_EQ(StoredLanguage(), c.stored);
        CloseAndDestroy(frame);

        // The next start goes straight to the prompts still missing.
        order.clear();
        FreshLogTarget();
        // No language dialog is listed, so asking again would fail. The other three return because
        // cancelling them in the first start left them unset.
        wxTEST_DIALOG(frame = new Controle(), ExpectDialog<wxFileDialog>(cancel("encoder")),
                      ExpectDialog<SettingsDialog>(cancel("settings")),
                      ExpectDialog<wxDirDialog>(cancel("folder")));
        EXPECT_EQ(order, (std::vector<std::string>{"encoder", "settings", "folder"}));
        EXPECT_EQ(StoredLanguage(), c.stored);
        CloseAndDestroy(frame);
    }
}

TEST_F(Language, StoredCodeDecidesWhetherToAsk)
{
    PlaceCatalogs(CatalogPlace::WorkingDirectory);

    struct Case
    {
        std::string line;
        bool asks;
        const char* stored;  // after the start; English is chosen when asked
    };
    // An absent line, "1" and the non-number "fr" lead to the question, while 0 does not: the
    // system default is a stored choice and differs from having none.
    const Case cases[] = {
        {"", true, "58"},           {"langue=1\n", true, "58"},  {"langue=fr\n", true, "58"},
        {"langue=80\n", false, "80"}, {"langue=58\n", false, "58"}, {"langue=0\n", false, "0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        WriteIniWithLanguage(c.line);
        Controle* frame = nullptr;
        if (c.asks)
        {
            wxTEST_DIALOG(frame = new Controle(),
                          ExpectDialog<wxSingleChoiceDialog>([](wxSingleChoiceDialog* dlg) {
                              // Index 2 is English, hence "58" as the stored value wherever the
                              // question is asked.
                              dlg->SetSelection(2);
                              return wxID_OK;
                          }));
        }
        else
        {
            frame = new Controle();  // any dialog fails the test
        }
        EXPECT_EQ(StoredLanguage(), c.stored);
        CloseAndDestroy(frame);
    }
}

TEST_F(Language, FrenchShowsTheWholeInterfaceInFrenchButTheTitle)
{
    PlaceCatalogs(CatalogPlace::WorkingDirectory);
    WriteIniWithLanguage("langue=80\n");
    Controle* frame = new Controle();  // no start-up message: any dialog fails the test
    frame->Show();

    EXPECT_EQ(frame->GetTitle(), "Record your screen");
    ExpectMenu(*frame, kFrenchMenu, U("&Vidéo"));

    // The shortcuts are those of the English menu.
    const struct
    {
        // Shortcuts are checked apart from the labels because MenuEntries cuts them off.
        int id;
        int flags;
        int key;
    } shortcuts[] = {{ID_START, wxACCEL_CTRL, 'G'}, {ID_STOP, wxACCEL_CTRL, 'S'}, {ID_QUIT, wxACCEL_ALT, 'X'}};
    for (const auto& s : shortcuts)
    {
        // GetAccel returns a new object that the caller owns, or null when the entry has no
        // shortcut.
        std::unique_ptr<wxAcceleratorEntry> accel(VideoMenu(frame)->FindItem(s.id)->GetAccel());
        ASSERT_TRUE(accel) << s.id;
        EXPECT_EQ(accel->GetFlags(), s.flags);
        EXPECT_EQ(accel->GetKeyCode(), s.key);
    }

    EXPECT_TRUE(PaneText(*frame).StartsWith("Bienvenue dans wxTarvion\n"))
        << PaneText(*frame);
    // The program's own lines are French too; the frame server's stay English.
    EXPECT_NE(PaneText(*frame).Find(U("Capture de l'écran : ")), wxNOT_FOUND) << PaneText(*frame);
    // Stops at the colon because the port number that follows is not part of what is tested.
    EXPECT_NE(PaneText(*frame).Find("Server listening at 127.0.0.1:"), wxNOT_FOUND);
    EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), U("Vidéos créées\u00a0: 0"));

    wxString message, caption;
    wxTEST_DIALOG(RunCommand(frame, ID_ABOUT), ExpectDialog<wxMessageDialog>([&](wxMessageDialog* dlg) {
                      message = dlg->GetMessage();
                      caption = dlg->GetTitle();
                      return wxID_OK;
                  }));
    EXPECT_EQ(message, "Tarvion, avec wxWidgets et ffmpeg-\nQuillon");
    EXPECT_EQ(caption, U("À propos de Tarvion"));

    wxTEST_DIALOG(RunCommand(frame, ID_SETTINGS), ExpectDialog<SettingsDialog>([](SettingsDialog* dlg) {
                      EXPECT_EQ(dlg->GetTitle(), U("Paramètres"));
                      EXPECT_EQ(dlg->FindWindow(ID_SETTINGS_SIZE_LABEL)->GetLabel(), U("Taille de la vidéo"));
                      EXPECT_EQ(dlg->FindWindow(ID_SETTINGS_PORT_LABEL)->GetLabel(), U("Numéro de port"));
                      EXPECT_EQ(dlg->FindWindow(wxID_CANCEL)->GetLabel(), "Annuler");
                      return wxID_CANCEL;
                  }));

    // Lines made of parts are French in every part, the reasons that come
    // from elsewhere included.
    SoundServer down;
    // The reason is given in English, as it would arrive from elsewhere, and has to come out as
    // "connexion refusée" inside the French sentence.
    down.error = "Connection refused";
    EXPECT_EQ(DecideSound(true, "", down).notice,
              U("Enregistrement sans son : aucun serveur de son ne répond (connexion refusée)."));
    // A display number that is not expected to exist, so connecting fails and there is a problem
    // to translate. The empty callback is never needed.
    GlobalShortcut nowhere([] {}, ":9999");
    EXPECT_EQ(nowhere.TranslatedProblem(), U("impossible de se connecter à l'affichage X :9999"));

    // The toolkit's own texts come from its catalog, installed by Debian
    // under a versioned name: the pane's error prefix is French too.
    wxLogError("disk full");
    const wxString pane = PaneText(*frame);
    EXPECT_EQ(pane.Find("Error: disk full"), wxNOT_FOUND) << pane;
    EXPECT_NE(pane.Find("Erreur"), wxNOT_FOUND) << pane;

    CloseAndDestroy(frame);
}

TEST_F(Language, CatalogsAreFoundWhereverTheProgramIsStartedFrom)
{
    struct Case
    {
        const char* name;
        CatalogPlace place;
    };
    const Case cases[] = {
        {"working directory", CatalogPlace::WorkingDirectory},
        {"beside the executable", CatalogPlace::BesideExecutable},
        {"installed layout", CatalogPlace::InstalledLayout},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Only the French catalog is placed, and in one place at a time, so a French menu proves
        // that this very place was searched.
        PlaceCatalogs(c.place, {"fr"});
        WriteIniWithLanguage("langue=80\n");
        Controle* frame = new Controle();  // any start-up message fails the test
        EXPECT_TRUE(InFrench(*frame)) << frame->GetMenuBar()->GetMenuLabel(0);
        CloseAndDestroy(frame);
        // Without this the next case could succeed with the catalog left by the previous one.
        RemoveCatalogs(c.place);
    }
}

TEST_F(Language, MissingCatalogIsReportedAtStartAndTheTextsStayEnglish)
{
    struct Case
    {
        const char* code;
        std::vector<const char*> catalogs;  // placed in the working directory's ../lang
        const char* locale;                 // named in the error
    };
    const Case cases[] = {
        {"80", {}, "fr_FR"},
        // Another language's catalog does not help.
        {"80", {"en_GB"}, "fr_FR"},
        // British English needs its catalog: only US English is the texts'
        // own language.
        {"58", {"fr"}, "en_GB"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.code) + " with " + std::to_string(c.catalogs.size()) + " catalog(s)");
        // The cases share one folder, so each must clear it; otherwise the "fr" of one case could
        // satisfy another.
        RemoveCatalogs(CatalogPlace::WorkingDirectory);
        PlaceCatalogs(CatalogPlace::WorkingDirectory, c.catalogs);
        WriteIniWithLanguage(std::string("langue=") + c.code + "\n");
        StartupLog log;
        Controle* frame = nullptr;
        wxTEST_DIALOG(frame = new Controle(), ShowsStartupLog(log));
        // A single message comes in a plain message box, so this class also shows that nothing
        // else was logged at start.
        EXPECT_EQ(log.dialogClass, "wxMessageDialog");
        ASSERT_EQ(log.messages.size(), 1u);
        // The format leaves the quotation mark open after the locale, so the comparison also
        // accepts a name that goes on after "fr_FR".
        EXPECT_TRUE(log.messages[0].StartsWith(
            wxString::Format("Couldn't find/load the 'main' catalog for locale '%s", c.locale)))
            << log.messages[0];

        ExpectMenu(*frame, kEnglishMenu, "&Video");
        EXPECT_TRUE(PaneText(*frame).StartsWith("Welcome to wxTarvion\n"));
        EXPECT_EQ(frame->GetStatusBar()->GetStatusText(1), "0 Video created");
        ExpectNoLanguageMessageInPane(*frame);
        // A failed load must not overwrite the user's choice: the code is kept for a start when
        // the catalog is there.
        EXPECT_EQ(StoredLanguage(), c.code);
        CloseAndDestroy(frame);
    }

    // With its catalog, English starts without a message.
    PlaceCatalogs(CatalogPlace::WorkingDirectory, {"en_GB"});
    WriteIniWithLanguage("langue=58\n");
    Controle* frame = new Controle();
    ExpectMenu(*frame, kEnglishMenu, "&Video");
    CloseAndDestroy(frame);
}

// Unlike a missing catalog, an unknown number gives three messages at once, so they arrive in the
// log window. The interface falls back to English and the number stays in the file.
TEST_F(Language, UnknownStoredCodeIsReportedAndKept)
{
    PlaceCatalogs(CatalogPlace::WorkingDirectory);
    // 175 and 301 are English and French in the toolkit's own numbering,
    // which the settings file does not use.
    for (const char* code : {"2", "12345", "-7", "175", "301"})
    {
        SCOPED_TRACE(code);
        WriteIniWithLanguage(std::string("langue=") + code + "\n");
        StartupLog log;
        Controle* frame = nullptr;
        wxTEST_DIALOG(frame = new Controle(), ShowsStartupLog(log));

        EXPECT_EQ(log.dialogClass, "wxLogDialog");
        // Compares the whole list, so an extra, missing or reordered message fails too.
        EXPECT_EQ(log.messages,
                  (std::vector<wxString>{
                      wxString::Format("Unknown language %s.", code),
                      "This language is not supported by the system.",
                      "Couldn't find/load the 'main' catalog for locale 'unknown'."}));
        EXPECT_TRUE(InEnglish(*frame));
        ExpectNoLanguageMessageInPane(*frame);
        EXPECT_EQ(StoredLanguage(), code);
        CloseAndDestroy(frame);
    }
}

TEST_F(Language, SystemDefaultFollowsTheUsersEnvironment)
{
    PlaceCatalogs(CatalogPlace::WorkingDirectory);
    struct Case
    {
        const char* lang;
        bool french;
    };
    for (const Case& c : {Case{"fr_FR.UTF-8", true}, Case{"C.UTF-8", false}})
    {
        SCOPED_TRACE(c.lang);
        // Has to be set before the window is constructed, and lives until the end of the loop body
        // so that it covers the whole life of the window.
        ScopedEnv env("LANG", c.lang);
        WriteIniWithLanguage("langue=0\n");
        Controle* frame = new Controle();  // any start-up message fails the test
        EXPECT_EQ(InFrench(*frame), c.french);
        EXPECT_EQ(InEnglish(*frame), !c.french);
        EXPECT_EQ(StoredLanguage(), "0");
        CloseAndDestroy(frame);
    }
}

// The recording time is the one sign that a recording runs: in every
// language its field shows it whole, and the counter's too.
TEST_F(Language, TheStatusTextsFitTheirFieldsWhileRecording)
{
    // Both catalogs are placed, so the two codes run with their own texts and no start-up message
    // takes part.
    PlaceCatalogs(CatalogPlace::WorkingDirectory);
    for (const char* code : {"80", "58"})
    {
        SCOPED_TRACE(code);
        WriteIniWithLanguage(std::string("langue=") + code + "\n");
        Controle* frame = new Controle();
        frame->Show();
        // No start command is sent: the test connects a client to the window's port and waits for
        // the recording time to appear.
        TestClient client(frame->GetSettings().port);
        wxStatusBar* status = frame->GetStatusBar();
        // Draining inside the condition keeps the client reading while the test waits. The wait
        // ends when field 0 shows "0:01" and fails after five seconds.
        ASSERT_TRUE(WaitFor([&] {
            client.Drain();
            return status->GetStatusText(0).Contains("0:01");
        }, std::chrono::seconds(5)));
        PumpEvents(std::chrono::milliseconds(100));

        wxClientDC dc(status);
        // The text is measured in the status bar's own font; another font would give widths that
        // say nothing about what is shown.
        dc.SetFont(status->GetFont());
        for (int field : {0, 1})
        {
            wxRect rect;
            ASSERT_TRUE(status->GetFieldRect(field, rect));
            const wxString text = status->GetStatusText(field);
            // The border is taken off on both sides: a field 200 pixels wide with a border of 2
            // leaves 196 for the text.
            EXPECT_LE(dc.GetTextExtent(text).x, rect.width - 2 * status->GetBorderX())
                << field << ": " << text;
        }
        // Every menu entry's help shows in field 0 while it is highlighted.
        wxRect field0;
        ASSERT_TRUE(status->GetFieldRect(0, field0));
        for (const wxMenuItem* item : VideoMenu(frame)->GetMenuItems())
        {
            // Separators and entries without help measure zero and pass, so they need no exception
            // here.
            EXPECT_LE(dc.GetTextExtent(item->GetHelp()).x, field0.width - 2 * status->GetBorderX())
                << item->GetHelp();
        }
        CloseAndDestroy(frame);
    }
}
