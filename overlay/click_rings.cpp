#include "click_rings.h"

#include <algorithm>

std::optional<MouseButton> ButtonFromNumber(uint32_t number)
{
    switch (number)
    {
        case 1:
            return MouseButton::Left;
        case 2:
            return MouseButton::Middle;
        case 3:
            return MouseButton::Right;
        default:
            return std::nullopt;
    }
}

RingColour ColourOf(MouseButton button)
{
    switch (button)
    {
        case MouseButton::Left:
            return {255, 200, 0};
        case MouseButton::Middle:
            return {0, 150, 255};
        case MouseButton::Right:
            return {240, 40, 60};
    }
    return {255, 255, 255};
}

void ClickRings::Press(MouseButton button, int x, int y, Clock::time_point at)
{
    m_clicks.push_back({button, x, y, at});
    while (m_clicks.size() > kMostRings)
        m_clicks.pop_front();
}

std::vector<RingView> ClickRings::At(Clock::time_point now) const
{
    std::vector<RingView> rings;
    for (const Click& click : m_clicks)
    {
        // A click stamped a moment after `now` (read on another thread while
        // the frame was being taken) shows as just pressed.
        const auto age = std::max(Clock::duration::zero(), now - click.at);
        if (age >= kLife)
            continue;
        const double t = std::chrono::duration<double>(age) /
                         std::chrono::duration<double>(kLife);
        // It widens fast at first and slows down (ease out), and fades
        // evenly, so that a click reads at once as a ring spreading out.
        const double spread = 1 - (1 - t) * (1 - t);
        RingView ring;
        ring.x = click.x;
        ring.y = click.y;
        ring.radius = kFirstRadius + (kLastRadius - kFirstRadius) * spread;
        ring.opacity = 1 - t;
        ring.colour = ColourOf(click.button);
        rings.push_back(ring);
    }
    return rings;
}

bool ClickRings::Showing(Clock::time_point now) const
{
    return std::any_of(m_clicks.begin(), m_clicks.end(), [&](const Click& click) {
        return now - click.at < kLife;
    });
}

void ClickRings::Forget(Clock::time_point now)
{
    while (!m_clicks.empty() && now - m_clicks.front().at >= kLife)
        m_clicks.pop_front();
}
