#pragma once
// Rectangles covering x <= px < x + width and y <= py < y + height.

#include <algorithm>

namespace Lumo {

template <typename T> struct TRect {
  T mX = 0;
  T mY = 0;
  T mWidth = 0;
  T mHeight = 0;

  constexpr TRect() = default;
  constexpr TRect(T x, T y, T width, T height) : mX(x), mY(y), mWidth(width), mHeight(height) {}

  // The common part; (0, 0, 0, 0) when the width or height would be negative.
  // A width or height of exactly 0 (rectangles that touch) is kept with its x and y.
  constexpr TRect Intersection(const TRect& other) const {
    T x = std::max(mX, other.mX);
    T y = std::max(mY, other.mY);
    T w = std::min(mX + mWidth, other.mX + other.mWidth) - x;
    T h = std::min(mY + mHeight, other.mY + other.mHeight) - y;
    if (w < 0 || h < 0)
      return TRect();
    return TRect(x, y, w, h);
  }

  friend constexpr bool operator==(const TRect& a, const TRect& b) {
    return a.mX == b.mX && a.mY == b.mY && a.mWidth == b.mWidth && a.mHeight == b.mHeight;
  }
  friend constexpr bool operator!=(const TRect& a, const TRect& b) { return !(a == b); }
};

using Rect = TRect<int>;
using FRect = TRect<double>;

} // namespace Lumo
