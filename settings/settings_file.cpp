#include "settings_file.h"

#include "settings_keys.h"
#include "settings_store.h"
#include "lang/translate.h"

#include <wx/strconv.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace
{
// The file is UTF-8 text. A byte that is not UTF-8 is kept as a character
// of its own (of the toolkit's private-use range, written back as the same
// byte), so that it spoils only the value it stands in: read as a whole in
// another encoding, one stray byte would garble every other value. A UTF-8
// byte order mark, as some editors write, is skipped.
class SettingsTextConv : public wxMBConvUTF8
{
public:
    SettingsTextConv() : wxMBConvUTF8(MAP_INVALID_UTF8_TO_PUA) {}

    size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src,
                   size_t srcLen = wxNO_LEN) const override
    {
        static const char bom[] = "\xEF\xBB\xBF";
        const size_t length = srcLen == wxNO_LEN ? std::strlen(src) + 1 : srcLen;
        if (length >= 3 && std::memcmp(src, bom, 3) == 0)
            return wxMBConvUTF8::ToWChar(dst, dstLen, src + 3, length - 3);
        return wxMBConvUTF8::ToWChar(dst, dstLen, src, srcLen);
    }

    wxMBConv* Clone() const override { return new SettingsTextConv; }
};

// The characters that stand for bytes that are not UTF-8. The file keeps
// them as they are (a value is the user's to mend), and the program reads
// the value as absent.
bool HoldsUndecodedBytes(const wxString& value)
{
    constexpr wxUint32 first = 0x100000, last = first + 0xFF;
    for (const wxUniChar c : value)
    {
        if (c.GetValue() >= first && c.GetValue() <= last)
            return true;
    }
    return false;
}

// The keys, in the current group and the groups within, whose values hold
// bytes that are not UTF-8.
void FindUndecodedValues(wxConfigBase& config, std::vector<wxString>& found)
{
    wxString name;
    long index = 0;
    std::vector<wxString> entries, groups;
    for (bool more = config.GetFirstEntry(name, index); more; more = config.GetNextEntry(name, index))
        entries.push_back(name);
    for (bool more = config.GetFirstGroup(name, index); more; more = config.GetNextGroup(name, index))
        groups.push_back(name);
    const wxString path = config.GetPath();
    for (const wxString& entry : entries)
    {
        wxString value;
        if (config.Read(entry, &value) && HoldsUndecodedBytes(value))
            found.push_back(path.empty() ? entry : path.Mid(1) + "/" + entry);
    }
    for (const wxString& group : groups)
    {
        config.SetPath(group);
        FindUndecodedValues(config, found);
        config.SetPath(path.empty() ? wxString("/") : path);
    }
}

// A text value; none when the key is absent (`present` false) or when its
// value holds bytes that are not UTF-8.
std::optional<wxString> ReadText(const wxConfigBase& config, const wxString& key, bool& present)
{
    wxString value;
    present = config.Read(key, &value);
    if (!present || HoldsUndecodedBytes(value))
        return std::nullopt;
    return value;
}

// A number key's value when it is one the key takes; anything else counts
// as absent.
std::optional<long> ReadNumber(const wxConfigBase& config, const SettingsKeyInfo& key)
{
    const auto value = ReadWholeNumber(config, key.name, key.min, key.max);
    if (value && key.accepts && !key.accepts(*value))
        return std::nullopt;
    return value;
}

std::optional<long> Read(const wxConfigBase& config, const char* name)
{
    return ReadNumber(config, SettingsKeyNamed(name));
}

void WriteKey(wxConfigBase& config, const Settings& s, SettingKey group)
{
    // Before the first start has a size there is none to store; the size
    // read later falls back on the presets.
    if (group == SettingKey::VideoSize && !IsValidVideoSize(s.videoSize))
        return;
    for (const SettingsKeyInfo& key : SettingsKeys())
    {
        if (key.group != group)
            continue;
        if (key.type == KeyType::Text)
            config.Write(key.name, key.text(s));
        else if (key.type == KeyType::Choice)
            config.Write(key.name, (*key.choices)[static_cast<size_t>(key.number(s))]);
        else
            config.Write(key.name, key.number(s));
    }
}

// A choice's place in its list; none when the key is absent or holds no
// word of the list (`unknown` then says which, unless it is absent or its
// bytes are not UTF-8, which is told already).
std::optional<long> ReadChoice(const wxConfigBase& config, const SettingsKeyInfo& key,
                               std::vector<UnknownValue>& unknown)
{
    bool present = false;
    const auto text = ReadText(config, key.name, present);
    if (!text)
        return std::nullopt;
    wxString word(*text);
    word.Trim(true).Trim(false);
    // Nothing written is as good as absent.
    if (word.empty())
        return std::nullopt;
    for (size_t n = 0; n < key.choices->size(); ++n)
    {
        if (word == (*key.choices)[n])
            return static_cast<long>(n);
    }
    unknown.push_back({key.name, *text});
    return std::nullopt;
}

