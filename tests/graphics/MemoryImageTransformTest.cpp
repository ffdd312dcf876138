// Transformed blits of MemoryImage: sub-pixel and rotated, stretched, matrix
// and triangle blits.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "core/Matrix3.h"
#include "graphics/MemoryImage.h"
#include "rasteriser/TriVertex.h"
#include "rasteriser/TriangleFiller.h"
#include "rasteriser/TriangleStrip.h"

using namespace Lumo;

namespace {

void Make(MemoryImage& image, int w, int h, uint32_t fill) {
  std::vector<uint32_t> bits(static_cast<size_t>(w) * h, fill);
  image.SetBits(bits.data(), w, h, true);
}

uint32_t At(MemoryImage& image, int x, int y) { return image.GetBits()[y * image.mWidth + x]; }

constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}

// A source whose pixel (x, y) is opaque with red 10 x, green 10 y and blue 77.
void MakeRamp(MemoryImage& image, int w, int h) {
  std::vector<uint32_t> bits(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      bits[y * w + x] = Argb(255, 10 * x, 10 * y, 77);
  image.SetBits(bits.data(), w, h, true);
}

} // namespace

TEST(MemoryImageTransform, SubPixelBlitAtAWholePositionSamplesEachPixelAlone) {
  MemoryImage src, dst;
  MakeRamp(src, 6, 5);
  Make(dst, 16, 16, 0xFF000000u);
  dst.BlitF(&src, 3, 4, Rect(0, 0, 6, 5), Rect(0, 0, 16, 16), Color::White, 0);
  EXPECT_TRUE(src.mDrawn);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int sx = x - 3, sy = y - 4;
      // Columns 1 .. W - 2 and rows 0 .. H - 2: the 2 x 2 sample must fit.
      const bool drawn = sx >= 1 && sx <= 4 && sy >= 0 && sy <= 3;
      const uint32_t expect = drawn ? Argb(255, (10 * sx * 254) >> 8, (10 * sy * 254) >> 8,
                                           (77 * 254) >> 8)
                                    : 0xFF000000u;
      EXPECT_EQ(At(dst, x, y), expect) << x << "," << y;
    }
  // One pixel wide: no sample fits.
  Make(dst, 16, 16, 0xFF000000u);
  dst.BlitF(&src, 3, 4, Rect(2, 0, 1, 5), Rect(0, 0, 16, 16), Color::White, 0);
  for (int i = 0; i < 256; ++i)
    EXPECT_EQ(dst.GetBits()[i], 0xFF000000u);
}

TEST(MemoryImageTransform, RotatedBlitModes) {
  MemoryImage src, dst;
  Make(src, 4, 4, Argb(255, 100, 100, 100));
  // Additive: the destination's alpha is kept and channels saturate.
  Make(dst, 8, 8, Argb(7, 200, 10, 0));
  dst.BlitRotated(&src, 2, 2, Rect(0, 0, 4, 4), Rect(0, 0, 8, 8), Color::White, 1, 0.0, 0, 0);
  EXPECT_EQ(At(dst, 3, 2), Argb(7, 255, 109, 99));
  // Other modes draw nothing.
  Make(dst, 8, 8, 0x12345678u);
  dst.BlitRotated(&src, 2, 2, Rect(0, 0, 4, 4), Rect(0, 0, 8, 8), Color::White, 2, 0.0, 0, 0);
  EXPECT_EQ(At(dst, 3, 2), 0x12345678u);
  // A half turn about the centre keeps the drawing inside the rotated box and the clip.
  Make(dst, 8, 8, 0u);
  dst.BlitRotated(&src, 2, 2, Rect(0, 0, 4, 4), Rect(0, 0, 5, 8), Color::White, 0, 3.14159265,
                  2, 2);
  int drawn = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      if (At(dst, x, y)) {
        ++drawn;
        EXPECT_TRUE(x >= 2 && x < 5 && y >= 2 && y < 6) << x << "," << y;
      }
  EXPECT_GT(drawn, 0);
}

