/*
 * Builds the table of settings keys, one row per key, and looks rows up by name. Each row pairs a
 * key's limits with small functions that read and write its field in Settings, so code walking the
 * table can load or save a value without knowing the field. The helpers fill in the parts of a row
 * that its kind of value shares, and SettingsKeys lists the rows. Values cross as long or as
 * wxString: the row's type tells which pair of functions is set, and the other pair is null.
 */
#include "settings_keys.h"

#include "settings_store.h"

#include <climits>
#include <iterator>
#include <stdexcept>

namespace
{
// Makes a row for a number kept in Settings under any integer or enum type, with get and set doing
// the conversion. The setters given here cast without checking, so a value must be tested against
// min and max before it reaches them.
SettingsKeyInfo Number(const char* name, SettingKey group, long defaultValue, long min, long max,
                       bool plain, long (*get)(const Settings&), void (*set)(Settings&, long))
{
    // The values are matched to the fields of SettingsKeyInfo by position, so a field added or
    // moved there means changing this list and the ones in Flag, Text and VideoFormatKey. The
    // first nullptr is accepts: the whole range is taken.
    return {name, KeyType::WholeNumber, group, defaultValue, min, max, nullptr, plain, get, set,
            nullptr, nullptr, nullptr};
}

// A flag is off by default and read as it stands. The setters passed in test v == 1, so 1 turns
// the field on and 0 turns it off, and the getters give back the same 1 or 0.
SettingsKeyInfo Flag(const char* name, SettingKey group, long (*get)(const Settings&),
                     void (*set)(Settings&, long))
{
    return {name, KeyType::Flag, group, 0, 0, 1, nullptr, true, get, set, nullptr, nullptr, nullptr};
}

// Only the rates offered count: a value between them (a typing error, a
// rate the encoder would be told but the timer cannot keep) is damaged.
SettingsKeyInfo FrameRateKey()
{
    // The bounds are the first and last offered rates, which holds only while kOfferedFrameRates
    // is in ascending order.
    SettingsKeyInfo key =
        Number(keys::framesPerSecond, SettingKey::FrameRate, kDefaultFramesPerSecond,
               kOfferedFrameRates[0], kOfferedFrameRates[std::size(kOfferedFrameRates) - 1], true,
               [](const Settings& s) -> long { return s.framesPerSecond; },
               [](Settings& s, long v) { s.framesPerSecond = static_cast<int>(v); });
    // Number leaves accepts null, so it is set afterwards. The range alone would let a rate
    // between two offered ones through.
    key.accepts = &IsOfferedFrameRate;
    return key;
}

// The three zeros in a text row are fillers, not limits, and number and setNumber are null: check
// the type before calling either.
SettingsKeyInfo Text(const char* name, SettingKey group, bool plain,
                     wxString (*get)(const Settings&), void (*set)(Settings&, const wxString&))
{
    return {name, KeyType::Text, group, 0, 0, 0, nullptr, plain, nullptr, nullptr, get, set, nullptr};
}

// The format by its name; an unknown one is MP4, as before there was a
// choice, and the user is told.
SettingsKeyInfo VideoFormatKey()
{
    // Static because the row keeps the address of this list, which must outlive the call. It is
    // filled once, in the order of VideoFormats(), so that a word's place here is also its
    // format's place there.
    static const std::vector<wxString> names = [] {
        std::vector<wxString> list;
        for (const VideoFormatInfo& info : VideoFormats())
            list.push_back(info.name);
        return list;
    }();
    // A choice travels as its place in the list: with three formats the range would be 0 to 2.
    // Place 0 is the default, so reordering VideoFormats() can change which format a file without
    // this key gets. The setter indexes the list directly and needs a place already within the
    // range.
    return {keys::videoFormat,
            KeyType::Choice,
            SettingKey::VideoFormat,
            0,
            0,
            static_cast<long>(names.size()) - 1,
            nullptr,
            true,
            [](const Settings& s) -> long {
                const auto& formats = VideoFormats();
                for (size_t n = 0; n < formats.size(); ++n)
                {
                    if (formats[n].format == s.videoFormat)
                        return static_cast<long>(n);
                }
                // A format that is not in the list is given the default's place.
                return 0;
            },
            [](Settings& s, long v) { s.videoFormat = VideoFormats()[static_cast<size_t>(v)].format; },
            nullptr,
            nullptr,
            &names};
}
}

