// The GIFs being made from recordings and replay saves whose encoders have
// ended, each from its launch until its GIF is written or has failed: they
// run side by side, and what the status bar shows is how far the oldest
// got.
#ifndef TARVION_GIF_CONVERSIONS_H
#define TARVION_GIF_CONVERSIONS_H

#include "gif_conversion.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class GifConversions
{
public:
    using Clock = GifConversion::Clock;
    // Told once a GIF is written or has failed, after it has been let go.
    using EndedCallback = std::function<void(const RecordingEnd& end)>;

    explicit GifConversions(EndedCallback ended) : m_ended(std::move(ended)) {}
    // The conversions tell this object of their ends: it stays where it is.
    GifConversions(const GifConversions&) = delete;
    GifConversions& operator=(const GifConversions&) = delete;

    // Begins the GIF of what was written into `intermediate`, `length`
    // long, its end told as that of `kind`. When nothing could be launched,
    // the recording is kept as an MP4 and the end is returned at once,
    // never told.
    std::optional<RecordingEnd> Start(const GifPlan& plan, const wxString& intermediate,
                                      std::chrono::milliseconds length, RecordingEnd::Kind kind);

    // Reads what each run wrote so far, and ends the runs past their bound.
    void Poll(Clock::time_point now);

    size_t Count() const { return m_conversions.size(); }
    bool Empty() const { return m_conversions.empty(); }
    // How far the oldest got, 0 to 100; none while none is made.
    std::optional<int> Percent() const;

private:
    void OnEnded(GifConversion& conversion, const RecordingEnd& end);

    EndedCallback m_ended;
    std::vector<std::unique_ptr<GifConversion>> m_conversions;
};

#endif
