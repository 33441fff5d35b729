// The sound keys of the settings file, and the items of the Settings
// dialog's choice of sound source.
#include "settings/sound_settings.h"
#include "settings/sound_source_choice.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/sstream.h>

#include <memory>

namespace
{
// Parses the text as a settings file held in memory, with no file name behind it, so a test can
// read and write keys without touching the user's settings on disk.
std::unique_ptr<wxFileConfig> ConfigFrom(const char* text)
{
    wxStringInputStream in(wxString::FromUTF8(text));
    // The constructor reads the stream to its end, so the config may outlive this local stream.
    return std::make_unique<wxFileConfig>(in);
}
}

TEST(SoundSettings, ReadWithDefaultsForAnythingUnreadable)
{
    struct Case
    {
        const char* text;
        bool record;
        const char* source;
    };
    // Only 1 turns recording on: 2, yes and an empty value all read as false. The source is read
    // on its own, so it survives recording being off, and spaces round either value do not count.
    const Case cases[] = {
        // A settings file from before sound: video only, default source.
        {"langue=0\nindPort=8765\n", false, ""},
        {"enregistrerSon=1\n", true, ""},
        {"enregistrerSon=0\nsourceSon=alsa_input.usb-mic\n", false, "alsa_input.usb-mic"},
        {"enregistrerSon= 1 \nsourceSon= tarvion_test.monitor \n", true, "tarvion_test.monitor"},
        {"enregistrerSon=2\n", false, ""},
        {"enregistrerSon=yes\n", false, ""},
        {"enregistrerSon=\nsourceSon=\n", false, ""},
    };
    for (const Case& c : cases)
    {
        // The config is a temporary that dies with this statement, so the settings must hold their
        // own copies of what was read.
        const SoundSettings settings = ReadSoundSettings(*ConfigFrom(c.text));
        EXPECT_EQ(settings.record, c.record) << c.text;
        EXPECT_EQ(settings.source, c.source) << c.text;
    }
}

TEST(SoundSettings, WrittenValuesReadBack)
{
    auto config = ConfigFrom("");
    WriteSoundSettings(*config, {true, "Monitor of Speakers"});
    const SoundSettings back = ReadSoundSettings(*config);
    EXPECT_TRUE(back.record);
    EXPECT_EQ(back.source, "Monitor of Speakers");
    // Written over the first values in the same config: a write that skipped false or an empty
    // source would leave true and the monitor's name to be read back.
    WriteSoundSettings(*config, {false, ""});
    EXPECT_FALSE(ReadSoundSettings(*config).record);
    EXPECT_EQ(ReadSoundSettings(*config).source, "");
}

TEST(SoundSourceChoice, DefaultFirstThenDescriptionsMappedToNames)
{
    // Two sources share a description and one has none, the two cases where a description alone
    // cannot serve as a label.
    const std::vector<SoundSource> sources = {
        {"alsa_input.pci-0000_00_1f.3.analog-stereo", "Built-in Audio Analogue Stereo", false},
        {"alsa_output.pci-0000_00_1f.3.analog-stereo.monitor",
         "Monitor of Built-in Audio Analogue Stereo", true},
        {"alsa_input.usb-A.mono", "USB Microphone", false},
        {"alsa_input.usb-B.mono", "USB Microphone", false},
        {"bare", "", false},
    };
    struct Case
    {
        const char* name;
        wxString stored;
        std::vector<std::pair<wxString, wxString>> expected;  // label, source
    };
    const std::vector<std::pair<wxString, wxString>> listed = {
        {"Default", ""},
        {"Built-in Audio Analogue Stereo", "alsa_input.pci-0000_00_1f.3.analog-stereo"},
        {"Monitor of Built-in Audio Analogue Stereo",
         "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor"},
        {"USB Microphone (alsa_input.usb-A.mono)", "alsa_input.usb-A.mono"},
        {"USB Microphone (alsa_input.usb-B.mono)", "alsa_input.usb-B.mono"},
        {"bare", "bare"},
    };
    // A stored name that no source bears gets an item of its own at the end, seven instead of six,
    // so the stored choice still shows.
    auto withUnplugged = listed;
    withUnplugged.push_back({"alsa_input.usb-C.mono (not connected)", "alsa_input.usb-C.mono"});
    const Case cases[] = {
        {"default stored", "", listed},
        {"listed source stored", "alsa_input.usb-B.mono", listed},
        {"unplugged source stored", "alsa_input.usb-C.mono", withUnplugged},
        {"no sources at all", "", {{"Default", ""}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto items = SourceChoiceItems(
            std::string(c.name) == "no sources at all" ? std::vector<SoundSource>() : sources,
            c.stored);
        ASSERT_EQ(items.size(), c.expected.size());
        for (size_t n = 0; n < items.size(); ++n)
        {
            EXPECT_EQ(items[n].label, c.expected[n].first) << n;
            EXPECT_EQ(items[n].source, c.expected[n].second) << n;
        }
    }
}
