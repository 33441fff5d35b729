// The settings value through a real settings file on disk: every key written
// and read back, defaults for what the file lacks, a file that is a link, a
// configuration folder that does not exist yet, and a file that cannot be
// written.
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"
#include "ini_text.h"

#include <gtest/gtest.h>

#include <wx/fileconf.h>
#include <wx/ffile.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/sstream.h>
#include <wx/utils.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>

namespace
{
// The toolkit's standard paths need an application object.
wxInitializer toolkit;

class SettingsFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = wxFileName::CreateTempFileName("tarvion-settings-");
        wxRemoveFile(m_dir);
        ASSERT_TRUE(wxMkdir(m_dir));
    }
    void TearDown() override { wxFileName::Rmdir(m_dir, wxPATH_RMDIR_RECURSIVE); }

    static void Write(const wxString& path, const std::string& text)
    {
        wxFFile file(path, "wb");
        ASSERT_TRUE(file.IsOpened()) << path;
        file.Write(text.data(), text.size());
    }

    static std::string Read(const wxString& path)
    {
        wxFFile file(path, "rb");
        std::string text;
        if (file.IsOpened())
        {
            text.resize(file.Length());
            file.Read(text.data(), text.size());
        }
        return text;
    }

    static SettingsDefaults SomeDefaults()
    {
        SettingsDefaults defaults;
        defaults.encoderPath = "/opt/bin/ffmpeg";
        defaults.videoFolder = "/home/someone/Videos/";
        defaults.screenSize = wxSize(1920, 1080);
        return defaults;
    }

    wxString m_dir;
};

// Counts the failures (errors and warnings) logged while it lives.
class ErrorCounter : public wxLog
{
public:
    ErrorCounter() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~ErrorCounter() override { wxLog::SetActiveTarget(m_previous); }
    int errors = 0;
    wxString last;
    std::vector<wxString> all;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Warning)
        {
            ++errors;
            last = msg;
            all.push_back(msg);
        }
    }

private:
    wxLog* m_previous;
};
}

TEST_F(SettingsFileTest, EveryKeyRoundTripsThroughTheFile)
{
    const wxString path = m_dir + "/wxTarvion.ini";
    Settings written;
    written.language = 80;
    written.encoderPath = "/usr/bin/ff&mpeg with \"quotes\"\\";
    written.port = 4321;
    written.videoFolder = " /srv/videos/ ";
    written.videoSize = wxSize(1000, 500);
    written.origin = wxPoint(1600, 20);
    written.showPointer = true;
    written.recordSound = true;
    written.soundSource = "alsa_input.usb-Mic-00.analog-stereo";
    written.portalToken = "4b1f0c2e-8d7a-4e55-9d1c-0a6f5e2b7c11";
    written.framesPerSecond = 50;
    written.quality = VideoQuality::Standard;
    {
        SettingsFile file(path);
        ASSERT_TRUE(file.Save(written, {SettingKey::Language, SettingKey::EncoderPath,
                                        SettingKey::Port, SettingKey::VideoFolder,
                                        SettingKey::VideoSize, SettingKey::Origin,
                                        SettingKey::ShowPointer, SettingKey::RecordSound,
                                        SettingKey::SoundSource, SettingKey::PortalToken,
                                        SettingKey::FrameRate, SettingKey::Quality}));
    }

    auto keys = ParseIni(Read(path));
    EXPECT_EQ(keys["langue"], "80");
    EXPECT_EQ(keys["indPort"], "4321");
    EXPECT_EQ(keys["largeurVideo"], "1000");
    EXPECT_EQ(keys["hauteurVideo"], "500");
    EXPECT_EQ(keys["origineX"], "1600");
    EXPECT_EQ(keys["origineY"], "20");
    EXPECT_EQ(keys["afficherCurseur"], "1");
    EXPECT_EQ(keys["enregistrerSon"], "1");
    EXPECT_EQ(keys["sourceSon"], "alsa_input.usb-Mic-00.analog-stereo");
    EXPECT_EQ(keys["jetonPortail"], "4b1f0c2e-8d7a-4e55-9d1c-0a6f5e2b7c11");
    EXPECT_EQ(keys["imagesParSeconde"], "50");
    EXPECT_EQ(keys["qualiteVideo"], "0");
    EXPECT_EQ(keys.size(), 14u) << Read(path);

    SettingsFile reopened(path);
    const LoadedSettings loaded = LoadSettings(reopened.Config(), SomeDefaults());
    const Settings& read = loaded.settings;
    EXPECT_EQ(read.language, written.language);
    EXPECT_EQ(read.encoderPath, written.encoderPath);
    EXPECT_EQ(read.port, written.port);
    EXPECT_EQ(read.videoFolder, written.videoFolder);
    EXPECT_EQ(read.videoSize, written.videoSize);
    EXPECT_EQ(read.origin, written.origin);
    EXPECT_EQ(read.showPointer, written.showPointer);
    EXPECT_EQ(read.recordSound, written.recordSound);
    EXPECT_EQ(read.soundSource, written.soundSource);
    EXPECT_EQ(read.portalToken, written.portalToken);
    EXPECT_EQ(read.framesPerSecond, written.framesPerSecond);
    EXPECT_EQ(read.quality, written.quality);
    EXPECT_EQ(read.presets.size(), 9u);
    EXPECT_EQ(read.sizeIndex, kInitialSizeIndex);  // 1000x500 is no preset
    EXPECT_FALSE(loaded.encoderPathMissing || loaded.portMissing || loaded.videoFolderMissing ||
                 loaded.videoSizeMissing);
}