TEST(MemoryImageTransform, MapStretchedRect) {
  Rect d;
  FRect s;
  ASSERT_TRUE(MapStretchedRect(Rect(0, 0, 100, 100), Rect(0, 0, 50, 50), Rect(50, 0, 50, 100), d, s));
  EXPECT_EQ(d, Rect(50, 0, 50, 100));
  EXPECT_EQ(s, FRect(25, 0, 25, 50));
  ASSERT_TRUE(MapStretchedRectMirrored(Rect(0, 0, 100, 100), Rect(0, 0, 50, 50),
                                       Rect(50, 0, 50, 100), d, s));
  EXPECT_EQ(s, FRect(0, 0, 25, 50));
  EXPECT_FALSE(MapStretchedRect(Rect(0, 0, 10, 10), Rect(0, 0, 5, 5), Rect(20, 0, 5, 5), d, s));
  EXPECT_FALSE(MapStretchedRect(Rect(0, 0, 0, 10), Rect(0, 0, 5, 5), Rect(0, 0, 50, 50), d, s));
}

TEST(MemoryImageTransform, NearestStretch) {
  MemoryImage src, dst;
  const uint32_t two[2] = {Argb(255, 10, 20, 30), Argb(255, 40, 50, 60)};
  src.SetBits(two, 2, 1, true);
  Make(dst, 4, 1, 0xFF000000u);
  dst.BlitStretched(&src, Rect(0, 0, 4, 1), Rect(0, 0, 2, 1), Rect(0, 0, 4, 1), Color::White, 0, true);
  // The over rule with weight 255 over black: each channel c becomes (c x 255) >> 8.
  const uint32_t first = Argb(255, 9, 19, 29), second = Argb(255, 39, 49, 59);
  EXPECT_EQ(At(dst, 0, 0), first);
  EXPECT_EQ(At(dst, 1, 0), first);
  EXPECT_EQ(At(dst, 2, 0), second);
  EXPECT_EQ(At(dst, 3, 0), second);
  // Tinted: nothing; the filtering stretch draws the image untinted instead.
  Make(dst, 4, 1, 0xFF000000u);
  dst.BlitStretched(&src, Rect(0, 0, 4, 1), Rect(0, 0, 2, 1), Rect(0, 0, 4, 1), Color(255, 0, 0), 0, true);
  EXPECT_EQ(At(dst, 1, 0), 0xFF000000u);
  dst.BlitStretched(&src, Rect(0, 0, 4, 1), Rect(0, 0, 2, 1), Rect(0, 0, 4, 1), Color(255, 0, 0), 0, false);
  EXPECT_NE(At(dst, 1, 0), 0xFF000000u);
  EXPECT_EQ(At(dst, 0, 0) & 0xFF, (30u * 255) >> 8);
}

TEST(MemoryImageTransform, FilteringStretchOfAUniformImage) {
  struct Case {
    int srcW, srcH, dstW, dstH;
  };
  // Magnify and minify on each axis: one full weight everywhere.
  for (Case c : {Case{4, 4, 9, 7}, Case{8, 6, 4, 3}, Case{3, 8, 9, 2}}) {
    MemoryImage src, dst;
    Make(src, c.srcW, c.srcH, Argb(255, 200, 100, 50));
    Make(dst, c.dstW + 2, c.dstH + 2, Argb(255, 0, 0, 0));
    dst.BlitStretched(&src, Rect(1, 1, c.dstW, c.dstH), Rect(0, 0, c.srcW, c.srcH),
                      Rect(0, 0, 100, 100), Color::White, 0, false);
    for (int y = 0; y < c.dstH + 2; ++y)
      for (int x = 0; x < c.dstW + 2; ++x) {
        const bool inside = x >= 1 && x <= c.dstW && y >= 1 && y <= c.dstH;
        EXPECT_EQ(At(dst, x, y), inside ? Argb(255, 199, 99, 49) : Argb(255, 0, 0, 0))
            << c.srcW << "x" << c.srcH << " to " << c.dstW << "x" << c.dstH << " at " << x << "," << y;
      }
  }
}

