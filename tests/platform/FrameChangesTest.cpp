// What changed between two frames: the bands of rows and their columns that a present
// sends again, and the kept frame brought up to date.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ddraw/FrameChanges.h"

using namespace Lumo;

namespace {

struct Pixel {
  int x, y;
};

// RECT is a plain C struct with no equality operator of its own, so the edges are compared one by
// one.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(FrameChanges, BandsOfChangedRowsWithTheirColumns) {
  // Right and bottom are exclusive, so a change at 5,7 gives 5,7 to 6,8. Bands join in two ways:
  // rows 3 and 9 are close enough to share one, and with maxRects at 2 the rows 0, 10, 30 and 45
  // join across the smallest gaps, 0 with 10 and 30 with 45.
  struct Case {
    const char* name;
    int bytes;
    std::vector<Pixel> changed;
    int maxRects;
    std::vector<RECT> expect;
  };
  const Case cases[] = {
      {"the same picture", 2, {}, 8, {}},
      {"one pixel", 2, {{5, 7}}, 8, {{5, 7, 6, 8}}},
      {"one pixel, 32 bits", 4, {{63, 47}}, 8, {{63, 47, 64, 48}}},
      {"the first and the last pixel", 2, {{0, 0}, {63, 47}}, 8, {{0, 0, 1, 1}, {63, 47, 64, 48}}},
      {"rows close together join", 2, {{10, 3}, {20, 9}}, 8, {{10, 3, 21, 10}}},
      {"a changed row ends where it differs", 4, {{2, 20}, {40, 20}}, 8, {{2, 20, 41, 21}}},
      {"too many bands: the nearest join", 2, {{1, 0}, {1, 10}, {1, 30}, {1, 45}}, 2,
       {{1, 0, 2, 11}, {1, 30, 2, 46}}},
  };
  constexpr int kW = 64, kH = 48;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int pitch = kW * c.bytes + 8; // rows with padding past the picture
    std::vector<uint8_t> kept(size_t(pitch) * kH), frame;
    for (size_t i = 0; i < kept.size(); ++i)
      kept[i] = uint8_t(i * 7 + 3);
    frame = kept;
    // Flips one bit in the last byte of the pixel, so a comparison that stops short of the full
    // pixel width would miss it.
    for (const Pixel& p : c.changed)
      frame[size_t(p.y) * pitch + size_t(p.x) * c.bytes + size_t(c.bytes) - 1] ^= 0x80;
    // The padding is no part of the picture.
    frame[size_t(pitch) - 1] ^= 0xFF;
    std::vector<RECT> out;
    TakeFrameChanges(kept.data(), frame.data(), pitch, kW, kH, c.bytes, out, c.maxRects);
    ASSERT_EQ(out.size(), c.expect.size());
    for (size_t i = 0; i < out.size(); ++i)
      EXPECT_TRUE(out[i] == c.expect[i]) << i << ": " << out[i].left << "," << out[i].top << " " << out[i].right
                                         << "," << out[i].bottom;
    for (int y = 0; y < kH; ++y)
      ASSERT_EQ(std::memcmp(&kept[size_t(y) * pitch], &frame[size_t(y) * pitch], size_t(kW) * c.bytes), 0)
          << "kept row " << y;
    // out still holds the rectangles of the first call, so this call has to empty it as well as
    // find no difference.
    TakeFrameChanges(kept.data(), frame.data(), pitch, kW, kH, c.bytes, out, c.maxRects);
    EXPECT_TRUE(out.empty()) << "nothing changed since";
  }
}

} // namespace
