// The toolkit's GUI started by a program that is not the application itself
// (the GUI tests, the benchmarks): on the display given by $DISPLAY, with an
// application object that does nothing of its own.
#ifndef TARVION_TESTS_TOOLKIT_SESSION_H
#define TARVION_TESTS_TOOLKIT_SESSION_H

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

private:
    bool m_ok = false;
};

#endif
