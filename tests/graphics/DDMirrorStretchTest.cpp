// A transform that mirrors and stretches at once (a folded scale of -1 across and
// anything but 1 down) draws the mirrored, stretched image.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DisplayFixture.h"
#include "core/Transform.h"
#include "graphics/Graphics.h"

using namespace Lumo;
using LumoTest::Desk;

namespace {

std::string R(const Rect& r) {
  return std::to_string(r.mX) + "," + std::to_string(r.mY) + "," + std::to_string(r.mWidth) + "," +
         std::to_string(r.mHeight);
}

// Records the rectangles the stretched and mirrored blits are handed.
class StretchRecorder : public Image {
public:
  StretchRecorder(int w, int h) {
    mWidth = w;
    mHeight = h;
  }
  void BlitStretched(Image*, const Rect& d, const Rect& s, const Rect&, const Color&, int, bool) override {
    log.push_back("stretched " + R(d) + " src " + R(s));
  }
  void BlitStretchedMirrored(Image*, const Rect& d, const Rect& s, const Rect&, const Color&, int, bool) override {
    log.push_back("stretched mirrored " + R(d) + " src " + R(s));
  }
  void BlitMirrored(Image*, int x, int y, const Rect& s, const Color&, int) override {
    log.push_back("mirrored " + std::to_string(x) + "," + std::to_string(y) + " src " + R(s));
  }
  std::vector<std::string> log;
};

TEST(MirrorStretch, TheFoldHandsOnTheAreaTheImageCovers) {
  StretchRecorder src(10, 6);
  struct Case {
    float sx, sy;
    std::string want;
  } cases[] = {
      // x 25 + 5 = 30 with width -10 becomes x 20 with width 10
      {-1, 2, "stretched mirrored 20,14,10,12 src 0,0,10,6"},
      {-1, 0.5f, "stretched mirrored 20,18,10,3 src 0,0,10,6"},
      // unchanged: the plain mirror and a stretch without mirror
      {-1, 1, "mirrored 20,17 src 0,0,10,6"},
      {2, 3, "stretched 15,11,20,18 src 0,0,10,6"},
  };
  for (const Case& c : cases) {
    StretchRecorder dest(100, 100);
    Graphics g(&dest);
    Transform t;
    t.Scale(c.sx, c.sy);
    g.DrawImageTransform(&src, t, 25, 20);
    ASSERT_EQ(dest.log.size(), 1u) << c.sx << " " << c.sy;
    EXPECT_EQ(dest.log[0], c.want) << c.sx << " " << c.sy;
  }
}

class MirrorStretchOnSurface : public LumoTest::DisplayFixture {};

TEST_F(MirrorStretchOnSurface, DrawsTheMirroredStretchedPixels) {
  Windowed(Desk::X8888);
  MemoryImage src;
  src.Create(2, 2);
  const uint32_t px[4] = {0xFF0000AAu, 0xFF0000BBu, 0xFF0000CCu, 0xFF0000DDu};
  std::copy(px, px + 4, src.GetBits());
  src.BitsChanged();

  DDImage dest(mDisplay.get());
  dest.Create(10, 10);
  std::fill(dest.GetBits(), dest.GetBits() + 100, 0xFF000000u);
  dest.BitsChanged();
  ASSERT_TRUE(dest.GenerateSurface());

  Graphics g(&dest);
  g.SetFastStretch(true);
  Transform t;
  t.Scale(-1, 2);
  // Centred on (5, 5): columns 4 and 5, rows 3 to 6, each source row twice.
  g.DrawImageTransform(&src, t, 5, 5);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) {
      uint32_t want = 0;
      if (x >= 4 && x <= 5 && y >= 3 && y <= 6)
        want = px[(y - 3) / 2 * 2 + (5 - x)];
      EXPECT_EQ(LumoTest::Pixel(dest.mSurface, x, y), want) << x << "," << y;
    }
}

} // namespace
