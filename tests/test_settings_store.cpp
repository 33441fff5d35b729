// Reading rules of the settings file, on a real wxFileConfig fed from text.
#include "settings/pickers.h"
#include "settings/settings_dialog.h"
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include <climits>
#include <memory>

namespace
{
// Builds settings in memory from literal text and checks what the readers accept, what they fall
// back to and what they write back. Most of the settings tests parse a fresh config with
// ConfigFrom, so entries written by one case cannot reach the next. The size tests also pass a
// SizeHolders through the calls: it carries the last width and height from one read to the next,
// which makes call order matter. The remaining tests check plain string helpers for folders, the
// encoder filter and size labels.
std::unique_ptr<wxFileConfig> ConfigFrom(const char* text)
{
    wxStringInputStream in(wxString::FromUTF8(text));
    return std::make_unique<wxFileConfig>(in);
}

// Returns the text form of the config, so a test can look at the raw escaping and parse it again.
wxString Saved(wxFileConfig& config)
{
    wxStringOutputStream out;
    config.Save(out);
    return out.GetString();
}
}

TEST(WholeNumber, AcceptsOnlyWholeNumbersInRange)
{
    struct Case
    {
        const char* text;
        std::optional<long> expected;
    };
    // The range is 1 to 65535, so 0 and 65536 sit just outside it. Outer blanks and a leading plus
    // are accepted, while inner blanks, trailing letters, hex and fractions reject the whole text.
    const Case cases[] = {
        {"8080", 8080},      {"  8080  ", 8080}, {"\t1\t", 1},         {"65535", 65535},
        {"+22", 22},         {"0", std::nullopt}, {"65536", std::nullopt},
        {"70000", std::nullopt}, {"-80", std::nullopt}, {"-", std::nullopt},
        {"", std::nullopt},  {"   ", std::nullopt}, {"abc", std::nullopt},
        {"8080abc", std::nullopt}, {"80 80", std::nullopt}, {"0x50", std::nullopt},
        {"99999999999999999999999", std::nullopt}, {"8.5", std::nullopt},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(ParseWholeNumber(c.text, 1, 65535), c.expected) << "text: '" << c.text << "'";
        // ParsePort has to accept and reject the same texts; only the presence of a value is
        // compared here.
        EXPECT_EQ(ParsePort(c.text).has_value(), c.expected.has_value()) << "text: '" << c.text << "'";
    }
}

// Unlike ports, zero and negative codes are kept. A missing entry, text, or a number too large for
// a 32-bit int such as 99999999999 gives kLanguageNotChosen.
TEST(WholeNumber, LanguageCodeKeepsAnyIntAndDefaultsToNotChosen)
{
    EXPECT_EQ(ReadLanguageCode(*ConfigFrom("langue=80\n")), 80);
    EXPECT_EQ(ReadLanguageCode(*ConfigFrom("langue=0\n")), 0);
    EXPECT_EQ(ReadLanguageCode(*ConfigFrom("langue=-7\n")), -7);
    EXPECT_EQ(ReadLanguageCode(*ConfigFrom("")), kLanguageNotChosen);
    EXPECT_EQ(ReadLanguageCode(*ConfigFrom("langue=fr\n")), kLanguageNotChosen);
    EXPECT_EQ(ReadLanguageCode(*ConfigFrom("langue=99999999999\n")), kLanguageNotChosen);
}

TEST(SizePresets, DefaultsAreWrittenWhenTheFirstWidthIsUnreadable)
{
    for (const char* text : {"", "taille0x=abc\n", "taille0x=0\n", "taille0x=-640\n",
                             "taille0x=20000\n"})
    {
        auto config = ConfigFrom(text);
        SizeHolders holders;
        const auto presets = ReadSizePresets(*config, holders);
        EXPECT_EQ(presets, DefaultSizePresets()) << text;
        EXPECT_EQ(presets.size(), 9u);
        EXPECT_EQ(presets[3], wxSize(800, 600));
        EXPECT_EQ(presets[4], wxSize(800, 600));
        // After the defaults are read, the holders contain the last of the nine presets, 1280x960.
        EXPECT_EQ(holders.largeur, 1280);
        EXPECT_EQ(holders.hauteur, 960);
        long value = 0;
        // The defaults must also land in the config itself, not just in the returned list.
        EXPECT_TRUE(config->Read("taille8y", &value));
        EXPECT_EQ(value, 960);
    }
}

TEST(SizePresets, ListEndsAtTheFirstUnreadableWidth)
{
    struct Case
    {
        const char* text;
        std::vector<wxSize> expected;
    };
    const Case cases[] = {
        // One preset only; the defaults are not written over it.
        {"taille0x=100\ntaille0y=50\n", {{100, 50}}},
        // A gap ends the list; what follows stays in the file but is not read.
        {"taille0x=1\ntaille0y=2\ntaille1x=3\ntaille1y=4\ntaille3x=5\ntaille3y=6\n",
         {{1, 2}, {3, 4}}},
        // A missing or unreadable height repeats the height before it.
        {"taille0x=10\ntaille0y=20\ntaille1x=30\ntaille2x=50\ntaille2y=huge\n",
         {{10, 20}, {30, 20}, {50, 20}}},
        // Out-of-range widths count as unreadable.
        {"taille0x=10\ntaille0y=20\ntaille1x=16385\ntaille1y=20\n", {{10, 20}}},
        {"taille0x=10\ntaille0y=20\ntaille1x=-5\ntaille1y=20\n", {{10, 20}}},
        // Blanks around numbers are fine.
        {"taille0x= 320 \ntaille0y=240  \n", {{320, 240}}},
    };
    for (const Case& c : cases)
    {
        auto config = ConfigFrom(c.text);
        SizeHolders holders;
        EXPECT_EQ(ReadSizePresets(*config, holders), c.expected) << c.text;
        // An entry for the ninth preset would appear only if the defaults had been written, so its
        // absence shows that a readable first width prevents that.
        EXPECT_FALSE(config->HasEntry("taille8x")) << "defaults written over " << c.text;
    }
}