TEST(MemoryImageTransform, MatrixBlitCentredOnItsPosition) {
  InitTriangleFillers();
  MemoryImage src, dst;
  MakeRamp(src, 4, 4);
  Matrix3 identity;
  for (bool bilinear : {false, true}) {
    Make(dst, 16, 16, 0u);
    dst.BlitMatrix(&src, 8, 8, identity, Rect(0, 0, 16, 16), Color::White, 0, Rect(0, 0, 4, 4),
                   bilinear);
    EXPECT_TRUE(src.mDrawn);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const int sx = x - 6, sy = y - 6;
        uint32_t expect = 0;
        if (sx >= 0 && sx < 4 && sy >= 0 && sy < 4)
          // Texel centres: nearest copies, bilinear weighs one texel by 0xFFFE.
          expect = bilinear ? Argb(255, (10 * sx * 254) >> 8, (10 * sy * 254) >> 8, (77 * 254) >> 8)
                            : Argb(255, 10 * sx, 10 * sy, 77);
        EXPECT_EQ(At(dst, x, y), expect) << bilinear << " " << x << "," << y;
      }
  }
}

TEST(MemoryImageTransform, FormatFollowsTheDestinationMode) {
  InitTriangleFillers();
  MemoryImage src;
  Make(src, 2, 2, Argb(128, 255, 255, 255));
  Matrix3 identity;
  MemoryImage keeps, forced;
  Make(keeps, 4, 4, 0u);
  Make(forced, 4, 4, 0u);
  forced.mForcedMode = true;
  forced.mHasTrans = forced.mHasAlpha = false;
  keeps.BlitMatrix(&src, 2, 2, identity, Rect(0, 0, 4, 4), Color::White, 0, Rect(0, 0, 2, 2), false);
  forced.BlitMatrix(&src, 2, 2, identity, Rect(0, 0, 4, 4), Color::White, 0, Rect(0, 0, 2, 2), false);
  EXPECT_EQ(At(keeps, 1, 1), Argb(127, 254, 254, 254)); // alpha takes part
  EXPECT_EQ(At(forced, 1, 1), Argb(255, 127, 127, 127)); // alpha byte ignored
}

TEST(MemoryImageTransform, TriangleBlitVertexColours) {
  InitTriangleFillers();
  MemoryImage dst;
  Image notMemory;
  const TriVertex none[1][3] = {{{0, 0, 0, 0, 0}, {8, 0, 0, 0, 0}, {0, 8, 0, 0, 0}}};
  const TriVertex one[1][3] = {{{0, 0, 0, 0, 0}, {8, 0, 0, 0, 0}, {0, 8, 0, 0, 0xFFFFFFFFu}}};
  Make(dst, 10, 10, Argb(255, 1, 2, 3));
  dst.BlitTriangles(&notMemory, none, 1, Rect(0, 0, 10, 10), Color::White, 0, 1, 1, false);
  EXPECT_EQ(At(dst, 2, 2), Argb(255, 1, 2, 3)); // untextured, no vertex colours: nothing
  EXPECT_TRUE(notMemory.mDrawn);
  dst.BlitTriangles(&notMemory, one, 1, Rect(0, 0, 10, 10), Color::White, 0, 1, 1, false);
  EXPECT_NE(At(dst, 1, 7), Argb(255, 1, 2, 3)); // near the white corner, offset by (1, 1)
  EXPECT_EQ(At(dst, 0, 0), Argb(255, 1, 2, 3));
}

TEST(MemoryImageTransform, BadPositionsAndAnglesDrawNothingOutside) {
  MemoryImage src, dst;
  Make(src, 4, 4, 0xFFFFFFFFu);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  for (float x : {nan, inf, -inf, 1e30f, -1e30f, 2.5f})
    for (double angle : {0.0, 1.0, 1e300, double(nan)}) {
      Make(dst, 8, 8, 0u);
      dst.BlitRotated(&src, x, 2, Rect(0, 0, 4, 4), Rect(2, 2, 4, 4), Color(255, 255, 255, 128), 0,
                      angle, 1.5f, 1.5f);
      for (int y = 0; y < 8; ++y) {
        for (int c = 0; c < 8; ++c) {
          if (At(dst, c, y)) {
            EXPECT_TRUE(c >= 2 && c < 6 && y >= 2 && y < 6) << x << " " << angle;
          }
        }
      }
    }
}

