#include "countdown.h"

#include <algorithm>

int Countdown::SecondsLeft(Clock::time_point now) const
{
    if (IsOver(now))
        return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(m_end - now).count());
}

std::chrono::milliseconds Countdown::UntilNextChange(Clock::time_point now) const
{
    if (IsOver(now))
        return std::chrono::milliseconds(0);
    // The number changes when the time left crosses a whole second.
    const auto left = m_end - now;
    const auto shownFrom = std::chrono::seconds(SecondsLeft(now) - 1);
    return std::max(std::chrono::ceil<std::chrono::milliseconds>(left - shownFrom),
                    std::chrono::milliseconds(1));
}