// With taille0x missing, the defaults replace entries 0 to 8, including the stray taille0y=7 and
// taille3x=1. Entry 9 is untouched and now follows without a gap, so the list has ten sizes.
TEST(SizePresets, DefaultsOverwriteOnlyTheFirstNine)
{
    auto config = ConfigFrom("taille0y=7\ntaille3x=1\ntaille9x=1920\ntaille9y=1080\n");
    SizeHolders holders;
    const auto presets = ReadSizePresets(*config, holders);
    ASSERT_EQ(presets.size(), 10u);
    EXPECT_EQ(presets[0], wxSize(160, 120));
    EXPECT_EQ(presets[3], wxSize(800, 600));
    EXPECT_EQ(presets[9], wxSize(1920, 1080));
}

TEST(SizePresets, FirstHeightUnreadableTakesTheHolderDefault)
{
    auto config = ConfigFrom("taille0x=100\n");
    SizeHolders holders;
    const auto presets = ReadSizePresets(*config, holders);
    ASSERT_EQ(presets.size(), 1u);
    // No earlier height exists to repeat, so the initial hauteur applies. It is taken from a fresh
    // SizeHolders because the one passed in may have changed during the read.
    EXPECT_EQ(presets[0], wxSize(100, SizeHolders().hauteur));
    EXPECT_TRUE(IsValidVideoSize(presets[0]));
}

TEST(VideoSize, ReadsIntoTheHoldersAndFindsTheLastEqualPreset)
{
    struct Case
    {
        const char* text;
        wxSize size;
        int index;
    };
    const int initial = kInitialSizeIndex;
    // None of these texts has a taille0x, so the default presets apply. 800x600 stands at both 3
    // and 4, and the expected 4 shows that the last match wins. A size that equals no preset, such
    // as 1000x500, gives back the fallback index.
    const Case cases[] = {
        {"largeurVideo=800\nhauteurVideo=600\n", {800, 600}, 4},
        {"largeurVideo=640\nhauteurVideo=480\n", {640, 480}, 2},
        {"", {1280, 960}, 8},
        {"largeurVideo=320\n", {320, 960}, initial},
        {"hauteurVideo=720\n", {1280, 720}, 7},
        {"largeurVideo=1000\nhauteurVideo=500\n", {1000, 500}, initial},
        {"largeurVideo=0\nhauteurVideo=-3\n", {1280, 960}, 8},
        {"largeurVideo=99999\nhauteurVideo=abc\n", {1280, 960}, 8},
    };
    for (const Case& c : cases)
    {
        auto config = ConfigFrom(c.text);
        SizeHolders holders;
        // Must run before ReadVideoSize with the same holders: it leaves 1280x960 there, and an
        // unreadable width or height keeps that value. With only largeurVideo=320 the result is
        // therefore 320x960.
        const auto presets = ReadSizePresets(*config, holders);
        const wxSize size = ReadVideoSize(*config, holders);
        EXPECT_EQ(size, c.size) << c.text;
        EXPECT_EQ(FindPresetIndex(presets, size, initial), c.index) << c.text;
    }
}

TEST(SettingsText, EscapedValuesRoundTrip)
{
    auto config = ConfigFrom("");
    const wxString folder = "C:\\videos\\ with \"quotes\"\t/";
    config->Write("RepertoireVideo", folder);
    const wxString saved = Saved(*config);
    // In the file each backslash is doubled; the literal doubles them once more for C++.
    EXPECT_NE(saved.Find("C:\\\\videos\\\\"), wxNOT_FOUND) << saved;

    // Parsing into a second config makes the value come from the saved text rather than from the
    // first object's memory.
    wxStringInputStream in(saved);
    wxFileConfig reread(in);
    wxString back;
    ASSERT_TRUE(reread.Read("RepertoireVideo", &back));
    EXPECT_EQ(back, folder);
}

TEST(Pickers, FolderGetsExactlyOneSeparatorAppended)
{
    EXPECT_EQ(WithTrailingSeparator("/home/me/Videos"), "/home/me/Videos/");
    // The separator is added without looking at the end of the path, so the root becomes two
    // slashes.
    EXPECT_EQ(WithTrailingSeparator("/"), "//");
    EXPECT_EQ(WithTrailingSeparator("/tmp/with blank"), "/tmp/with blank/");
}

TEST(Pickers, EncoderFilterListsTheBareLinuxName)
{
    const wxString wildcard = EncoderWildcard();
    EXPECT_NE(wildcard.Find("ffmpeg.*"), wxNOT_FOUND);
    // A plain search for ffmpeg would already match inside "ffmpeg.*", so the filter is split and
    // the bare name must be an entry of its own. Only semicolons split, so a name next to a "|"
    // would not match.
    wxArrayString patterns = wxSplit(wildcard, ';');
    EXPECT_NE(patterns.Index("ffmpeg"), wxNOT_FOUND);
}

TEST(SizeFormat, PresetLabels)
{
    EXPECT_EQ(FormatSize(wxSize(160, 120)), "160x120");
    EXPECT_EQ(FormatSize(wxSize(1280, 960)), "1280x960");
}
