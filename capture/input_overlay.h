// What the grabber draws over the screen's picture besides the pointer: marks
// of the user's own input (rings where the mouse was clicked, a caption of
// the keys pressed), which come and fade on their own clock. The grabber is
// given one and knows nothing of where its marks come from.
#ifndef TARVION_INPUT_OVERLAY_H
#define TARVION_INPUT_OVERLAY_H

#include "capture_geometry.h"

#include <chrono>
#include <cstddef>

class InputOverlay
{
public:
    using Clock = std::chrono::steady_clock;

    virtual ~InputOverlay() = default;

    // Whether a frame grabbed at `now` must be drawn on: a mark is showing
    // (a ring or a caption still fading), or the last Draw drew one, whose
    // traces are in the frame made from it. It stays true until a Draw that
    // draws nothing, so that the frame after the last mark is clean too.
    //
    // The contract with a grabber that skips the grab and the conversion
    // when the screen did not change and sends the previous frame again:
    // while Active(now) is true that skip is off, and each frame is grabbed
    // afresh and passed to Draw, since the previous frame holds marks of an
    // earlier moment (a ring of another size, a caption at another
    // opacity). Once Active is false, the previous frame holds no mark and
    // may be sent again. A picture Draw has drawn on must never be
    // converted again without a fresh grab.
    //
    // Cheap (a lock and a few comparisons): asked at every tick.
    virtual bool Active(Clock::time_point now) const = 0;

    // Draws the marks showing at `now` onto a picture of four bytes a pixel
    // (blue, green, red, unused), rows `stride` bytes apart, that shows
    // `region` of the screen (root-window coordinates: its top-left pixel is
    // the region's corner). Only pixels inside `drawable` (root coordinates,
    // the part of the region just grabbed) are touched, so that the parts
    // left black stay black. Called on the thread that grabs, at every
    // grab, after the pointer is drawn and before the conversion; returns at
    // once when nothing shows.
    virtual void Draw(unsigned char* picture, size_t stride, const PixelRect& region,
                      const PixelRect& drawable, Clock::time_point now) = 0;
};

#endif
