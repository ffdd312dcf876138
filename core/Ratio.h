#pragma once
// An aspect ratio, always built from a width and a height in that order.

namespace Lumo {

class Ratio {
public:
  int mNumerator = 1;
  int mDenominator = 1;

  constexpr Ratio() = default;

  // Stores both divided by the value at which Euclid's algorithm ends.
  // Both 0 is left as 0:0.
  constexpr void Set(int numerator, int denominator) {
    int a = numerator;
    int b = denominator;
    while (b != 0) {
      int t = (b == -1) ? 0 : a % b; // INT_MIN % -1 would trap
      a = b;
      b = t;
    }
    if (a == 0) {
      mNumerator = 0;
      mDenominator = 0;
      return;
    }
    mNumerator = static_cast<int>(static_cast<long long>(numerator) / a);
    mDenominator = static_cast<int>(static_cast<long long>(denominator) / a);
  }

  friend constexpr bool operator==(const Ratio& a, const Ratio& b) {
    return a.mNumerator == b.mNumerator && a.mDenominator == b.mDenominator;
  }
  friend constexpr bool operator!=(const Ratio& a, const Ratio& b) { return !(a == b); }
};

} // namespace Lumo
