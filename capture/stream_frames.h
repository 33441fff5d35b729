// A picture that another process keeps sending (a desktop's shared screen
// or window), read by the capture tick like the X server's screen: its size,
// and a copy of part of its newest picture.
#ifndef TARVION_STREAM_FRAMES_H
#define TARVION_STREAM_FRAMES_H

#include "capture_geometry.h"

#include <cstddef>

class StreamFrames
{
public:
    virtual ~StreamFrames() = default;
    // The stream's size, (0, 0) before its first picture.
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Copies the part `visible` (in the stream's coordinates, inside its
    // size) of the newest picture into the grabber's picture: rows of four
    // bytes per pixel (blue, green, red, unused) frameStride bytes apart. False when no picture has
    // come yet or the size changed since Width and Height were asked.
    virtual bool CopyVisible(const PixelRect& visible, unsigned char* frame,
                             size_t frameStride) = 0;
};

#endif