TEST_F(SettingsFileTest, ValuesAreReadExactlyAsWritten)
{
    // What the environment would put in place of a variable's name.
    wxSetEnv("TARVION_TEST_VARIABLE", "from the environment");
    const wxString path = m_dir + "/wxTarvion.ini";
    for (const wxString& value :
         {wxString("/srv/vid$HOME/"), wxString("${TARVION_TEST_VARIABLE}"),
          wxString("$TARVION_TEST_VARIABLE/x"), wxString("${unclosed"), wxString("a\\$HOME")})
    {
        SCOPED_TRACE(value.utf8_string());
        // Written by the program, and written by hand.
        Settings written;
        written.encoderPath = value;
        written.videoFolder = value;
        written.soundSource = value;
        {
            SettingsFile file(path);
            ASSERT_TRUE(file.Save(written, {SettingKey::EncoderPath, SettingKey::VideoFolder,
                                            SettingKey::SoundSource}));
        }
        const wxString byHand = m_dir + "/byhand.ini";
        Write(byHand, "cmdFFMPEG=" + value.utf8_string() + "\n");

        SettingsFile reopened(path);
        const Settings read = LoadSettings(reopened.Config(), SomeDefaults()).settings;
        EXPECT_EQ(read.encoderPath, value);
        EXPECT_EQ(read.videoFolder, value);
        EXPECT_EQ(read.soundSource, value);
        if (!value.Contains("\\"))  // a backslash in the file escapes the next character
        {
            SettingsFile handWritten(byHand);
            EXPECT_EQ(LoadSettings(handWritten.Config(), SomeDefaults()).settings.encoderPath,
                      value);
        }
    }
    wxUnsetEnv("TARVION_TEST_VARIABLE");
}

