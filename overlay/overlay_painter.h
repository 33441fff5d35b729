// Draws the rings and the caption of a moment onto the screen's picture
// (four bytes a pixel: blue, green, red, unused), through cairo on the
// picture's own memory and pango for the text. No display: it works on
// memory alone.
#ifndef TARVION_OVERLAY_PAINTER_H
#define TARVION_OVERLAY_PAINTER_H

#include "click_rings.h"
#include "key_caption.h"
#include "capture/capture_geometry.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What shows at one moment.
struct OverlayScene
{
    std::vector<RingView> rings;
    std::optional<KeyCaption::View> caption;
    bool IsEmpty() const { return rings.empty() && !caption; }
};

// The caption's text height for a region that tall: a
// twentieth of it, within readable bounds, so that it reads the same in a
// small region and on a large screen.
int CaptionFontPixels(int regionHeight);

class OverlayPainter
{
public:
    OverlayPainter();
    ~OverlayPainter();
    OverlayPainter(const OverlayPainter&) = delete;
    OverlayPainter& operator=(const OverlayPainter&) = delete;

    // Draws the scene onto a picture that shows `region` of the screen
    // (rows `stride` bytes apart, a multiple of four), touching only the
    // pixels inside `drawable` (root coordinates). The caption is light text
    // on a dark box, centred near the bottom of the region; the rings are
    // centred on their clicks, with a dark edge so that they read on any
    // background.
    void Paint(const OverlayScene& scene, unsigned char* picture, size_t stride,
               const PixelRect& region, const PixelRect& drawable);

    // Where the caption's box lies for that text in a region of that size,
    // in the region's coordinates (its top-left pixel is 0, 0).
    PixelRect CaptionBox(const std::string& text, int regionWidth, int regionHeight);

private:
    struct Caption;
    const Caption* CaptionFor(const std::string& text, int regionWidth, int regionHeight);

    // The last caption's box with its text, drawn once and painted at each
    // frame at the caption's opacity: laying text out costs far more than
    // painting it.
    std::unique_ptr<Caption> m_caption;
};

#endif
