/*
 * Brings wxWidgets up by hand around an application object that does nothing, and takes it down
 * again in the destructor if the start succeeded. The two static helpers need a started session:
 * one makes an event loop active without running it, the other runs one until a polled condition
 * holds.
 */
#include "toolkit_session.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/timer.h>

#include <cstdio>

namespace
{
class SilentApp : public wxApp
{
public:
    bool OnInit() override { return true; }
};
}

ToolkitSession::ToolkitSession(char* program)
{
    // Set before wxEntryStart, which then uses this object; the toolkit owns it and deletes it in
    // wxEntryCleanup.
    wxApp::SetInstance(new SilentApp);
    int argc = 1;
    char* argv[] = {program, nullptr};
    if (!wxEntryStart(argc, argv))
    {
        std::fprintf(stderr, "The toolkit could not start; is $DISPLAY set?\n");
        return;
    }
    wxTheApp->CallOnInit();
    wxInitAllImageHandlers();
    m_ok = true;
}

ToolkitSession::~ToolkitSession()
{
    if (!m_ok)
        return;
    wxTheApp->OnExit();
    wxEntryCleanup();
}

int ToolkitSession::InEventLoop(const std::function<int()>& work)
{
    wxEventLoop loop;
    wxEventLoopActivator activate(&loop);
    return work();
}

bool ToolkitSession::RunLoopUntil(const std::function<bool()>& done,
                                  std::chrono::milliseconds timeout, std::chrono::milliseconds poll)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    if (done())
        return true;
    wxEventLoop loop;
    wxEvtHandler handler;
    wxTimer timer(&handler);
    bool result = false;
    handler.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // The condition is looked at before the clock, so one that comes true on the last tick
        // still counts.
        if ((result = done()) || std::chrono::steady_clock::now() >= end)
            loop.Exit();
    });
    timer.Start(static_cast<int>(poll.count()));
    loop.Run();
    timer.Stop();
    return result;
}
