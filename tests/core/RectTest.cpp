/*
 * Checks that rectangles which only touch give an intersection of zero width or height at the
 * shared edge, while separate ones give all zeros.
 */
#include <gtest/gtest.h>

#include "core/Rect.h"

using Lumo::FRect;
using Lumo::Rect;

TEST(RectTest, Intersection) {
  struct Case {
    Rect a, b, expected;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 10, 10}, {5, 5, 5, 5}},
      {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}},     // contained
      {{0, 0, 10, 10}, {10, 2, 5, 5}, {10, 2, 0, 5}},   // touching: width 0 at x2
      {{0, 0, 10, 10}, {3, 10, 2, 2}, {3, 10, 2, 0}},   // touching below
      {{0, 0, 10, 10}, {11, 0, 5, 5}, {0, 0, 0, 0}},    // apart
      {{0, 0, 10, 10}, {-20, -20, 5, 5}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.Intersection(c.b), c.expected);
    EXPECT_EQ(c.b.Intersection(c.a), c.expected); // symmetric
  }
}

TEST(RectTest, FRectIntersectionInDoubles) {
  FRect a(0.5, 0.5, 1.0, 1.0);
  FRect b(1.0, 0.0, 2.0, 1.25);
  // a spans 0.5 to 1.5 both ways, so the overlap runs from 1.0 to 1.5 across and 0.5 to 1.25 down.
  EXPECT_EQ(a.Intersection(b), FRect(1.0, 0.5, 0.5, 0.75));
  EXPECT_EQ(a.Intersection(FRect(1.6, 0.0, 1.0, 1.0)), FRect());
}