// The table is built on the first call and lives until the program ends, so references to its rows
// stay valid. Keys that are two halves of one setting, such as the width and height of the video,
// have a row each but share a group.
const std::vector<SettingsKeyInfo>& SettingsKeys()
{
    // The getters spell out "-> long" because a lambda converts to a function pointer only when
    // the return types match exactly. The language takes the whole range of int, which keeps the
    // cast in its setter from losing anything where long is wider. Quality and encoder speed are
    // held as their enumerators' numbers, so renumbering those enums would change what existing
    // files mean.
    static const std::vector<SettingsKeyInfo> table = {
        Number(keys::language, SettingKey::Language, kLanguageNotChosen, INT_MIN, INT_MAX, false,
               [](const Settings& s) -> long { return s.language; },
               [](Settings& s, long v) { s.language = static_cast<int>(v); }),
        Text(keys::ffmpegPath, SettingKey::EncoderPath, false,
             [](const Settings& s) { return s.encoderPath; },
             [](Settings& s, const wxString& v) { s.encoderPath = v; }),
        Number(keys::port, SettingKey::Port, kDefaultPort, kMinPort, kMaxPort, false,
               [](const Settings& s) -> long { return s.port; },
               [](Settings& s, long v) { s.port = static_cast<int>(v); }),
        Text(keys::videoFolder, SettingKey::VideoFolder, false,
             [](const Settings& s) { return s.videoFolder; },
             [](Settings& s, const wxString& v) { s.videoFolder = v; }),
        Number(keys::videoWidth, SettingKey::VideoSize, 640, 1, kMaxVideoDimension, false,
               [](const Settings& s) -> long { return s.videoSize.x; },
               [](Settings& s, long v) { s.videoSize.x = static_cast<int>(v); }),
        Number(keys::videoHeight, SettingKey::VideoSize, 480, 1, kMaxVideoDimension, false,
               [](const Settings& s) -> long { return s.videoSize.y; },
               [](Settings& s, long v) { s.videoSize.y = static_cast<int>(v); }),
        Number(keys::originX, SettingKey::Origin, 0, 0, kMaxOrigin, true,
               [](const Settings& s) -> long { return s.origin.x; },
               [](Settings& s, long v) { s.origin.x = static_cast<int>(v); }),
        Number(keys::originY, SettingKey::Origin, 0, 0, kMaxOrigin, true,
               [](const Settings& s) -> long { return s.origin.y; },
               [](Settings& s, long v) { s.origin.y = static_cast<int>(v); }),
        Flag(keys::showPointer, SettingKey::ShowPointer,
             [](const Settings& s) -> long { return s.showPointer ? 1 : 0; },
             [](Settings& s, long v) { s.showPointer = v == 1; }),
        Flag(keys::recordSound, SettingKey::RecordSound,
             [](const Settings& s) -> long { return s.recordSound ? 1 : 0; },
             [](Settings& s, long v) { s.recordSound = v == 1; }),
        // A source's name holds no blanks: any around it come from editing.
        Text(keys::soundSource, SettingKey::SoundSource, true,
             [](const Settings& s) { return s.soundSource; },
             [](Settings& s, const wxString& v) { s.soundSource = v; }),
        Text(keys::secondSoundSource, SettingKey::SecondSoundSource, true,
             [](const Settings& s) { return s.secondSoundSource; },
             [](Settings& s, const wxString& v) { s.secondSoundSource = v; }),
        Text(keys::portalToken, SettingKey::PortalToken, true,
             [](const Settings& s) { return s.portalToken; },
             [](Settings& s, const wxString& v) { s.portalToken = v; }),
        FrameRateKey(),
        Number(keys::videoQuality, SettingKey::Quality, static_cast<long>(VideoQuality::High),
               static_cast<long>(VideoQuality::Standard),
               static_cast<long>(VideoQuality::VeryHigh), true,
               [](const Settings& s) -> long { return static_cast<long>(s.quality); },
               [](Settings& s, long v) { s.quality = static_cast<VideoQuality>(v); }),
        Number(keys::encoderSpeed, SettingKey::EncoderSpeed,
               static_cast<long>(EncoderSpeedSetting::Automatic),
               static_cast<long>(EncoderSpeedSetting::Automatic),
               static_cast<long>(EncoderSpeedSetting::UltraFast), true,
               [](const Settings& s) -> long { return static_cast<long>(s.encoderSpeed); },
               [](Settings& s, long v) { s.encoderSpeed = static_cast<EncoderSpeedSetting>(v); }),
        Number(keys::replaySeconds, SettingKey::ReplayLength, kDefaultReplaySeconds,
               kMinReplaySeconds, kMaxReplaySeconds, true,
               [](const Settings& s) -> long { return s.replaySeconds; },
               [](Settings& s, long v) { s.replaySeconds = static_cast<int>(v); }),
        Number(keys::countdown, SettingKey::Countdown, 0, 0, kMaxCountdownSeconds, true,
               [](const Settings& s) -> long { return s.countdownSeconds; },
               [](Settings& s, long v) { s.countdownSeconds = static_cast<int>(v); }),
        Flag(keys::hideWindow, SettingKey::HideWindow,
             [](const Settings& s) -> long { return s.hideWindow ? 1 : 0; },
             [](Settings& s, long v) { s.hideWindow = v == 1; }),
        Flag(keys::showClicks, SettingKey::ShowClicks,
             [](const Settings& s) -> long { return s.showClicks ? 1 : 0; },
             [](Settings& s, long v) { s.showClicks = v == 1; }),
        Flag(keys::showKeys, SettingKey::ShowKeys,
             [](const Settings& s) -> long { return s.showKeys ? 1 : 0; },
             [](Settings& s, long v) { s.showKeys = v == 1; }),
        Flag(keys::keysShortcutsOnly, SettingKey::KeysShortcutsOnly,
             [](const Settings& s) -> long { return s.keysShortcutsOnly ? 1 : 0; },
             [](Settings& s, long v) { s.keysShortcutsOnly = v == 1; }),
        VideoFormatKey(),
        Number(keys::gifFramesPerSecond, SettingKey::GifLimits, GifLimits().framesPerSecond,
               kMinGifFramesPerSecond, kMaxGifFramesPerSecond, true,
               [](const Settings& s) -> long { return s.gif.framesPerSecond; },
               [](Settings& s, long v) { s.gif.framesPerSecond = static_cast<int>(v); }),
        Number(keys::gifMaxWidth, SettingKey::GifLimits, GifLimits().width, kMinGifWidth,
               kMaxVideoDimension, true,
               [](const Settings& s) -> long { return s.gif.width; },
               [](Settings& s, long v) { s.gif.width = static_cast<int>(v); }),
    };
    return table;
}

// Walks the table from the start and returns the row itself, not a copy. Names are compared
// exactly, case included.
const SettingsKeyInfo& SettingsKeyNamed(const wxString& name)
{
    for (const SettingsKeyInfo& key : SettingsKeys())
    {
        if (name == key.name)
            return key;
    }
    // An unknown name is a mistake in the calling code, hence an exception rather than an empty
    // result.
    throw std::invalid_argument("not a settings key: " + name.ToStdString());
}
