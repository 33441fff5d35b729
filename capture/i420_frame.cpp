/*
 * Sizes I420 frames and converts pixels to and from the 4-byte picture through libyuv. A picture
 * becomes a frame in ConvertToI420, whose caller must supply a buffer of I420FrameBytes bytes; the
 * other two functions move rows between the toolkit's RGB and the picture. Nothing is allocated or
 * kept between calls.
 */
#include "i420_frame.h"

#include <libyuv/convert_argb.h>
#include <libyuv/convert_from_argb.h>

size_t I420FrameBytes(int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    // Counted in size_t, so that the padding of INT_MAX does not overflow.
    const size_t w = static_cast<size_t>(width) + (width & 1);
    const size_t h = static_cast<size_t>(height) + (height & 1);
    // The luma plane and two chroma planes of a quarter its size: 5x3 is padded to 6x4, giving 24
    // + 2 * 3 * 2 = 36 bytes.
    return w * h + 2 * (w / 2) * (h / 2);
}

bool ConvertToI420(const unsigned char* picture, size_t stride, int width, int height,
                   unsigned char* frame)
{
    if (width <= 0 || height <= 0 || width % 2 || height % 2)
        return false;
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    // Exact, because both sides are even by now: 6x4 has 24 luma bytes and 6 in each chroma plane.
    const size_t chromaBytes = lumaBytes / 4;
    unsigned char* u = frame + lumaBytes;
    unsigned char* v = u + chromaBytes;
    return libyuv::ARGBToI420(picture, static_cast<int>(stride), frame, width, u, width / 2, v,
                              width / 2, width, height) == 0;
}

// libyuv's "RAW" is red, green, blue in memory: the toolkit's image rows.
void RgbToPicture(const unsigned char* rgb, size_t rgbStride, int width, int height,
                  unsigned char* picture, size_t stride)
{
    if (width > 0 && height > 0)
        libyuv::RAWToARGB(rgb, static_cast<int>(rgbStride), picture, static_cast<int>(stride),
                          width, height);
}

void PictureToRgb(const unsigned char* picture, size_t stride, int width, int height,
                  unsigned char* rgb, size_t rgbStride)
{
    if (width > 0 && height > 0)
        libyuv::ARGBToRAW(picture, static_cast<int>(stride), rgb, static_cast<int>(rgbStride),
                          width, height);
}
