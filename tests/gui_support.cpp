/*
 * Runs the program's main window inside the test process and reads back what it did. The fixture
 * gives each test a temporary folder and points XDG_CONFIG_HOME into it; StartWindow writes the
 * ini there before it constructs the window. Since the window shares the test's thread, waiting
 * means running the toolkit's events until a condition holds or the time is up. Results are read
 * from the recorder's state, the log pane, captured log messages and the screen itself.
 */
#include "gui_support.h"

#include "loopback.h"

#include "capture/screen_grabber.h"

#include <wx/app.h>
#include <wx/dir.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

bool WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so one that already holds succeeds even with a
    // timeout of zero.
    while (!cond())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        wxYield();
        // Idle processing is run by hand because the toolkit deletes destroyed top-level windows
        // there; CloseAndDestroy depends on it.
        wxTheApp->ProcessIdle();
        wxMilliSleep(2);
    }
    return true;
}

void PumpEvents(std::chrono::milliseconds duration)
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < end)
    {
        wxYield();
        wxTheApp->ProcessIdle();
        wxMilliSleep(2);
    }
}

void RunCommand(Controle* frame, int id)
{
    wxCommandEvent event(wxEVT_MENU, id);
    // The event is handled inside this call, not queued, so the handler has returned by the time
    // the test goes on.
    frame->ProcessWindowEvent(event);
}

wxTextCtrl* LogPane(Controle& frame)
{
    // Looks at direct children only and takes the first text control, so the order in which the
    // window creates them matters.
    for (wxWindow* child : frame.GetChildren())
    {
        if (auto* text = dynamic_cast<wxTextCtrl*>(child))
            return text;
    }
    return nullptr;
}

wxMenu* VideoMenu(Controle& frame)
{
    return frame.GetMenuBar()->GetMenu(0);
}

bool IsStreaming(Controle& frame)
{
    return frame.GetRecorder().State() == RecorderState::Streaming;
}

bool IsStreaming(Controle* frame)
{
    return IsStreaming(*frame);
}

bool NoStream(Controle& frame)
{
    // Not the opposite of IsStreaming: while the recorder is Stopping, both are false.
    const RecorderState state = frame.GetRecorder().State();
    return state != RecorderState::Streaming && state != RecorderState::Stopping;
}

size_t EncodersRunning(Controle& frame)
{
    return frame.GetRecorder().EncodersRunning();
}

wxString PaneText(Controle& frame)
{
    return LogPane(frame)->GetValue();
}

void CloseAndDestroy(Controle* frame)
{
    // Newest first: each main window's locale hands the translations back to
    // the locale made before it, which must still exist then. Out of order,
    // the next window would look its title up in a destroyed catalog set.
    std::vector<wxWindow*> windows(wxTopLevelWindows.begin(), wxTopLevelWindows.end());
    // A frame missing from the toolkit's list goes to the end, and is therefore destroyed first. A
    // null frame just clears the windows that are listed.
    if (frame && std::find(windows.begin(), windows.end(), frame) == windows.end())
        windows.push_back(frame);
    for (auto window = windows.rbegin(); window != windows.rend(); ++window)
        (*window)->Destroy();
    // Destroy only schedules the deletion; a window leaves the list when it is really deleted.
    WaitFor([] { return wxTopLevelWindows.empty(); }, std::chrono::seconds(5));
    PumpEvents(std::chrono::milliseconds(10));
}

void GuiTest::SetUp()
{
    m_tempDir = wxFileName::CreateTempFileName("tarvion-test-");
    // The call above creates a file to reserve a unique name; it has to go before a folder can
    // take that name.
    wxRemoveFile(m_tempDir);
    ASSERT_TRUE(wxMkdir(m_tempDir));
    m_configDir = m_tempDir + "/config";
    ASSERT_TRUE(wxMkdir(m_configDir));
    wxSetEnv("XDG_CONFIG_HOME", m_configDir);
    wxGetEnv("HOME", &m_home);

    // Each window starts with the toolkit's own start-up log target, as in
    // the program.
    delete wxLog::SetActiveTarget(nullptr);
}

void GuiTest::TearDown()
{
    wxSetEnv("HOME", m_home);
    // Events still waiting are handled while the test's folder exists.
    PumpEvents(std::chrono::milliseconds(10));
    wxFileName::Rmdir(m_tempDir, wxPATH_RMDIR_RECURSIVE);
}

wxString GuiTest::IniPath() const
{
    return m_configDir + "/wxTarvion.ini";
}

void GuiTest::WriteIni(const std::string& content)
{
    // Opening with "wb" empties the file, so each call replaces the whole ini.
    wxFFile file(IniPath(), "wb");
    ASSERT_TRUE(file.IsOpened());
    file.Write(content.data(), content.size());
}

