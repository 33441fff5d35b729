// Polls a condition while GLib's default main loop runs, for the tests whose
// objects answer through it (the portal's conversation, the desktop's share).
#ifndef TARVION_TESTS_GLIB_WAIT_H
#define TARVION_TESTS_GLIB_WAIT_H

#include <glib.h>

#include <chrono>
#include <functional>

inline bool WaitFor(const std::function<bool()>& cond,
                    std::chrono::seconds timeout = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        g_main_context_iteration(nullptr, FALSE);
        g_usleep(10000);
    }
    return true;
}

#endif
