// Reading the frames the program streams: I420 of the region padded to even
// (recording/i420_frame.h). A pixel's luma is its own; its chroma is shared
// with the other three pixels of its 2 x 2 block, so a pixel whose block
// holds other colours is checked by its luma alone.
#ifndef TARVION_TESTS_FRAME_PIXELS_H
#define TARVION_TESTS_FRAME_PIXELS_H

#include <wx/colour.h>
#include <wx/gdicmn.h>

#include <ostream>

struct Yuv
{
    int y, u, v;
    bool operator==(const Yuv& o) const { return y == o.y && u == o.u && v == o.v; }
};

std::ostream& operator<<(std::ostream& out, const Yuv& c);

// The luma of pixel (x, y) of a frame of a region of `size`, and the chroma
// of its block.
Yuv YuvAt(const unsigned char* frame, const wxSize& size, int x, int y);

// What a block of one colour becomes in a frame.
Yuv YuvOf(const wxColour& colour);

#endif