// The keys read as they stand.
void ReadPlainKeys(const wxConfigBase& config, Settings& s, std::vector<UnknownValue>& unknown)
{
    for (const SettingsKeyInfo& key : SettingsKeys())
    {
        if (!key.plain)
            continue;
        if (key.type == KeyType::Choice)
            key.setNumber(s, ReadChoice(config, key, unknown).value_or(key.defaultValue));
        else if (key.type == KeyType::Text)
        {
            bool present = false;
            wxString value = ReadText(config, key.name, present).value_or(wxString());
            key.setText(s, value.Trim(true).Trim(false));
        }
        else
        {
            key.setNumber(s, ReadNumber(config, key).value_or(key.defaultValue));
        }
    }
}

// Why nothing can be written into a folder, as the system puts it: tried by
// writing a small file there, which is removed again.
wxString WhyNotWritable(const wxString& folder)
{
    const wxString probe = folder + "/.wxTarvion-write-test";
    const int fd = open(probe.fn_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return wxString(strerror(errno));
    char block[4096] = {};
    const bool written = write(fd, block, sizeof block) == static_cast<ssize_t>(sizeof block) &&
                         fsync(fd) == 0;
    const int error = errno;
    close(fd);
    unlink(probe.fn_str());
    return written ? wxString() : wxString(strerror(error));
}
}

LoadedSettings LoadSettings(wxConfigBase& config, const SettingsDefaults& defaults)
{
    LoadedSettings loaded;
    Settings& s = loaded.settings;
    s.language = ReadLanguageCode(config);

    SizeHolders holders;
    s.presets = ReadSizePresets(config, holders);

    // A value that cannot be read takes the default as an absent key does,
    // without the first-start prompt: the file has the key, and the user
    // is told about its value.
    bool present = false;
    if (const auto path = ReadText(config, keys::ffmpegPath, present))
    {
        s.encoderPath = *path;
    }
    else
    {
        loaded.encoderPathMissing = !present;
        s.encoderPath = defaults.encoderPath;
    }

    if (const auto port = Read(config, keys::port))
        s.port = static_cast<int>(*port);
    else
        loaded.portMissing = true;

    if (const auto folder = ReadText(config, keys::videoFolder, present))
    {
        s.videoFolder = *folder;
    }
    else
    {
        loaded.videoFolderMissing = !present;
        s.videoFolder = defaults.videoFolder;
    }

    loaded.videoSizeMissing =
        !ReadDimension(config, keys::videoWidth) || !ReadDimension(config, keys::videoHeight);
    s.videoSize = ReadVideoSize(config, holders);
    // A size the file does not give must still be one the screen can show:
    // the presets' last one may be larger and would record black rows.
    if (loaded.videoSizeMissing)
        s.videoSize = SizeThatFits(s.videoSize, s.presets, defaults.screenSize);
    s.sizeIndex = FindPresetIndex(s.presets, s.videoSize, kInitialSizeIndex);

    ReadPlainKeys(config, s, loaded.unknownValues);
    return loaded;
}

void WriteSettings(wxConfigBase& config, const Settings& settings,
                   const std::vector<SettingKey>& keys)
{
    for (SettingKey key : keys)
        WriteKey(config, settings, key);
}

wxSize SizeThatFits(const wxSize& size, const std::vector<wxSize>& presets, const wxSize& screen)
{
    const auto fits = [&](const wxSize& s) { return s.x <= screen.x && s.y <= screen.y; };
    if (screen.x <= 0 || screen.y <= 0 || fits(size))
        return size;
    wxSize best;
    for (const wxSize& preset : presets)
    {
        if (fits(preset) && static_cast<long>(preset.x) * preset.y >= static_cast<long>(best.x) * best.y)
            best = preset;
    }
    if (best.x > 0)
        return best;
    return wxSize(std::min(screen.x, kMaxVideoDimension), std::min(screen.y, kMaxVideoDimension));
}

SettingsDefaults SystemSettingsDefaults(const wxSize& screenSize)
{
    SettingsDefaults defaults;
    defaults.screenSize = screenSize;

    wxPathList path;
    path.AddEnvList("PATH");
    defaults.encoderPath = path.FindAbsoluteValidPath("ffmpeg");

    wxString videos = wxStandardPaths::Get().GetUserDir(wxStandardPaths::Dir_Videos);
    if (videos.empty() || !wxDirExists(videos))
        videos = wxGetHomeDir();
    defaults.videoFolder = wxFileName::DirName(videos).GetPathWithSep();
    return defaults;
}