// Every row of the key table through a real file: written under its name
// by its group, read back into the same place; a key read as it stands takes
// its default for a value outside its range or no number at all.
TEST_F(SettingsFileTest, EveryKeyOfTheTableRoundTripsAndKeepsToItsRange)
{
    const wxString path = m_dir + "/wxTarvion.ini";
    const auto load = [&] {
        SettingsFile file(path);
        return LoadSettings(file.Config(), SomeDefaults()).settings;
    };
    for (const SettingsKeyInfo& key : SettingsKeys())
    {
        SCOPED_TRACE(key.name);
        Settings written;
        written.videoSize = wxSize(1000, 500);  // a size that is stored
        if (key.type == KeyType::Text)
            key.setText(written, "a value");
        else
            key.setNumber(written, key.max);
        wxRemoveFile(path);
        {
            SettingsFile file(path);
            ASSERT_TRUE(file.Save(written, {key.group}));
        }
        EXPECT_EQ(ParseIni(Read(path)).count(key.name), 1u) << Read(path);
        const Settings read = load();
        if (key.type == KeyType::Text)
            EXPECT_EQ(key.text(read), "a value");
        else
            EXPECT_EQ(key.number(read), key.max);

        if (!key.plain || key.type == KeyType::Text)
            continue;
        if (key.type == KeyType::Choice)
        {
            // Each word reads as its place; a word the key does not take,
            // a place's number or a word in other letters, as the default.
            for (long place = key.min; place <= key.max; ++place)
            {
                Write(path, std::string(key.name) + "=" +
                                (*key.choices)[static_cast<size_t>(place)].utf8_string() + "\n");
                EXPECT_EQ(key.number(load()), place);
            }
            for (const std::string& value : {std::string("x1"), std::to_string(key.max),
                                             (*key.choices)[0].Upper().utf8_string()})
            {
                Write(path, std::string(key.name) + "=" + value + "\n");
                EXPECT_EQ(key.number(load()), key.defaultValue) << value;
            }
            continue;
        }
        for (const std::string& value :
             {std::to_string(key.max + 1), std::to_string(key.min - 1), std::string("x1")})
        {
            Write(path, std::string(key.name) + "=" + value + "\n");
            EXPECT_EQ(key.number(load()), key.defaultValue) << value;
        }
        Write(path, std::string(key.name) + "=" + std::to_string(key.min) + "\n");
        EXPECT_EQ(key.number(load()), key.min);
        // A range with holes: a value in a hole is as damaged as one outside.
        for (long value = key.min; key.accepts && value <= key.max; ++value)
        {
            Write(path, std::string(key.name) + "=" + std::to_string(value) + "\n");
            EXPECT_EQ(key.number(load()), key.accepts(value) ? value : key.defaultValue) << value;
        }
    }
    // Every part of the settings value that is written has its keys.
    std::set<SettingKey> groups;
    for (const SettingsKeyInfo& key : SettingsKeys())
        groups.insert(key.group);
    EXPECT_EQ(groups.size(), static_cast<size_t>(SettingKey::GifLimits) + 1);
}

