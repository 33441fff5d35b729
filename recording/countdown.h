// The seconds between a Start and the launch of its recording, so that the
// user can get ready: which whole second to show, when that changes, and
// when it is over. The time is handed in, so that it is tested without a
// clock.
#ifndef TARVION_COUNTDOWN_H
#define TARVION_COUNTDOWN_H

#include <chrono>

class Countdown
{
public:
    using Clock = std::chrono::steady_clock;

    Countdown(std::chrono::seconds length, Clock::time_point start)
        : m_end(start + length)
    {
    }

    // The number to show: the whole length at the start, 1 during the last
    // second, 0 once it is over.
    int SecondsLeft(Clock::time_point now) const;
    bool IsOver(Clock::time_point now) const { return now >= m_end; }
    // How long until the number shown changes, or the countdown ends; at
    // least a millisecond while it runs, so that a timer set to it always
    // fires after the change.
    std::chrono::milliseconds UntilNextChange(Clock::time_point now) const;

private:
    Clock::time_point m_end;
};

#endif
