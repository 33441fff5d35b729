// Shared helpers of the tests that run the real main window on a virtual X
// screen: a private settings folder per test, waiting on the event loop, and
// answers to modal dialogs through the toolkit's test hook.
#ifndef TARVION_TESTS_GUI_SUPPORT_H
#define TARVION_TESTS_GUI_SUPPORT_H

#include "app/controle.h"
#include "ini_text.h"

class wxMenu;
class wxTextCtrl;

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/log.h>
#include <wx/string.h>
#include <wx/testing.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

// What a user sees of the main window and what its recorder reports.
wxTextCtrl* LogPane(Controle& frame);
wxMenu* VideoMenu(Controle& frame);
inline wxMenu* VideoMenu(Controle* frame) { return VideoMenu(*frame); }
// A stream is being fed (and not yet being stopped).
bool IsStreaming(Controle& frame);
bool IsStreaming(Controle* frame);
// Nothing streamed: no connection, no stream being closed.
bool NoStream(Controle& frame);
size_t EncodersRunning(Controle& frame);

// Runs the event loop until cond holds or the time runs out.
bool WaitFor(const std::function<bool()>& cond,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Lets queued events, idle handlers and deferred deletions run for a moment.
void PumpEvents(std::chrono::milliseconds duration = std::chrono::milliseconds(50));

// Destroys a main window the way the toolkit does and lets it go, with any
// other top-level window a test made, the newest first.
void CloseAndDestroy(Controle* frame);

// Runs a menu command of the main window.
void RunCommand(Controle* frame, int id);

// Text of the log pane.
wxString PaneText(Controle& frame);

// An expectation for a modal dialog of type T that hands the dialog to a
// function, which acts on it and returns the dialog's result.
template <class T>
class ExpectDialog : public wxExpectModalBase<T, ExpectDialog<T>>
{
public:
    explicit ExpectDialog(std::function<int(T*)> act) : m_act(std::move(act)) {}

protected:
    int OnInvoked(T* dlg) const override { return m_act(dlg); }

private:
    std::function<int(T*)> m_act;
};

// Collects what is logged while it is the active target, one line per
// message, as "Error: ...", "Warning: ..." or the plain message.
class LogCapture : public wxLog
{
public:
    LogCapture();
    ~LogCapture() override;
    wxString Text() const;
    // Lines that hold the text.
    int LinesWith(const wxString& text) const;

protected:
    void DoLogRecord(wxLogLevel level, const wxString& msg, const wxLogRecordInfo& info) override;

private:
    wxLog* m_previous;
    std::vector<wxString> m_lines;
};

// Lines of the main window's pane that hold the text.
int PaneLinesWith(Controle& frame, const wxString& text);

// Each test gets its own configuration folder ($XDG_CONFIG_HOME), so no test
// sees a real user's settings or another test's.
class GuiTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    wxString ConfigDir() const { return m_configDir; }
    wxString IniPath() const;
    void WriteIni(const std::string& content);
    std::string ReadIni() const;
    bool IniExists() const;

    // A complete settings file with the given port (0 picks a free one) and
    // destination folder, so that no first-start prompt runs.
    void WriteCompleteIni(int port, const wxString& folder = wxString(),
                          const wxSize& size = wxSize(640, 480),
                          const wxString& ffmpegPath = "/usr/bin/ffmpeg");

    // How a test's main window starts: a complete settings file with a free
    // port (kept in m_port), so that no first-start prompt runs, and any
    // further key=value lines. An empty folder is the user's default.
    Controle* StartWindow(const wxSize& size = wxSize(320, 240), const wxString& folder = wxString(),
                          const wxString& encoder = "/usr/bin/ffmpeg",
                          const std::string& extraKeys = std::string());

    // An executable script at that path (its folder made), run by `shell`:
    // a stand-in for an encoder.
    static wxString WriteScript(const wxString& path, const std::string& body,
                                const char* shell = "/bin/sh", int mode = 0755);

    wxString m_tempDir;
    wxString m_configDir;
    wxString m_home;  // put back after each test
    int m_port = 0;   // the port of the last window started
};

// A TCP port that is free at the moment of the call.
int FreePort();

// The text of a log that another process may be appending to as it is read
// (wxFFile::ReadAll asserts when the length changes under it); empty when
// there is no such file.
wxString ReadGrowingFile(const wxString& path);

// A pixel of the screen as the program's own grabber reads it; all -1 when
// it cannot be read.
struct ScreenRgb
{
    int r, g, b;
};
ScreenRgb ScreenPixel(const wxPoint& at);


#endif
