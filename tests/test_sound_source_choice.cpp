// The Settings dialog's choice of sound source: "Default" first, then the
// server's sources by their descriptions, each standing for its name.
#include "settings/sound_source_choice.h"

#include <gtest/gtest.h>

TEST(SoundSourceChoice, DefaultFirstThenDescriptionsMappedToNames)
{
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
    // Both USB microphones carry their name in brackets, the first as well as the second, since
    // the description alone would not tell them apart; the source without a description is
    // labelled by its name. The sources keep the order they were given in.
    const std::vector<std::pair<wxString, wxString>> listed = {
        {"Default", ""},
        {"Built-in Audio Analogue Stereo", "alsa_input.pci-0000_00_1f.3.analog-stereo"},
        {"Monitor of Built-in Audio Analogue Stereo",
         "alsa_output.pci-0000_00_1f.3.analog-stereo.monitor"},
        {"USB Microphone (alsa_input.usb-A.mono)", "alsa_input.usb-A.mono"},
        {"USB Microphone (alsa_input.usb-B.mono)", "alsa_input.usb-B.mono"},
        {"bare", "bare"},
    };
    auto withUnplugged = listed;
    withUnplugged.push_back({"alsa_input.usb-C.mono (not connected)", "alsa_input.usb-C.mono"});
    // An empty stored name adds no item, nor does a listed one such as alsa_input.usb-B.mono;
    // alsa_input.usb-C.mono, absent from the sources, adds a seventh.
    const Case cases[] = {
        {"default stored", "", listed},
        {"listed source stored", "alsa_input.usb-B.mono", listed},
        {"unplugged source stored", "alsa_input.usb-C.mono", withUnplugged},
        {"no sources at all", "", {{"Default", ""}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The empty list is picked by the case's name, so changing that text in the table alone
        // would pass all five sources here.
        const auto items = SourceChoiceItems(
            std::string(c.name) == "no sources at all" ? std::vector<SoundSource>() : sources,
            c.stored);
        // Stops the test on a mismatch, as the loop uses one index for both lists and would run
        // past the end of a shorter expected one.
        ASSERT_EQ(items.size(), c.expected.size());
        for (size_t n = 0; n < items.size(); ++n)
        {
            EXPECT_EQ(items[n].label, c.expected[n].first) << n;
            EXPECT_EQ(items[n].source, c.expected[n].second) << n;
        }
    }
}
