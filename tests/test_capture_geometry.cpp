// Rectangles of the capture.
#include "print_pixel_rect.h"

#include <gtest/gtest.h>

#include <climits>

// Runs pairs of rectangles through Intersection in both orders, since the result must not depend
// on which comes first.
TEST(CaptureGeometry, IntersectionOfRectangles)
{
    const struct
    {
        // In the last row a's right edge exceeds INT_MAX, so b's edge limits the width: INT_MAX -
        // (INT_MAX - 5) = 5.
        PixelRect a, b, expected;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
        {{-4, -3, 10, 10}, {0, 0, 100, 100}, {0, 0, 6, 7}},
        {{0, 0, 10, 10}, {10, 0, 5, 5}, {}},       // touching edges share no pixel
        {{0, 0, 10, 10}, {2, 2, 0, 5}, {}},        // empty
        {{INT_MAX - 5, 0, INT_MAX, 4}, {0, 0, INT_MAX, 2}, {INT_MAX - 5, 0, 5, 2}},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(Intersection(c.a, c.b), c.expected) << c.a << " and " << c.b;
        EXPECT_EQ(Intersection(c.b, c.a), c.expected) << c.b << " and " << c.a;
        // An edge shared at x = 10 must count as no overlap.
        EXPECT_EQ(Overlap(c.a, c.b), !c.expected.IsEmpty());
    }
}
