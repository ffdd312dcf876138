/*
 * Checks line, span and rectangle drawing of MemoryImage against exact pixel values. The tests
 * fill a small Canvas with one background word, draw on it, then compare single words or the set
 * of pixels that no longer match the background. Over computes expected blends, while a guard word
 * behind the last pixel exposes writes past the end. The closing death tests pass coordinates
 * outside the image.
 */
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "graphics/MemoryImage.h"

using namespace Lumo;

namespace {

using Pixels = std::set<std::pair<int, int>>;

struct Canvas {
  MemoryImage image;
  Canvas(int w, int h, uint32_t fill = 0) {
    // px is gone once the constructor returns, while At reads the image later, so this relies on
    // SetBits copying the words.
    std::vector<uint32_t> px(size_t(w) * h, fill);
    image.SetBits(px.data(), w, h, true);
  }
  uint32_t At(int x, int y) { return image.GetBits()[size_t(y) * image.mWidth + x]; }
  // A set hides drawing order and repeated writes, and a pixel redrawn with exactly the background
  // value counts as unchanged.
  Pixels Changed(uint32_t background) {
    Pixels out;
    for (int y = 0; y < image.mHeight; y++)
      for (int x = 0; x < image.mWidth; x++)
        if (At(x, y) != background)
          out.insert({x, y});
    return out;
  }
  // Reads the extra word after the last pixel. A write past the right edge of an earlier row lands
  // in the next row and goes unnoticed here.
  bool GuardIntact() { return image.GetBits()[size_t(image.mWidth) * image.mHeight] == 0x4BEEFADE; }
};

// Lays a colour with alpha as over d. w is the colour's share of the resulting alpha a, so over a
// clear pixel it is 255, and white then gives 255 x 255 >> 8 = 254 per channel. At least one of
// the two alphas must be non-zero, or the division by a fails.
uint32_t Over(uint32_t d, int cr, int cg, int cb, int as) {
  int ad = d >> 24;
  int a = ad + (255 - ad) * as / 255;
  int w = 255 * as / a;
  auto ch = [&](int c, int shift) { return ((c * w + int((d >> shift) & 0xFF) * (256 - w)) >> 8); };
  return (uint32_t(a) << 24) | (uint32_t(ch(cr, 16)) << 16) | (uint32_t(ch(cg, 8)) << 8) |
         uint32_t(ch(cb, 0));
}

TEST(MemoryImageDrawTest, BresenhamWalks) {
  struct Case {
    const char* name;
    double x1, y1, x2, y2;
    int mode;
    Pixels expect;
  } cases[] = {
      {"shallow", 0, 0, 4, 2, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {"shallow reversed", 4, 2, 0, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
      {"steep leftwards", 1, 0, 0, 3, 0, {{1, 0}, {1, 1}, {0, 2}, {0, 3}}},
      {"stops leaving the end points' box", 0, 0, 2, 0.9, 0, {{0, 0}, {1, 0}}},
      {"fractional start, normal", 0, 0.5, 4, 2.5, 0, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {"fractional start, additive", 0, 0.5, 4, 2.5, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(6, 5);
    canvas.image.DrawLine(c.x1, c.y1, c.x2, c.y2, Color(255, 255, 255, 255), c.mode);
    EXPECT_EQ(canvas.Changed(0), c.expect);
  }
}

TEST(MemoryImageDrawTest, LineColours) {
  Canvas white(3, 3);
  white.image.DrawLine(0, 0, 2, 1, Color::White, 0);
  EXPECT_EQ(white.At(0, 0), 0xFFFEFEFEu);

  // A sloped line leaves alpha 255 even on a clear canvas, with the colour scaled by its own
  // alpha: 255 x 128 >> 8 = 127. Over would give alpha 128 here.
  Canvas half(3, 3);
  half.image.DrawLine(0, 0, 2, 1, Color(255, 0, 0, 128), 0);
  EXPECT_EQ(half.At(0, 0), 0xFF7F0000u);

  Canvas add(3, 3, 0x00101010);
  add.image.DrawLine(0, 0, 2, 1, Color(10, 20, 250, 255), 1);
  EXPECT_EQ(add.At(0, 0), 0xFF1A24FFu);

  // Straight lines are fills whatever the mode: additive blends like normal.
  Canvas flat(8, 8, 0xFF000000);
  flat.image.DrawLine(6, 5, 2, 5, Color(200, 100, 50, 128), 1);
  Pixels row;
  for (int x = 2; x <= 6; x++)
    row.insert({x, 5});
  EXPECT_EQ(flat.Changed(0xFF000000), row);
  EXPECT_EQ(flat.At(2, 5), Over(0xFF000000, 200, 100, 50, 128));

  Canvas unknown(4, 4);
  unknown.image.DrawLine(0, 0, 3, 2, Color::White, 2);
  unknown.image.DrawLineAA(0, 0, 3, 2, Color::White, 1);
  EXPECT_TRUE(unknown.Changed(0).empty());
}

TEST(MemoryImageDrawTest, AntiAliasedLineEnds) {
  // Coinciding truncated ends: that pixel twice, nothing else.
  Canvas one(5, 5);
  one.image.DrawLineAA(2.2, 3.1, 2.7, 3.9, Color::White, 0);
  EXPECT_EQ(one.Changed(0), (Pixels{{2, 3}}));
  int coverage = 255 - ((1310 >> 8) & 255); // e = trunc(0.1 x 0.2 x 65536)
  // The colour's alpha 255 enters as 256, so full opacity leaves the coverage of 250 unscaled.
  int as = (256 * coverage) >> 8;
  EXPECT_EQ(one.At(2, 3), Over(Over(0, 255, 255, 255, as), 255, 255, 255, as));

  // Neighbours past the bottom edge, the right edge and the left edge are skipped.
  struct Case {
    double x1, y1, x2, y2;
  } edges[] = {{0.0, 3.0, 7.0, 3.5}, {7.0, 0.0, 7.5, 3.0}, {1.0, 0.0, 0.0, 3.0}};
  for (auto& e : edges) {
    Canvas c(8, 4);
    c.image.DrawLineAA(e.x1, e.y1, e.x2, e.y2, Color::White, 0);
    EXPECT_TRUE(c.GuardIntact());
    for (auto& p : c.Changed(0)) {
      EXPECT_GE(p.first, 0);
      EXPECT_LT(p.first, 8);
    }
  }

  // A walk that overshoots its end row stays inside the image.
  Canvas over(6, 3);
  over.image.DrawLineAA(2.9, 0.0, 5.0, 2.9, Color::White, 0);
  EXPECT_TRUE(over.GuardIntact());
  EXPECT_TRUE(over.Changed(0).count({4, 2}));
}

TEST(MemoryImageDrawTest, AntiAliasedLineCoverageSplitsBetweenRows) {
  Canvas c(5, 3);
  c.image.DrawLineAA(0, 0, 4, 2, Color::White, 0);
  // Gradient 0.5: main pixels get 255 - 128 and their neighbours 128 at odd steps.
  EXPECT_EQ(c.At(0, 0), Over(0, 255, 255, 255, 255));
  EXPECT_EQ(c.At(1, 0), Over(0, 255, 255, 255, (256 * 127) >> 8));
  EXPECT_EQ(c.At(1, 1), Over(0, 255, 255, 255, (256 * 128) >> 8));
  EXPECT_EQ(c.At(2, 1) >> 24, 255u);
}

TEST(MemoryImageDrawTest, CoverageSpansSkipZeroCoverage) {
  Canvas c(6, 3, 0xFF202020);
  const unsigned char coverage[2][4] = {{255, 0, 128, 0}, {0, 0, 10, 255}};
  Span spans[] = {{1, 2, 4}, {2, 2, 4}};
  Color color(250, 100, 0, 200);
  c.image.FillSpansCoverage(spans, 2, color, 1, &coverage[0][0], 2, 1, 4, 2);
  for (int row = 0; row < 2; row++)
    for (int i = 0; i < 4; i++) {
      int cv = coverage[row][i];
      // The + 1 lets coverage 255 keep the full alpha 200; coverage 10 gives 200 x 11 >> 8 = 8,
      // and coverage 0 gives 0, where the pixel must stay untouched.
      int as = (200 * (cv + 1)) >> 8;
      uint32_t expect = as > 0 ? Over(0xFF202020, 250, 100, 0, as) : 0xFF202020;
      EXPECT_EQ(c.At(2 + i, 1 + row), expect) << row << " " << i;
    }
  EXPECT_EQ(c.Changed(0xFF202020).size(), 4u);
}

TEST(MemoryImageDrawTest, ClearRectAndChangeCount) {
  Canvas c(4, 4, 0xFFFFFFFF);
  int before = c.image.mBitsChangedCount;
  c.image.ClearRect(Rect(1, 1, 2, 2));
  EXPECT_EQ(c.Changed(0xFFFFFFFF), (Pixels{{1, 1}, {2, 1}, {1, 2}, {2, 2}}));
  EXPECT_EQ(c.At(1, 1), 0u);
  EXPECT_GT(c.image.mBitsChangedCount, before);
  EXPECT_TRUE(c.image.mBitsChanged);
  EXPECT_EQ(c.image.mRLAlphaData, nullptr);
}

#ifndef NDEBUG
// The images do not clip; debug builds stop a caller that breaks the contract.
TEST(MemoryImageDrawDeathTest, CallersContractIsChecked) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  Canvas c(4, 4);
  MemoryImage src;
  src.Create(2, 2);
  // Columns 3 and 4 are asked for, but an image 4 wide ends at column 3.
  EXPECT_DEATH(c.image.FillRect(Rect(3, 0, 2, 1), Color::White, 0), "");
  EXPECT_DEATH(c.image.ClearRect(Rect(-1, 0, 1, 1)), "");
  EXPECT_DEATH(c.image.Blit(&src, 3, 3, Rect(0, 0, 2, 2), Color::White, 0), "");
  EXPECT_DEATH(c.image.Blit(&src, 0, 0, Rect(1, 0, 2, 2), Color::White, 0), "");
  EXPECT_DEATH(c.image.DrawLine(0, 0, 5, 2, Color::White, 0), "");
  c.image.FillRect(Rect(4, 4, 0, 0), Color::White, 0); // empty is fine anywhere
}
#endif

} // namespace
