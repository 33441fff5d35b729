// A pixel's red, green and blue, comparable and printable in test messages.
#ifndef TARVION_TESTS_RGB_PIXEL_H
#define TARVION_TESTS_RGB_PIXEL_H

#include <ostream>

struct Rgb
{
    unsigned char r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

#endif