TEST(MemoryImageTransform, StripCommitsItsTextureEvenWithoutTriangles) {
  MemoryImage texture;
  Make(texture, 2, 2, 0xFFFFFFFFu);
  texture.GetBits()[0] = Argb(128, 1, 2, 3);
  texture.BitsChanged();
  const TriVertex two[2] = {{0, 0, 0, 0, 0}, {4, 0, 1, 0, 0}};
  uint32_t pixels[16] = {};
  DrawTriangleStrip(Rect(0, 0, 4, 4), Color::White, two, 2, &texture, pixels, 16, 0x8888, false,
                    false);
  EXPECT_FALSE(texture.mBitsChanged);
  EXPECT_TRUE(texture.mHasAlpha);
  for (uint32_t p : pixels)
    EXPECT_EQ(p, 0u);
}

namespace {

// The pixels of a drawing that differ from the background, row by row from (x, y).
struct Drawn {
  int x, y, w;
  std::vector<uint32_t> pixels;
};

void ExpectDrawn(MemoryImage& dst, uint32_t background, const Drawn& want, const char* name) {
  for (int y = 0; y < dst.mHeight; ++y)
    for (int x = 0; x < dst.mWidth; ++x) {
      const int i = x - want.x, j = y - want.y;
      const int h = static_cast<int>(want.pixels.size()) / want.w;
      const bool inside = i >= 0 && j >= 0 && i < want.w && j < h;
      EXPECT_EQ(At(dst, x, y), inside ? want.pixels[j * want.w + i] : background)
          << name << " at " << x << "," << y;
    }
}

} // namespace

TEST(MemoryImageTransform, FilteringStretchWorkedValues) {
  struct Case {
    const char* name;
    int srcW, srcH;
    std::vector<uint32_t> src;
    uint32_t background;
    int dstW, dstH;
    std::vector<uint32_t> want;
  };
  std::vector<uint32_t> ramp;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      ramp.push_back(Argb(255, 10 * x + 5, 20 * y + 5, 77));
  const Case cases[] = {
      // Magnify both axes: columns step (2 - 1) / (3 - 1) with 257ths, rows with 256ths.
      {"magnify", 2, 2,
       {Argb(255, 200, 0, 0), Argb(255, 0, 200, 0), Argb(255, 0, 0, 200), Argb(255, 100, 100, 100)},
       Argb(255, 0, 0, 0), 3, 3,
       {0xFFC70000u, 0xFF636300u, 0xFF00C700u, 0xFF630063u, 0xFF4A4A4Au, 0xFF319531u, 0xFF0000C7u,
        0xFF313195u, 0xFF636363u}},
      // Minify 3 to 2: the middle pixel splits between both cells at trunc(257 / 3) each.
      {"minify by thirds", 3, 1, {Argb(255, 90, 0, 0), Argb(255, 0, 90, 0), Argb(255, 0, 0, 90)},
       Argb(255, 0, 0, 0), 2, 1, {0xFF3B1C00u, 0xFF001C3Bu}},
      // Minify both axes of a ramp: the weights fall short of a whole, so alpha 254.
      {"minify both", 4, 3, ramp, Argb(255, 0, 0, 0), 3, 2,
       {0xFF060A4Bu, 0xFF120A4Bu, 0xFF1F0A4Bu, 0xFF06254Bu, 0xFF12254Bu, 0xFF1F254Bu}},
      // Colour and alpha are filtered apart (not premultiplied), then laid over a
      // translucent destination with alpha (255 - Ad) x A / 255 + Ad.
      {"translucent", 2, 1, {Argb(128, 255, 0, 0), Argb(255, 0, 0, 255)}, Argb(100, 0, 255, 0), 3, 1,
       {0xB17F7F00u, 0xD85F3F60u, 0xFF0000FEu}},
  };
  for (const Case& c : cases) {
    MemoryImage src, dst;
    src.SetBits(c.src.data(), c.srcW, c.srcH, true);
    Make(dst, c.dstW + 2, c.dstH + 2, c.background);
    dst.BlitStretched(&src, Rect(1, 1, c.dstW, c.dstH), Rect(0, 0, c.srcW, c.srcH),
                      Rect(0, 0, 100, 100), Color::White, 0, false);
    ExpectDrawn(dst, c.background, Drawn{1, 1, c.dstW, c.want}, c.name);
  }
}