TEST_F(SettingsFileTest, WhatTheFileLacksTakesTheDefaultsInMemoryOnly)
{
    struct Case
    {
        const char* name;
        const char* text;
        Settings expected;  // the fields compared below
        bool encoderMissing, portMissing, folderMissing;
    };
    Settings today;  // a file from before the area, pointer and sound keys
    today.encoderPath = "/usr/bin/ffmpeg";
    today.port = 9000;
    today.videoFolder = "/v/";
    today.videoSize = wxSize(640, 480);
    Settings empty = today;
    empty.encoderPath = "/opt/bin/ffmpeg";
    empty.port = kDefaultPort;
    empty.videoFolder = "/home/someone/Videos/";
    empty.videoSize = wxSize(1280, 960);  // the last preset, which fits the screen
    Settings damaged = today;

    const Case cases[] = {
        {"today's file",
         "cmdFFMPEG=/usr/bin/ffmpeg\nindPort=9000\nRepertoireVideo=/v/\nlargeurVideo=640\n"
         "hauteurVideo=480\n",
         today, false, false, false},
        {"nothing", "", empty, true, true, true},
        {"new keys out of range",
         "cmdFFMPEG=/usr/bin/ffmpeg\nindPort=9000\nRepertoireVideo=/v/\nlargeurVideo=640\n"
         "hauteurVideo=480\norigineX=-5\norigineY=99999\nafficherCurseur=2\nenregistrerSon=yes\n",
         damaged, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        wxStringInputStream in(c.text);
        wxFileConfig config(in);
        const LoadedSettings loaded = LoadSettings(config, SomeDefaults());
        const Settings& s = loaded.settings;
        EXPECT_EQ(s.encoderPath, c.expected.encoderPath);
        EXPECT_EQ(s.port, c.expected.port);
        EXPECT_EQ(s.videoFolder, c.expected.videoFolder);
        EXPECT_EQ(s.videoSize, c.expected.videoSize);
        EXPECT_EQ(s.origin, wxPoint(0, 0));
        EXPECT_FALSE(s.showPointer);
        EXPECT_FALSE(s.recordSound);
        EXPECT_EQ(s.soundSource, "");
        EXPECT_EQ(s.framesPerSecond, 20);
        EXPECT_EQ(s.quality, VideoQuality::High);
        EXPECT_EQ(s.videoFormat, VideoFormat::Mp4);
        EXPECT_EQ(s.gif.framesPerSecond, 15);
        EXPECT_EQ(s.gif.width, 960);
        EXPECT_TRUE(loaded.unknownValues.empty());
        EXPECT_EQ(loaded.encoderPathMissing, c.encoderMissing);
        EXPECT_EQ(loaded.portMissing, c.portMissing);
        EXPECT_EQ(loaded.videoFolderMissing, c.folderMissing);

        // The defaults are not written: only the presets, as always.
        wxStringOutputStream out;
        config.Save(out);
        EXPECT_EQ(out.GetString().Find("/opt/bin/ffmpeg"), wxNOT_FOUND);
        EXPECT_EQ(out.GetString().Find("Videos"), wxNOT_FOUND);
    }
}

TEST_F(SettingsFileTest, AMissingSizeIsOneTheScreenCanShow)
{
    const std::vector<wxSize>& presets = DefaultSizePresets();
    struct Case
    {
        wxSize size, screen, expected;
    };
    const Case cases[] = {
        {{1280, 960}, {1920, 1080}, {1280, 960}},  // fits: kept
        {{1280, 960}, {1024, 768}, {1024, 768}},   // the largest preset that fits
        {{1280, 960}, {1280, 800}, {1280, 720}},
        {{1280, 960}, {800, 600}, {800, 600}},
        {{1280, 960}, {100, 100}, {100, 100}},     // no preset fits: the screen
        {{1280, 960}, {0, 0}, {1280, 960}},        // screen unknown
    };
    for (const Case& c : cases)
        EXPECT_EQ(SizeThatFits(c.size, presets, c.screen), c.expected) << c.screen.x;

    // A stored size is the user's: kept even when larger than the screen.
    wxStringInputStream in("largeurVideo=1280\nhauteurVideo=960\n");
    wxFileConfig config(in);
    SettingsDefaults small = SomeDefaults();
    small.screenSize = wxSize(800, 600);
    EXPECT_EQ(LoadSettings(config, small).settings.videoSize, wxSize(1280, 960));
    wxStringInputStream none("");
    wxFileConfig fresh(none);
    const LoadedSettings loaded = LoadSettings(fresh, small);
    EXPECT_EQ(loaded.settings.videoSize, wxSize(800, 600));
    EXPECT_EQ(loaded.settings.sizeIndex, 4);
    EXPECT_TRUE(loaded.videoSizeMissing);
}

TEST_F(SettingsFileTest, ALinkedFileStaysALinkAndItsTargetIsWritten)
{
    // Dotfiles kept in a folder of their own, linked from the configuration
    // folder, through a relative link and a chain of two links.
    ASSERT_TRUE(wxMkdir(m_dir + "/dotfiles"));
    ASSERT_TRUE(wxMkdir(m_dir + "/config"));
    const wxString target = m_dir + "/dotfiles/tarvion.ini";
    Write(target, "langue=58\nindPort=1234\n");
    ASSERT_EQ(symlink("../dotfiles/tarvion.ini", (m_dir + "/config/middle.ini").fn_str()), 0);
    const wxString link = m_dir + "/config/wxTarvion.ini";
    ASSERT_EQ(symlink((m_dir + "/config/middle.ini").fn_str(), link.fn_str()), 0);

    SettingsFile file(link);
    EXPECT_EQ(file.Path(), target);
    Settings s = LoadSettings(file.Config(), SomeDefaults()).settings;
    EXPECT_EQ(s.port, 1234);
    s.port = 4000;
    ASSERT_TRUE(file.Save(s, {SettingKey::Port}));

    struct stat info{};
    ASSERT_EQ(lstat(link.fn_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(lstat((m_dir + "/config/middle.ini").fn_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ParseIni(Read(target))["indPort"], "4000");
    EXPECT_EQ(ParseIni(Read(target))["langue"], "58");

    // A link to a file not made yet: the file is made where it leads.
    const wxString dangling = m_dir + "/config/dangling.ini";
    ASSERT_EQ(symlink((m_dir + "/dotfiles/new/later.ini").fn_str(), dangling.fn_str()), 0);
    SettingsFile later(dangling);
    ASSERT_TRUE(later.Save(s, {SettingKey::Port}));
    ASSERT_EQ(lstat(dangling.fn_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ParseIni(Read(m_dir + "/dotfiles/new/later.ini"))["indPort"], "4000");
}

TEST_F(SettingsFileTest, TheFolderIsMadeOnTheFirstWrite)
{
    const wxString path = m_dir + "/home/.config/wxTarvion.ini";
    SettingsFile file(path);
    Settings s;
    s.language = 0;
    ASSERT_TRUE(file.Save(s, {SettingKey::Language}));
    EXPECT_EQ(ParseIni(Read(path))["langue"], "0");
}

TEST_F(SettingsFileTest, AFileThatCannotBeSavedIsReportedOnceWithWhereAndWhy)
{
    // A plain file where the folder should be: no user, root included, can
    // make a folder there.
    Write(m_dir + "/not-a-folder", "");
    const wxString path = m_dir + "/not-a-folder/wxTarvion.ini";
    SettingsFile file(path);
    ErrorCounter log;
    Settings s;
    s.port = 5000;
    EXPECT_FALSE(file.Save(s, {SettingKey::Port}));
    EXPECT_FALSE(file.Save(s, {SettingKey::Port}));
    EXPECT_EQ(log.errors, 1);
    EXPECT_NE(log.last.Find(path), wxNOT_FOUND) << log.last;
    EXPECT_NE(log.last.Find("cannot be created"), wxNOT_FOUND) << log.last;
    // The settings go on in memory.
    EXPECT_EQ(LoadSettings(file.Config(), SomeDefaults()).settings.port, 5000);
}

TEST_F(SettingsFileTest, SoundKeysReadWithDefaultsForAnythingUnreadable)
{
    const struct
    {
        const char* text;
        bool record;
        const char* source;
    } cases[] = {
        {"langue=0\nindPort=8765\n", false, ""},
        {"enregistrerSon=1\n", true, ""},
        {"enregistrerSon=0\nsourceSon=alsa_input.usb-mic\n", false, "alsa_input.usb-mic"},
        {"enregistrerSon= 1 \nsourceSon= tarvion_test.monitor \n", true, "tarvion_test.monitor"},
        {"enregistrerSon=2\n", false, ""},
        {"enregistrerSon=yes\n", false, ""},
        {"enregistrerSon=\nsourceSon=\n", false, ""},
    };
    for (const auto& c : cases)
    {
        wxStringInputStream in(c.text);
        wxFileConfig config(in);
        const Settings s = LoadSettings(config, SomeDefaults()).settings;
        EXPECT_EQ(s.recordSound, c.record) << c.text;
        EXPECT_EQ(s.soundSource, c.source) << c.text;
    }
}

// The frame rate takes only the rates offered and the quality its three
// levels; anything else in the file is damaged and gives today's 20 frames
// per second at High quality.
TEST_F(SettingsFileTest, FrameRateAndQualityReadWithDefaultsForAnythingDamaged)
{
    const struct
    {
        const char* text;
        int framesPerSecond;
        VideoQuality quality;
    } cases[] = {
        {"langue=0\nindPort=8765\n", 20, VideoQuality::High},
        {"imagesParSeconde=30\nqualiteVideo=0\n", 30, VideoQuality::Standard},
        {"imagesParSeconde= 60 \nqualiteVideo= 2 \n", 60, VideoQuality::VeryHigh},
        {"imagesParSeconde=15\nqualiteVideo=1\n", 15, VideoQuality::High},
        {"imagesParSeconde=24\n", 24, VideoQuality::High},
        {"imagesParSeconde=25\n", 25, VideoQuality::High},
        {"imagesParSeconde=50\n", 50, VideoQuality::High},
        // Between the rates offered, outside them, not a whole number.
        {"imagesParSeconde=16\nqualiteVideo=3\n", 20, VideoQuality::High},
        {"imagesParSeconde=29\nqualiteVideo=-1\n", 20, VideoQuality::High},
        {"imagesParSeconde=0\nqualiteVideo=high\n", 20, VideoQuality::High},
        {"imagesParSeconde=-30\nqualiteVideo=1.5\n", 20, VideoQuality::High},
        {"imagesParSeconde=120\nqualiteVideo=\n", 20, VideoQuality::High},
        {"imagesParSeconde=29.97\n", 20, VideoQuality::High},
        {"imagesParSeconde=30fps\n", 20, VideoQuality::High},
        {"imagesParSeconde=\n", 20, VideoQuality::High},
    };
    for (const auto& c : cases)
    {
        wxStringInputStream in(c.text);
        wxFileConfig config(in);
        const Settings s = LoadSettings(config, SomeDefaults()).settings;
        EXPECT_EQ(s.framesPerSecond, c.framesPerSecond) << c.text;
        EXPECT_EQ(s.quality, c.quality) << c.text;
    }
}

// The encoder's speed is chosen for each recording unless the file forces
// one; a value that is not one of the four is damaged and leaves the choice
// to the program, as a file without the key does.
TEST_F(SettingsFileTest, EncoderSpeedIsAutomaticUnlessTheFileForcesOne)
{
    const struct
    {
        const char* text;
        EncoderSpeedSetting speed;
    } cases[] = {
        {"langue=0\nindPort=8765\n", EncoderSpeedSetting::Automatic},
        {"vitesseEncodage=0\n", EncoderSpeedSetting::Automatic},
        {"vitesseEncodage=1\n", EncoderSpeedSetting::VeryFast},
        {"vitesseEncodage= 2 \n", EncoderSpeedSetting::SuperFast},
        {"vitesseEncodage=3\n", EncoderSpeedSetting::UltraFast},
        {"vitesseEncodage=4\n", EncoderSpeedSetting::Automatic},
        {"vitesseEncodage=-1\n", EncoderSpeedSetting::Automatic},
        {"vitesseEncodage=ultrafast\n", EncoderSpeedSetting::Automatic},
        {"vitesseEncodage=1.5\n", EncoderSpeedSetting::Automatic},
        {"vitesseEncodage=\n", EncoderSpeedSetting::Automatic},
    };
    for (const auto& c : cases)
    {
        wxStringInputStream in(c.text);
        wxFileConfig config(in);
        const Settings s = LoadSettings(config, SomeDefaults()).settings;
        EXPECT_EQ(s.encoderSpeed, c.speed) << c.text;
        // Nothing else of the recording changes with it.
        EXPECT_EQ(s.framesPerSecond, kDefaultFramesPerSecond) << c.text;
        EXPECT_EQ(s.quality, VideoQuality::High) << c.text;
    }
}

// The format is one of four words; any other is MP4, as every file was
// before there was a choice, with one warning that names the value, the
// file, the words taken and what is used (held, as the others are, until the
// window has its pane). Nothing, or nothing written, is MP4 without a word.
TEST_F(SettingsFileTest, AnUnknownFormatIsMp4WithOneLine)
{
    const wxString path = m_dir + "/wxTarvion.ini";
    const struct
    {
        const char* text;
        VideoFormat format;
        const char* warning;  // the value told of, if any
    } cases[] = {
        {"langue=0\n", VideoFormat::Mp4, nullptr},
        {"formatVideo=mp4\n", VideoFormat::Mp4, nullptr},
        {"formatVideo=mkv\n", VideoFormat::Mkv, nullptr},
        {"formatVideo= webm \n", VideoFormat::Webm, nullptr},
        {"formatVideo=gif\n", VideoFormat::Gif, nullptr},
        {"formatVideo=\n", VideoFormat::Mp4, nullptr},
        {"formatVideo=avi\n", VideoFormat::Mp4, "avi"},
        {"formatVideo=GIF\n", VideoFormat::Mp4, "GIF"},
        {"formatVideo=3\n", VideoFormat::Mp4, "3"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        Write(path, c.text);
        ErrorCounter log;
        SettingsFile file(path, SettingsFile::Reports::WhenAsked);
        const LoadedSettings loaded = file.Load(SomeDefaults());
        EXPECT_EQ(loaded.settings.videoFormat, c.format);
        EXPECT_EQ(log.errors, 0);
        file.ReportNow();
        if (!c.warning)
        {
            EXPECT_EQ(log.errors, 0) << log.last;
            continue;
        }
        ASSERT_EQ(log.errors, 1);
        EXPECT_EQ(log.last, wxString::Format("The value \"%s\" of formatVideo in %s is none of "
                                             "those Tarvion knows (mp4, mkv, webm, gif): mp4 is "
                                             "used.",
                                             c.warning, path));
        // The file keeps the value for the user to mend.
        EXPECT_EQ(ParseIni(Read(path))["formatVideo"], c.warning);
    }
}

// The file is UTF-8: a byte that is not spoils only the value it is in,
// which reads as absent (its default, without the first-start prompt of a
// missing key) with one warning naming its key; every other value, accented
// ones included, reads as written, and a rewrite keeps the file's bytes.
TEST_F(SettingsFileTest, ABadByteSpoilsOnlyItsOwnValue)
{
    const std::string folder = "/tmp/vid\xC3\xA9 os/";  // "vidé os"
    const std::string defaultFolder = SomeDefaults().videoFolder.utf8_string();
    const std::string defaultEncoder = SomeDefaults().encoderPath.utf8_string();
    const struct
    {
        const char* name;
        std::string text;
        std::vector<std::string> undecoded;  // keys named in the warnings
        std::string soundSource, videoFolder, encoder;
    } cases[] = {
        {"no bad byte", "sourceSon=mic\nRepertoireVideo=" + folder + "\ncmdFFMPEG=/bin/ff\n", {},
         "mic", folder, "/bin/ff"},
        {"a lone byte", "sourceSon=\xFF\nRepertoireVideo=" + folder + "\ncmdFFMPEG=/bin/ff\n",
         {"sourceSon"}, "", folder, "/bin/ff"},
        {"after the folder", "RepertoireVideo=" + folder + "\nsourceSon=mic\xFF\n",
         {"sourceSon"}, "", folder, defaultEncoder},
        {"a Latin-1 letter in the folder", "sourceSon=mic\nRepertoireVideo=/tmp/vid\xE9 os/\n",
         {"RepertoireVideo"}, "mic", defaultFolder, defaultEncoder},
        {"a cut sequence", "sourceSon=mic\xC3\nRepertoireVideo=" + folder + "\n", {"sourceSon"},
         "", folder, defaultEncoder},
        {"an overlong slash in the encoder",
         "cmdFFMPEG=/usr\xC0\xAF" "ffmpeg\nRepertoireVideo=" + folder + "\n", {"cmdFFMPEG"}, "",
         folder, defaultEncoder},
        {"two keys", "sourceSon=\x80\nsourceSon2=\xFE\nRepertoireVideo=" + folder + "\n",
         {"sourceSon", "sourceSon2"}, "", folder, defaultEncoder},
        {"in a group", "RepertoireVideo=" + folder + "\n[Autre]\nt0=\xFF\n", {"Autre/t0"}, "",
         folder, defaultEncoder},
        {"a byte order mark", "\xEF\xBB\xBFsourceSon=mic\nRepertoireVideo=" + folder + "\n", {},
         "mic", folder, defaultEncoder},
    };
    const wxString path = m_dir + "/wxTarvion.ini";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Write(path, c.text);
        ErrorCounter log;
        SettingsFile file(path);
        const LoadedSettings loaded = LoadSettings(file.Config(), SomeDefaults());
        EXPECT_EQ(loaded.settings.soundSource.utf8_string(), c.soundSource);
        EXPECT_EQ(loaded.settings.videoFolder.utf8_string(), c.videoFolder);
        EXPECT_EQ(loaded.settings.encoderPath.utf8_string(), c.encoder);
        // The keys are in the file: nothing to prompt for.
        EXPECT_FALSE(loaded.videoFolderMissing);
        EXPECT_EQ(loaded.encoderPathMissing, c.text.find("cmdFFMPEG") == std::string::npos);
        ASSERT_EQ(log.all.size(), c.undecoded.size());
        for (size_t n = 0; n < c.undecoded.size(); ++n)
        {
            EXPECT_TRUE(log.all[n].StartsWith("The value of " + c.undecoded[n] + " in " + path +
                                              " is not UTF-8 text"))
                << log.all[n];
        }

        // Written back: every line as it was, the damaged ones included (they
        // are the user's to mend), and the new value in UTF-8.
        Settings s;
        s.language = 80;
        ASSERT_TRUE(file.Save(s, {SettingKey::Language}));
        std::string expected = c.text;
        if (expected.rfind("\xEF\xBB\xBF", 0) == 0)
            expected.erase(0, 3);
        std::istringstream lines(expected);
        const std::string rewritten = Read(path);
        for (std::string line; std::getline(lines, line);)
            EXPECT_NE(rewritten.find(line + "\n"), std::string::npos) << line << " in " << rewritten;
        EXPECT_NE(rewritten.find("langue=80\n"), std::string::npos) << rewritten;
    }
}

// A window holds the warnings until it has its pane to show them in.
TEST_F(SettingsFileTest, WarningsWaitUntilAskedWhenTheFileIsOpenedSo)
{
    Write(m_dir + "/not-a-folder", "");
    Write(m_dir + "/wxTarvion.ini", "sourceSon=\xFF\n");
    ErrorCounter log;
    SettingsFile readable(m_dir + "/wxTarvion.ini", SettingsFile::Reports::WhenAsked);
    SettingsFile unwritable(m_dir + "/not-a-folder/wxTarvion.ini", SettingsFile::Reports::WhenAsked);
    Settings s;
    EXPECT_FALSE(unwritable.Save(s, {SettingKey::Port}));
    EXPECT_EQ(log.errors, 0);
    readable.ReportNow();
    unwritable.ReportNow();
    ASSERT_EQ(log.errors, 2);
    EXPECT_TRUE(log.all[0].StartsWith("The value of sourceSon")) << log.all[0];
    EXPECT_TRUE(log.all[1].StartsWith("Your settings cannot be saved")) << log.all[1];
    // From then on at once.
    EXPECT_FALSE(unwritable.Save(s, {SettingKey::Port}));  // told once only
    EXPECT_EQ(log.errors, 2);
}
