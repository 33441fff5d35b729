// Shared helpers of the tests that run the real main window on a virtual X
// screen: a private settings folder per test, waiting on the event loop, and
// answers to modal dialogs through the toolkit's test hook.
#ifndef TARVION_TESTS_GUI_SUPPORT_H
#define TARVION_TESTS_GUI_SUPPORT_H

#include "app/controle.h"

#include <gtest/gtest.h>

#include <wx/filename.h>
#include <wx/string.h>
#include <wx/testing.h>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Reaches the main window's members, which the tests check directly.
class ControleTestAccess
{
public:
    static wxSocketBase*& Sock(Controle& c) { return c.m_sock; }
    static wxSocketServer* Server(Controle& c) { return c.m_server; }
    static wxTextCtrl* Text(Controle& c) { return c.m_text; }
    static wxMenu* Menu(Controle& c) { return c.m_menu; }
    static wxTimer* Timer(Controle& c) { return c.m_timer; }
    static const wxString& FfmpegPath(Controle& c) { return c.m_ffmpegPath; }
    static int Port(Controle& c) { return c.m_port; }
    static const wxString& VideoFolder(Controle& c) { return c.m_videoFolder; }
    static int NumVideos(Controle& c) { return c.m_numVideos; }
    static const std::vector<wxSize>& Sizes(Controle& c) { return c.m_sizes; }
    static wxSize VideoSize(Controle& c) { return c.m_videoSize; }
    static int SizeIndex(Controle& c) { return c.m_sizeIndex; }
    static int Language(Controle& c) { return c.m_language; }
    static wxLocale& Locale(Controle& c) { return c.m_locale; }
    static size_t EncoderCount(Controle& c) { return c.m_encoders.size(); }
    static std::vector<long> EncoderPids(Controle& c)
    {
        std::vector<long> pids;
        for (const auto& encoder : c.m_encoders)
            pids.push_back(encoder.pid);
        return pids;
    }
    static wxSize StreamSize(Controle& c) { return c.m_streamSize; }
};
using CA = ControleTestAccess;

// Runs the event loop until cond holds or the time runs out.
bool WaitFor(const std::function<bool()>& cond,
             std::chrono::milliseconds timeout = std::chrono::seconds(10));

// Lets queued events, idle handlers and deferred deletions run for a moment.
void PumpEvents(std::chrono::milliseconds duration = std::chrono::milliseconds(50));

// Destroys a main window the way the toolkit does and lets it go, with any
// other top-level window a test made.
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

    wxString m_tempDir;
    wxString m_configDir;
};

// A TCP port that is free at the moment of the call.
int FreePort();

// Reads back the key=value lines of a settings file (root group only).
std::map<std::string, std::string> ParseIni(const std::string& text);

#endif
