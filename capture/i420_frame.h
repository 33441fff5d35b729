// The frame the encoder reads: I420 (yuv420p), converted here from the
// screen's 4-byte pixels with libyuv's SIMD code, so that the encoder does
// no conversion of its own and the connection carries half the bytes of
// RGB. No toolkit: the conversion is tested without a display.
//
// The picture before conversion holds 4 bytes a pixel in the X server's
// usual order, blue, green, red and one unused byte (libyuv's "ARGB"); a
// frame is the picture's luma plane, width x height bytes, then its two
// chroma planes of (width / 2) x (height / 2) bytes each, blue difference
// first, rows back to back. 4:2:0 needs even dimensions: a region of odd
// width or height is padded to even with one black column or row, which the
// picture holds before it is converted.
#ifndef TARVION_I420_FRAME_H
#define TARVION_I420_FRAME_H

#include <cstddef>

// The matrix and range of the conversion (ITU-R BT.601, luma 16 to 235),
// and the screen's own primaries and transfer (sRGB), as the encoder names
// them on its command line: the file is tagged with them, so that players
// turn it back into the screen's colours instead of guessing.
constexpr const char* kFrameColorspace = "smpte170m";
constexpr const char* kFrameColorRange = "tv";
constexpr const char* kFrameColorPrimaries = "bt709";
constexpr const char* kFrameColorTransfer = "iec61966-2-1";

// n rounded up to even.
inline int EvenUp(int n)
{
    return n + (n & 1);
}

// Bytes of the frame of a width x height region, padded to even.
size_t I420FrameBytes(int width, int height);

// Converts a picture of even width and height, 4-byte pixels in rows
// stride bytes apart, into a frame of the same size. False, with nothing
// written, for an odd or empty size.
bool ConvertToI420(const unsigned char* picture, size_t stride, int width, int height,
                   unsigned char* frame);

// The toolkit's pictures: rows of red, green, blue to 4-byte pixels and
// back, width x height pixels.
void RgbToPicture(const unsigned char* rgb, size_t rgbStride, int width, int height,
                  unsigned char* picture, size_t stride);
void PictureToRgb(const unsigned char* picture, size_t stride, int width, int height,
                  unsigned char* rgb, size_t rgbStride);

#endif
