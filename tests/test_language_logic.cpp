// Language codes, the language dialog's table, the locale named in messages,
// the catalog lookup prefixes, and the catalogs the build lays out.
#include "app/catalog_paths.h"
#include "app/language_codes.h"

#include <gtest/gtest.h>

#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include <climits>

// Checks the small functions behind the start-up language without opening a window: a stored code
// becomes a toolkit language, a dialog row becomes a stored code, a language gets the name used in
// messages, and the executable's path gives the folders searched for catalogs. Stored codes and
// the toolkit's numbers are two separate scales, and ToToolkitLanguage is the step from one to the
// other. The last two tests look at real files: the built catalogs and the toolkit's French one.
TEST(LanguageCodes, StoredCodesMapOntoTheToolkitsLanguages)
{
    struct Case
    {
        int stored;
        int toolkit;
    };
    const Case cases[] = {
        {0, wxLANGUAGE_DEFAULT},
        {1, wxLANGUAGE_UNKNOWN},
        {58, wxLANGUAGE_ENGLISH},
        {80, wxLANGUAGE_FRENCH},
        // Anything else only comes from editing the file: never a language
        // picked at random from the toolkit's own numbering.
        {2, wxLANGUAGE_UNKNOWN},
        {57, wxLANGUAGE_UNKNOWN},
        {wxLANGUAGE_ENGLISH, wxLANGUAGE_UNKNOWN},
        {wxLANGUAGE_FRENCH, wxLANGUAGE_UNKNOWN},
        {-1, wxLANGUAGE_UNKNOWN},
        {INT_MAX, wxLANGUAGE_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToToolkitLanguage(c.stored), c.toolkit) << c.stored;

    // What the toolkit makes of the mapped codes.
    const wxLanguageInfo* english = wxLocale::GetLanguageInfo(ToToolkitLanguage(58));
    ASSERT_NE(english, nullptr);
    EXPECT_EQ(english->GetCanonicalWithRegion(), "en_GB");
    const wxLanguageInfo* french = wxLocale::GetLanguageInfo(ToToolkitLanguage(80));
    ASSERT_NE(french, nullptr);
    EXPECT_EQ(french->GetCanonicalWithRegion(), "fr_FR");
    // An unknown code ends as a null description, the input for which LocaleNameForMessage answers
    // "unknown".
    EXPECT_EQ(wxLocale::GetLanguageInfo(ToToolkitLanguage(12345)), nullptr);
}

TEST(LanguageCodes, DialogAnswersGiveTheirCodes)
{
    const wxArrayString names = LanguageChoiceNames();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "System default");
    EXPECT_EQ(names[1], "French");
    EXPECT_EQ(names[2], "English");

    // The argument is the row in the list, in the order of the names above, not a code.
    EXPECT_EQ(CodeForChoice(0), 0);
    EXPECT_EQ(CodeForChoice(1), 80);
    EXPECT_EQ(CodeForChoice(2), 58);
    EXPECT_EQ(CodeForChoice(-1), 0);  // Cancel
}

TEST(LanguageCodes, MessagesNameALocaleEvenWhenTheSystemLacksIt)
{
    EXPECT_EQ(LocaleNameForMessage(nullptr), "unknown");

    // Whether or not the system has these locales installed, the name starts
    // with the language and region, and is never empty.
    for (int language : {wxLANGUAGE_FRENCH, wxLANGUAGE_ENGLISH, wxLANGUAGE_ZULU})
    {
        // The description comes from the toolkit's own table, so it exists even for a locale the
        // system has not installed.
        const wxLanguageInfo* info = wxLocale::GetLanguageInfo(language);
        ASSERT_NE(info, nullptr);
        const wxString name = LocaleNameForMessage(info);
        EXPECT_TRUE(name.StartsWith(info->GetCanonicalWithRegion())) << name;
    }
}

TEST(CatalogPaths, PrefixesFollowTheWorkingDirectoryThenTheExecutable)
{
    struct Case
    {
        const char* executable;
        std::vector<wxString> prefixes;
    };
    // The file name and its folder are dropped, then two endings are added: /usr/local/bin/tarvion
    // gives /usr/local, hence /usr/local/lang and /usr/local/share/tarvion/lang. The relative
    // "../lang" comes first, and it is the only prefix when the path is empty.
    const Case cases[] = {
        {"/home/me/tarvion/build/app/tarvion",
         {"../lang", "/home/me/tarvion/build/lang", "/home/me/tarvion/build/share/tarvion/lang"}},
        {"/usr/local/bin/tarvion",
         {"../lang", "/usr/local/lang", "/usr/local/share/tarvion/lang"}},
        {"/opt/with blank/bin/tarvion",
         {"../lang", "/opt/with blank/lang", "/opt/with blank/share/tarvion/lang"}},
        {"", {"../lang"}},
    };
    for (const Case& c : cases)
    {
        const wxArrayString prefixes = CatalogLookupPrefixes(c.executable);
        EXPECT_EQ(std::vector<wxString>(prefixes.begin(), prefixes.end()), c.prefixes)
            << c.executable;
    }
}

TEST(CatalogPaths, TheBuiltProgramFindsTheBuiltCatalogs)
{
    const wxArrayString prefixes = CatalogLookupPrefixes(TARVION_EXECUTABLE);
    for (const char* language : {"fr", "en_GB"})
    {
        bool found = false;
        // One prefix holding the catalog is enough, and each language is searched for on its own.
        for (const wxString& prefix : prefixes)
            found = found || wxFileExists(prefix + "/" + language + "/messages.mo");
        EXPECT_TRUE(found) << language << " catalog not found next to " << TARVION_EXECUTABLE;
    }
}

TEST(CatalogPaths, ToolkitCatalogHasTheNameDebianInstallsItUnder)
{
    // Debian's file name carries the toolkit's series, so looking for plain "wxstd" would miss it.
    EXPECT_EQ(VersionedToolkitCatalog(), "wxstd-3.2");
    EXPECT_TRUE(wxFileExists("/usr/share/locale/fr/LC_MESSAGES/" + VersionedToolkitCatalog() + ".mo"))
        << "package wx3.2-i18n missing";
}
