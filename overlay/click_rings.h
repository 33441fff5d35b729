// The rings drawn where the mouse was clicked: each press of a button makes
// one around the pointer's place, which widens and fades out within a
// second, in the colour of its button. Times come from outside, so that the
// rings are tested on made-up times.
#ifndef TARVION_CLICK_RINGS_H
#define TARVION_CLICK_RINGS_H

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

enum class MouseButton
{
    Left,
    Middle,
    Right
};

// The button an X server numbers so (1 left, 2 middle, 3 right); none for
// the wheel's steps (4 to 7) and the side buttons, which are no clicks to
// show.
std::optional<MouseButton> ButtonFromNumber(uint32_t number);

struct RingColour
{
    uint8_t red, green, blue;
    bool operator==(const RingColour& o) const
    {
        return red == o.red && green == o.green && blue == o.blue;
    }
    bool operator!=(const RingColour& o) const { return !(*this == o); }
};

// Yellow for the left button, blue for the middle one, red for the right.
RingColour ColourOf(MouseButton button);

// One ring as it shows at a moment: its centre (root-window coordinates),
// radius in pixels, and opacity from 1 (just pressed) to 0.
struct RingView
{
    int x = 0;
    int y = 0;
    double radius = 0;
    double opacity = 0;
    RingColour colour{};
};

class ClickRings
{
public:
    using Clock = std::chrono::steady_clock;

    // How long a ring shows.
    static constexpr std::chrono::milliseconds kLife{900};
    // Its radius when pressed and when it has faded out.
    static constexpr double kFirstRadius = 16;
    static constexpr double kLastRadius = 30;
    // Clicks faster than rings fade (a triple click, a burst) keep no more
    // than this many; the oldest go first.
    static constexpr size_t kMostRings = 16;

    void Press(MouseButton button, int x, int y, Clock::time_point at);

    // The rings showing at `now`, the oldest first.
    std::vector<RingView> At(Clock::time_point now) const;
    bool Showing(Clock::time_point now) const;

    // Forgets the rings that have faded out by `now`.
    void Forget(Clock::time_point now);

private:
    struct Click
    {
        MouseButton button;
        int x, y;
        Clock::time_point at;
    };
    std::deque<Click> m_clicks;
};

#endif
