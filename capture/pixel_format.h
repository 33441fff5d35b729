// The pixels of an X server's screen image and their conversion into the
// picture a frame is made from: four bytes a pixel, blue, green, red and one
// unused byte (see i420_frame.h).
#ifndef TARVION_PIXEL_FORMAT_H
#define TARVION_PIXEL_FORMAT_H

#include <cstddef>
#include <cstdint>
#include <optional>

// Where the colour bytes of one pixel lie in an image row.
struct PixelLayout
{
    int bytesPerPixel;  // 3 or 4
    int red;            // byte offsets within the pixel
    int green;
    int blue;

    bool operator==(const PixelLayout& o) const
    {
        return bytesPerPixel == o.bytesPerPixel && red == o.red && green == o.green &&
               blue == o.blue;
    }
};

// The layout of a true-colour pixel of bitsPerPixel bits, stored with its
// most significant byte first or last, whose channels are given by their
// masks. None when the pixel is not 24 or 32 bits or a channel is not one
// whole byte (16-bit or 10-bit colour): such screens are read another way.
std::optional<PixelLayout> LayoutFromMasks(int bitsPerPixel, uint32_t redMask, uint32_t greenMask,
                                           uint32_t blueMask, bool mostSignificantFirst);

// The layout of the picture, and of the usual X11 true-colour pixel on a
// little-endian machine, which is copied as it is.
constexpr PixelLayout kPictureLayout{4, 2, 1, 0};

// Converts height rows of width pixels from an image whose rows start
// sourceStride bytes apart into picture rows pictureStride bytes apart.
void ConvertToPicture(const unsigned char* source, size_t sourceStride, const PixelLayout& layout,
                      int width, int height, unsigned char* picture, size_t pictureStride);

#endif