std::string GuiTest::ReadIni() const
{
    wxFFile file(IniPath(), "rb");
    // A missing file reads as empty text; IniExists tells the two apart.
    if (!file.IsOpened())
        return std::string();
    std::string content(file.Length(), '\0');
    file.Read(content.data(), content.size());
    return content;
}

bool GuiTest::IniExists() const
{
    return wxFileExists(IniPath());
}

Controle* GuiTest::StartWindow(const wxSize& size, const wxString& folder, const wxString& encoder,
                                const std::string& extraKeys)
{
    m_port = FreePort();
    WriteCompleteIni(m_port, folder, size, encoder);
    // WriteIni replaces the file, so the keys already written are read back and put in front. They
    // end with a newline, which starts the extra keys on a line of their own.
    if (!extraKeys.empty())
        WriteIni(ReadIni() + extraKeys);
    return new Controle();
}

void GuiTest::WriteCompleteIni(int port, const wxString& folder, const wxSize& size,
                               const wxString& ffmpegPath)
{
    // A folder passed in is written as it stands, with no slash added.
    const wxString dir = folder.empty() ? m_tempDir + "/" : folder;
    std::ostringstream ini;
    ini << "langue=0\n"
        << "cmdFFMPEG=" << ffmpegPath.utf8_string() << "\n"
        << "indPort=" << (port ? port : FreePort()) << "\n"
        << "RepertoireVideo=" << dir.utf8_string() << "\n"
        << "largeurVideo=" << size.x << "\n"
        << "hauteurVideo=" << size.y << "\n";
    WriteIni(ini.str());
}

wxString GuiTest::WriteScript(const wxString& path, const std::string& body, const char* shell,
                              int mode)
{
    wxFileName::Mkdir(wxFileName(path).GetPath(), wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxFFile file(path, "w");
    file.Write(std::string("#!") + shell + "\n" + body + "\n");
    // Closing writes out the buffered text, and Linux refuses to execute a file that is still open
    // for writing.
    file.Close();
    // Sets exactly the mode asked for, whatever the umask; one without execute bits gives a script
    // that cannot be run directly.
    chmod(path.utf8_string().c_str(), mode);
    return path;
}

wxString ReadGrowingFile(const wxString& path)
{
    std::ifstream file(path.fn_str(), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // If the read ends inside a multi-byte character, the conversion gives an empty string, so a
    // caller following the file should read it again.
    return wxString::FromUTF8(text.str());
}

int FreePort()
{
    // Free once the listener is gone: nothing else takes a port the system
    // just handed out that quickly.
    return LoopbackListener().Port();
}


// Replaces the active log target for this object's lifetime. Nested captures must end in reverse
// order, so that each puts back a target that still exists.
LogCapture::LogCapture() : m_previous(wxLog::SetActiveTarget(this)) {}

LogCapture::~LogCapture()
{
    wxLog::SetActiveTarget(m_previous);
}

void LogCapture::DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo&)
{
    // The prefixes let LinesWith pick out errors and warnings by text; other levels are stored
    // without a mark.
    if (level == wxLOG_Error)
        m_lines.push_back("Error: " + msg);
    else if (level == wxLOG_Warning)
        m_lines.push_back("Warning: " + msg);
    else
        m_lines.push_back(msg);
}

wxString LogCapture::Text() const
{
    wxString text;
    for (const wxString& line : m_lines)
        text += line + "\n";
    return text;
}

int LogCapture::LinesWith(const wxString& text) const
{
    int count = 0;
    // Adds 1 per matching line, even if the text occurs in it twice.
    for (const wxString& line : m_lines)
        count += line.Find(text) != wxNOT_FOUND;
    return count;
}

int PaneLinesWith(Controle& frame, const wxString& text)
{
    int count = 0;
    // The '\0' turns off wxSplit's escape character, a backslash by default, so backslashes in the
    // pane stay as they are.
    for (const wxString& line : wxSplit(PaneText(frame), '\n', '\0'))
        count += line.Find(text) != wxNOT_FOUND;
    return count;
}

ScreenRgb ScreenPixel(const wxPoint& at)
{
    ScreenGrabber grabber;
    // A failed grab gives -1 in each channel, which no real pixel has.
    if (!grabber.Grab(at, wxSize(1, 1)))
        return ScreenRgb{-1, -1, -1};
    // The picture before its conversion for the encoder: blue, green, red.
    const unsigned char* p = grabber.LastPicture().data;
    // Reverses the byte order: bytes 10, 20, 30 become red 30, green 20, blue 10.
    return ScreenRgb{p[2], p[1], p[0]};
}
