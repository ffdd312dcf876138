/*
 * Holds an integer pair, (0, 0) by default, that can be built and compared in constant
 * expressions.
 */
#pragma once

namespace Lumo {

struct Point {
  int mX = 0;
  int mY = 0;

  constexpr Point() = default;
  constexpr Point(int x, int y) : mX(x), mY(y) {}

  friend constexpr bool operator==(const Point& a, const Point& b) {
    return a.mX == b.mX && a.mY == b.mY;
  }
  friend constexpr bool operator!=(const Point& a, const Point& b) { return !(a == b); }
};

} // namespace Lumo