TEST(MemoryImageTransform, RotatedBlitWorkedValues) {
  struct Case {
    const char* name;
    int srcW, srcH;
    float x, y, centerX, centerY;
    double angle;
    Color color;
    int drawMode;
    uint32_t background;
    Drawn want;
  };
  const double quarter = 1.5707963267948966;
  const Color white = Color::White;
  const Case cases[] = {
      // Right in the destination walks down the source, down walks left.
      {"quarter turn", 5, 4, 1, 1, 2.5f, 2, quarter, white, 0, Argb(255, 0, 0, 0),
       {2, 2, 3,
        {0xFF22044Bu, 0xFF220E4Bu, 0xFF22184Bu, 0xFF18044Bu, 0xFF180E4Bu, 0xFF18184Bu, 0xFF0E044Bu,
         0xFF0E0E4Bu, 0xFF0E184Bu}}},
      // Turns where both steps are non-zero: the column range from both axes' divisions,
      // forwards (0.5), backwards in u (2.5) and backwards in v (-0.5).
      {"0.5 radians", 5, 4, 2, 2, 2.5f, 2, 0.5, white, 0, Argb(255, 0, 0, 0),
       {2, 3, 4,
        {0xFF000000u, 0xFF000000u, 0xFF19084Cu, 0xFF210D4Cu, 0xFF03074Cu, 0xFF0B0C4Cu, 0xFF14114Cu,
         0xFF1D164Cu, 0xFF000000u, 0xFF06154Cu, 0xFF000000u, 0xFF000000u}}},
      {"2.5 radians", 5, 4, 2, 2, 2.5f, 2, 2.5, white, 0, Argb(255, 0, 0, 0),
       {4, 4, 3,
        {0xFF1C104Bu, 0xFF14164Bu, 0xFF000000u, 0xFF16084Cu, 0xFF0E0E4Cu, 0xFF06144Cu, 0xFF000000u,
         0xFF08064Cu, 0xFF000000u}}},
      {"-0.5 radians", 5, 4, 2, 2, 2.5f, 2, -0.5, white, 0, Argb(255, 0, 0, 0),
       {3, 2, 3,
        {0xFF02094Cu, 0xFF000000u, 0xFF000000u, 0xFF06124Cu, 0xFF0F0D4Cu, 0xFF18084Cu, 0xFF000000u,
         0xFF000000u, 0xFF1D114Cu}}},
      // Half a pixel right and a quarter down: every tap weighs in.
      {"sub-pixel", 4, 3, 2.5f, 2.25f, 0, 0, 0, white, 0, Argb(255, 0, 0, 0),
       {3, 3, 3, {0xFF04074Bu, 0xFF0E074Bu, 0xFF18074Bu, 0xFF04114Bu, 0xFF0E114Bu, 0xFF18114Bu}}},
      // Tinted: the colour's alpha scales the tap weights, its channels the sums; onto
      // opaque grey and onto a half transparent destination (the premultiplied rule).
      {"tinted over grey", 4, 3, 2.5f, 2.25f, 0, 0, 0, Color(255, 128, 64, 160), 0,
       Argb(255, 100, 100, 100),
       {3, 3, 3, {0xFF292831u, 0xFF2F2831u, 0xFF352831u, 0xFF292B31u, 0xFF2F2B31u, 0xFF352B31u}}},
      {"tinted over half alpha", 4, 3, 2.5f, 2.25f, 0, 0, 0, Color(255, 128, 64, 160), 0,
       Argb(128, 40, 80, 120),
       {3, 3, 3, {0xCD0D152Au, 0xCD14152Au, 0xCD1C152Au, 0xCD0D192Au, 0xCD14192Au, 0xCD1C192Au}}},
      // Additive and tinted: channel x alpha / 255 scales each term; the alpha stays.
      {"tinted additive", 4, 3, 2.5f, 2.25f, 0, 0, 0, Color(200, 100, 50, 128), 1,
       Argb(128, 40, 80, 120),
       {3, 3, 3, {0x8029517Fu, 0x802D517Fu, 0x8031517Fu, 0x8029537Fu, 0x802D537Fu, 0x8031537Fu}}},
  };
  for (const Case& c : cases) {
    MemoryImage src, dst;
    MakeRamp(src, c.srcW, c.srcH);
    Make(dst, 10, 10, c.background);
    dst.BlitRotated(&src, c.x, c.y, Rect(0, 0, c.srcW, c.srcH), Rect(0, 0, 10, 10), c.color,
                    c.drawMode, c.angle, c.centerX, c.centerY);
    ExpectDrawn(dst, c.background, c.want, c.name);
  }
}