wxString WritablePath(const wxString& path)
{
    wxString current = path;
    // A loop of links ends here too: the last one is written over, as the
    // system would refuse to open it anyway.
    for (int hops = 0; hops < 40; ++hops)
    {
        char target[PATH_MAX];
        const ssize_t length = readlink(current.fn_str(), target, sizeof target - 1);
        if (length <= 0)
            break;
        target[length] = '\0';
        wxFileName next(wxString::FromUTF8(target));
        if (!next.IsAbsolute())
            next.MakeAbsolute(wxFileName(current).GetPath());
        next.Normalize(wxPATH_NORM_DOTS | wxPATH_NORM_ABSOLUTE);
        current = next.GetFullPath();
    }
    return current;
}

SettingsFile::SettingsFile(Reports reports) : m_holdReports(reports == Reports::WhenAsked)
{
    // Linux users look for settings under ~/.config, not in a dot-file in
    // their home folder.
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    Open(wxStandardPaths::Get().GetUserConfigDir() + "/wxTarvion.ini");
}

SettingsFile::SettingsFile(const wxString& path, Reports reports)
    : m_holdReports(reports == Reports::WhenAsked)
{
    Open(path);
}

void SettingsFile::Open(const wxString& path)
{
    // The toolkit writes a new file and renames it over the old one, which
    // would replace a link with a plain file: it is given the link's target.
    m_path = WritablePath(path);
    m_config = std::make_unique<wxFileConfig>("wxTarvion", "Zeph", m_path, wxString(),
                                              wxCONFIG_USE_LOCAL_FILE | wxCONFIG_USE_GLOBAL_FILE,
                                              SettingsTextConv());
    // Values are data: a folder or a source named with a $ in it is read as
    // it was written, not expanded from the environment.
    m_config->SetExpandEnvVars(false);
    std::vector<wxString> undecoded;
    FindUndecodedValues(*m_config, undecoded);
    for (const wxString& key : undecoded)
    {
        Report(wxString::Format(
            _("The value of %s in %s is not UTF-8 text: it is ignored, as if it were absent."), key,
            m_path));
    }
    // Settings are written when they are set, never at exit: the default
    // presets, for one, reach the file only with the next change.
    m_config->DisableAutoSave();
}

SettingsFile::~SettingsFile() = default;

LoadedSettings SettingsFile::Load(const SettingsDefaults& defaults)
{
    LoadedSettings loaded = LoadSettings(*m_config, defaults);
    for (const UnknownValue& unknown : loaded.unknownValues)
    {
        const SettingsKeyInfo& key = SettingsKeyNamed(unknown.key);
        wxString words;
        for (const wxString& word : *key.choices)
            words += (words.empty() ? "" : ", ") + word;
        Report(wxString::Format(
            // TRANSLATORS: a value of the settings file, its key, the file,
            // the values the key takes, and the one used instead.
            _("The value \"%s\" of %s in %s is none of those Tarvion knows (%s): %s is used."),
            unknown.value, unknown.key, m_path, words,
            (*key.choices)[static_cast<size_t>(key.defaultValue)]));
    }
    return loaded;
}

wxConfigBase& SettingsFile::Config()
{
    return *m_config;
}

bool SettingsFile::Save(const Settings& settings, const std::vector<SettingKey>& keys)
{
    WriteSettings(*m_config, settings, keys);
    return Flush();
}

bool SettingsFile::Flush()
{
    // A new account may have no configuration folder yet.
    const wxString folder = wxFileName(m_path).GetPath();
    bool flushed = false;
    {
        // The toolkit's own messages name a temporary file; the user gets
        // one plain message instead.
        wxLogNull quiet;
        if (!wxDirExists(folder))
            wxFileName::Mkdir(folder, 0700, wxPATH_MKDIR_FULL);
        flushed = m_config->Flush(false);
    }
    if (!flushed && !m_failureReported)
    {
        m_failureReported = true;
        wxString why = wxDirExists(folder) ? WhyNotWritable(folder)
                                           : wxString(_("the folder cannot be created"));
        if (why.empty())
            why = _("the file cannot be replaced");
        Report(wxString::Format(_("Your settings cannot be saved in %s (%s). Tarvion keeps "
                                  "them until it ends."),
                                m_path, why));
    }
    return flushed;
}

void SettingsFile::Report(const wxString& message)
{
    if (m_holdReports)
        m_heldReports.push_back(message);
    else
        wxLogWarning("%s", message);
}

void SettingsFile::ReportNow()
{
    m_holdReports = false;
    for (const wxString& message : m_heldReports)
        wxLogWarning("%s", message);
    m_heldReports.clear();
}
