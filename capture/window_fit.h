// A window's picture in a video of another size: a window recorded while it
// is resized keeps the video's size, the size the window had when the
// recording started, and its picture is scaled to fit inside it, keeping
// its proportions, with black bars where it does not fill it. The scaling is
// libyuv's (ARGBScale, bilinear). No toolkit: tested without a display.
#ifndef TARVION_WINDOW_FIT_H
#define TARVION_WINDOW_FIT_H

#include "capture_geometry.h"

#include <cstddef>

// Where a picture of sourceWidth x sourceHeight lies, scaled as large as it
// fits with its proportions kept, centred in a frame of frameWidth x
// frameHeight (frame coordinates). The whole frame for a picture of the
// frame's own size; empty when either size is.
PixelRect FitInside(int sourceWidth, int sourceHeight, int frameWidth, int frameHeight);

// Draws the source picture (four bytes a pixel, rows sourceStride bytes
// apart) scaled into `place` of the destination picture, and makes the
// rest of the destination's width x height black. Both pictures are in the
// frames' own layout (kPictureLayout).
void ScaleIntoPlace(const unsigned char* source, size_t sourceStride, int sourceWidth,
                    int sourceHeight, unsigned char* destination, size_t destinationStride,
                    int width, int height, const PixelRect& place);

#endif
