// The size of one frame on the wire, for whoever allocates or counts frames.
#ifndef TARVION_FRAME_BYTES_H
#define TARVION_FRAME_BYTES_H

#include "i420_frame.h"

#include <wx/gdicmn.h>

#include <cstddef>

// Bytes of one frame: I420 of the size padded to even, 1.5 bytes a pixel.
inline size_t FrameBytes(const wxSize& size)
{
    return I420FrameBytes(size.x, size.y);
}

#endif
