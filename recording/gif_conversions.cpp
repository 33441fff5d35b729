/*
 * Keeps each launched conversion alive until it tells of its end, then finds it by address, lets
 * it go and passes the end on to the owner's callback.
 */
#include "gif_conversions.h"

#include <algorithm>

std::optional<RecordingEnd> GifConversions::Start(const GifPlan& plan,
                                                  const wxString& intermediate,
                                                  std::chrono::milliseconds length,
                                                  RecordingEnd::Kind kind)
{
    auto conversion = std::make_unique<GifConversion>(
        plan, intermediate, length, kind,
        [this](GifConversion& done, const RecordingEnd& end) { OnEnded(done, end); });
    if (auto failed = conversion->Begin())
        return failed;
    m_conversions.push_back(std::move(conversion));
    return std::nullopt;
}

void GifConversions::Poll(Clock::time_point now)
{
    for (const auto& conversion : m_conversions)
    {
        conversion->ReadOutput();
        conversion->EndIfOverdue(now);
    }
}

std::optional<int> GifConversions::Percent() const
{
    if (m_conversions.empty())
        return std::nullopt;
    // New conversions go to the back, so the front is the oldest; once it ends the next one's
    // figure shows, which may be lower.
    return m_conversions.front()->Percent();
}

void GifConversions::OnEnded(GifConversion& conversion, const RecordingEnd& end)
{
    const auto place =
        std::find_if(m_conversions.begin(), m_conversions.end(),
                     [&](const auto& candidate) { return candidate.get() == &conversion; });
    // Destroyed as this returns.
    const std::unique_ptr<GifConversion> ended = std::move(*place);
    // Out of the list before m_ended runs, so a callback that asks Empty() or Count() no longer
    // finds it.
    m_conversions.erase(place);
    m_ended(end);
}
