// Polls a condition with a time-out, for logic tests that wait on a thread or
// another process without an event loop.
#ifndef TARVION_TESTS_WAIT_UNTIL_H
#define TARVION_TESTS_WAIT_UNTIL_H

#include <chrono>
#include <thread>

template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

#endif
