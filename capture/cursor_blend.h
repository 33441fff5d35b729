// The mouse pointer's picture, as the X server's XFixes extension hands it
// over, and its drawing onto a frame. No toolkit: the blending is tested
// without a display.
#ifndef TARVION_CURSOR_BLEND_H
#define TARVION_CURSOR_BLEND_H

#include "capture_geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct CursorImage
{
    // Where the pointer is, in root-window coordinates.
    int pointerX = 0;
    int pointerY = 0;
    // The pixel of the picture that sits at the pointer.
    int hotX = 0;
    int hotY = 0;
    int width = 0;
    int height = 0;
    // width x height pixels, rows top to bottom, each 0xAARRGGBB with the
    // colour already multiplied by its alpha (premultiplied).
    std::vector<uint32_t> argb;

    // Where the picture's top-left pixel lies on the screen.
    PixelRect Placement() const { return PixelRect{pointerX - hotX, pointerY - hotY, width, height}; }
};

// Draws the cursor over a picture (four bytes a pixel: blue, green, red,
// unused; rows pictureStride bytes apart) that shows `region` of the screen, touching only pixels that
// lie in `drawable` (root coordinates too: the part of the region that was
// grabbed, so that nothing is drawn where the picture stays black). Each
// pixel becomes cursor + picture x (255 - alpha) / 255, rounded. A cursor
// wholly outside draws nothing. Drawn before the picture is converted for
// the encoder, so that the pointer's edges are blended in the screen's own
// colours.
void BlendCursor(const CursorImage& cursor, const PixelRect& region, const PixelRect& drawable,
                 unsigned char* picture, size_t pictureStride);

#endif
