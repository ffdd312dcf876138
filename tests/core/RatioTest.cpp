/*
 * Checks that Ratio::Set divides out the common factor and moves the sign to the numerator, so
 * 4:-6 and -4:6 both give -2:3, while a zero denominator gives 1:0 for either sign.
 */
#include <gtest/gtest.h>

#include "core/Ratio.h"

using Lumo::Ratio;

TEST(RatioTest, SetReducesByEuclid) {
  struct Case {
    int n, d, rn, rd;
  } cases[] = {
      {800, 600, 4, 3},   {1024, 768, 4, 3}, {1280, 1024, 5, 4}, {1920, 1080, 16, 9},
      {7, 0, 1, 0},       {-7, 0, 1, 0},     {0, 5, 0, 1},       {4, -6, -2, 3},
      {-4, 6, -2, 3},     {3, 7, 3, 7},
      {-2147483647 - 1, -1, -2147483647 - 1, 1}, // no trap on the one overflowing remainder
  };
  for (const Case& c : cases) {
    Ratio r;
    r.Set(c.n, c.d);
    EXPECT_EQ(r.mNumerator, c.rn) << c.n << ":" << c.d;
    EXPECT_EQ(r.mDenominator, c.rd) << c.n << ":" << c.d;
  }
  Ratio def;
  EXPECT_EQ(def.mNumerator, 1);
  EXPECT_EQ(def.mDenominator, 1);
}
