// The toolkit's GUI started by a program that is not the application itself
// (the GUI tests, the benchmarks): on the display given by $DISPLAY, with an
// application object that does nothing of its own.
#ifndef TARVION_TESTS_TOOLKIT_SESSION_H
#define TARVION_TESTS_TOOLKIT_SESSION_H

#include <chrono>
#include <functional>

class ToolkitSession
{
public:
    // Starts the toolkit and its image handlers; says on the standard error
    // stream when it cannot.
    explicit ToolkitSession(char* program);
    // Ends the toolkit again.
    ~ToolkitSession();
    ToolkitSession(const ToolkitSession&) = delete;
    ToolkitSession& operator=(const ToolkitSession&) = delete;

    bool IsOk() const { return m_ok; }

    // Runs the work inside an active event loop, as the application's own
    // code would run, and returns what it returns.
    static int InEventLoop(const std::function<int()>& work);

    // Runs a nested event loop, as the program's own main loop would run,
    // until the condition holds (looked at every `poll`) or the time is up;
    // whether it held.
    static bool RunLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                             std::chrono::milliseconds poll = std::chrono::milliseconds(5));

private:
    bool m_ok = false;
};

#endif
