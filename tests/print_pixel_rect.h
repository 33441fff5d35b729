// Rectangles as gtest prints them in failures.
#ifndef TARVION_TESTS_PRINT_PIXEL_RECT_H
#define TARVION_TESTS_PRINT_PIXEL_RECT_H

#include "capture/capture_geometry.h"

#include <ostream>

inline std::ostream& operator<<(std::ostream& out, const PixelRect& r)
{
    return out << "(" << r.x << "," << r.y << " " << r.width << "x" << r.height << ")";
}

#endif
