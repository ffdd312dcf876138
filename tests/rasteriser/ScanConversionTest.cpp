// Scan conversion: which pixels a triangle covers, where rows lie, the texel
// fetch and the interpolated values.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "RasterTestSupport.h"
#include "ReferenceFiller.h"
#include "rasteriser/TriangleFillerKernel.h"

using namespace Lumo;
using namespace LumoTest;

namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Positions are in pixels and texture coordinates in texels, both turned into fixed point, so u =
// 3.9 means column 3 of the texture and not a fraction of its width.
FixedVertex V(double x, double y, double u = 0, double v = 0) {
  return {Fix(x), Fix(y), 0, 0, 0, 0, Fix(u), Fix(v)};
}

// The pixels FillTriangle32Tex writes over a 16 x 16 canvas.
PixelSet Covered(const FixedVertex (&tri)[3]) {
  // Zero marks an untouched pixel, so each drawn pixel has to come out nonzero. That holds even
  // where u and v leave the 1 x 1 texture, because an index past its end draws opaque black,
  // 0xFF000000.
  Canvas canvas(16, 16, 4);
  canvas.Fill(0);
  Texture texture(1, 1, 0xFFFFFFFF);
  Raster::FillTriangle32Tex(tri, canvas.Bits(), canvas.Pitch(), &texture.info, nullptr);
  PixelSet set;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      if (canvas.Get(x, y))
        set.insert({x, y});
  // The guard bytes ahead of the pixels must still hold 0xA5; a row or column start that went
  // negative would show here.
  EXPECT_TRUE(std::all_of(canvas.Bytes().begin(), canvas.Bytes().begin() + Canvas::kGuard,
                          [](uint8_t b) { return b == 0xA5; }));
  return set;
}

// Each tuple is {y, first x, last x} with both ends included, while the set holds {x, y}.
PixelSet Rows(std::initializer_list<std::tuple<int, int, int>> rows) {
  PixelSet set;
  for (auto [y, x0, x1] : rows)
    for (int x = x0; x <= x1; ++x)
      set.insert({x, y});
  return set;
}

} // namespace

// A pixel on the top or left edge is drawn and one on the right or bottom edge is not, so
// triangles that share an edge do not both draw it. Here the slanted edge meets row 0 at x = 4,
// which leaves 0 to 3, and row 4 stays empty.
TEST(ScanConversion, TopAndLeftEdgesInclusive) {
  const FixedVertex tri[3] = {V(0, 0), V(4, 0), V(0, 4)};
  EXPECT_EQ(Covered(tri), Rows({{0, 0, 3}, {1, 0, 2}, {2, 0, 1}, {3, 0, 0}}));
  // Fractional edges round up to the next whole pixel. The first row at or below 0.5 is 1, where
  // the slanted edge sits at x = 4.5 - 0.5 = 4, leaving 1 to 3. In row 4 it sits at x = 1, where
  // the row would start, so nothing is drawn.
  const FixedVertex moved[3] = {V(0.5, 0.5), V(4.5, 0.5), V(0.5, 4.5)};
  EXPECT_EQ(Covered(moved), Rows({{1, 1, 3}, {2, 1, 2}, {3, 1, 1}}));
  // A flat top covers the same pixels whichever top corner comes first.
  const FixedVertex swapped[3] = {V(4, 0), V(0, 0), V(0, 4)};
  EXPECT_EQ(Covered(swapped), Covered(tri));
}

// The first triangle lies between rows 2 and 3. The second only touches row 3 with its bottom
// corner, and the bottom is exclusive. The last two have no area: three corners on one line, and
// two equal corners.
TEST(ScanConversion, DegenerateTrianglesDrawNothing) {
  const FixedVertex cases[][3] = {
      {V(1, 2.25), V(5, 2.5), V(2, 2.75)},
      {V(1, 2.25), V(5, 2.5), V(2, 3.0)},
      {V(1, 1), V(3, 3), V(5, 5)},
      {V(2, 2), V(2, 2), V(6, 9)},
  };
  for (const auto& tri : cases)
    EXPECT_TRUE(Covered(tri).empty());
}

TEST(ScanConversion, RowStepIsThePitchRoundedDownToWholePixels) {
  struct Case {
    int size, extra, step;
  };
  // Pitch 97 steps 96 bytes for both sizes; pitch 98 steps 98 for 16-bit pixels.
  for (Case c : {Case{4, 1, 96}, Case{2, 1, 96}, Case{2, 2, 98}}) {
    const int width = 96 / c.size;
    Canvas canvas(width, 6, c.size, c.extra);
    // Clears the whole buffer, including the bytes between rows, since the rows are read below at
    // raw byte offsets.
    std::fill(canvas.Bytes().begin(), canvas.Bytes().end(), 0);
    Texture texture(1, 1, 0xFFFFFFFF);
    const FixedVertex tri[3] = {V(0, 0), V(4, 0), V(0, 4)};
    // Entry 48 is 32 + 16, a textured triangle in format 0x888; entry 80 is 64 + 16, the same in
    // 0x565.
    const int entry = c.size == 4 ? 48 : 80;
    Raster::kFillerTable[entry](tri, canvas.Bits(), canvas.Pitch(), &texture.info, nullptr);
    for (int y = 0; y < 4; ++y) {
      // The row is found from the expected step and not from the pitch. A filler that stepped 97
      // bytes would start row 1 at byte 97 and leave byte 96 zero, which fails at x = 0.
      const uint8_t* row = canvas.Bits() + y * c.step;
      for (int x = 0; x < 4; ++x)
        EXPECT_EQ(row[x * c.size] != 0, x < 4 - y) << c.size << " " << c.extra << " " << x << "," << y;
    }
  }
}

// The texel index is row * 16 + column, and only that sum is checked against the count of 208. A
// column past the right side therefore reads from a later row: u = 16, v = 2.5 gives 2 * 16 + 16 =
// 48.
TEST(ScanConversion, NearestTexelTestsOnlyTheLinearIndex) {
  Texture texture(16, 13);
  // The low byte holds the index, so the pixel tells which texel was read. The alpha varies and is
  // never 255, which shows that this filler ignores it and writes 0xFF.
  for (int i = 0; i < 16 * 13; ++i)
    texture.texels[i] = 0x01000000u * (i % 200 + 1) | static_cast<uint32_t>(i);
  struct Case {
    double u, v;
    uint32_t expect32; // pixel of FillTriangle32Tex
  };
  const Case cases[] = {
      {-0.5, 1.5, 0xFF000000u},       // column 0xFFFF: index beyond the count
      {16.0, 2.5, 0xFF000000u | 48},  // the first texel of row 3
      {16.0, 12.5, 0xFF000000u},      // index 208, the count itself
      {3.9, 4.2, 0xFF000000u | 67},
  };
  for (const Case& c : cases) {
    // This triangle covers the single pixel (1, 1), and equal coordinates at all corners keep
    // interpolation out of the result.
    const FixedVertex tri[3] = {V(1, 1, c.u, c.v), V(2, 1, c.u, c.v), V(1, 2, c.u, c.v)};
    Canvas c32(3, 3, 4), c16(3, 3, 2);
    // The backgrounds are not black, so a black result proves that the pixel was written and not
    // skipped.
    c32.Fill(0x12345678);
    c16.Fill(0x1234);
    Raster::FillTriangle32Tex(tri, c32.Bits(), c32.Pitch(), &texture.info, nullptr);
    Raster::FillTriangle565Tex(tri, c16.Bits(), c16.Pitch(), &texture.info, nullptr);
    EXPECT_EQ(c32.Get(1, 1), c.expect32) << c.u << " " << c.v;
    EXPECT_EQ(c16.Get(1, 1), Raster::PackRgb565(c.expect32 & 0xFFFFFF)) << c.u << " " << c.v;
  }
}

TEST(ScanConversion, ExactInterpolatedValues) {
  struct Probe {
    int x, y;
    double u, v;
  };
  struct Case {
    FixedVertex tri[3];
    PixelSet pixels;
    Probe probes[2];
  };
  const Case cases[] = {
      {{V(0.5, 0.25, 1.5, 0.5), V(6.75, 2.5, 11.25, 3.0), V(2.25, 5.5, 2.0, 9.75)},
       Rows({{1, 1, 2}, {2, 2, 5}, {3, 2, 5}, {4, 2, 4}}),
       {{1, 1, 2.00487, 1.75485}, {5, 3, 7.97456, 4.39120}}},
      // The long edge on the right: values still come from it.
      {{V(6.5, 0.25, 1.5, 0.5), V(0.75, 2.5, 11.25, 3.0), V(4.25, 5.5, 2.0, 9.75)},
       Rows({{1, 5, 6}, {2, 3, 5}, {3, 2, 5}, {4, 3, 4}, {5, 4, 4}}),
       {{5, 1, 3.91974, 1.46082}, {4, 5, 2.87740, 8.72697}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Covered(c.tri), c.pixels);
    // The slow twin reports the values; the texel index shows the fast one's.
    std::map<std::pair<int, int>, std::pair<int32_t, int32_t>> values;
    const PixelVisitor visit = [&](int x, int y, const int32_t* at) {
      values[{x, y}] = {at[4], at[5]};
    };
    // With a visitor nothing is drawn, so the call needs no bits, pitch or texture.
    ReferenceFill(48, c.tri, nullptr, 0, nullptr, nullptr, &visit);
    Texture texture(16, 16);
    // Each texel holds its own index, so the drawn colour gives back the whole parts of u and v.
    for (int i = 0; i < 256; ++i)
      texture.texels[i] = static_cast<uint32_t>(i);
    Canvas canvas(16, 16, 4);
    Raster::FillTriangle32Tex(c.tri, canvas.Bits(), canvas.Pitch(), &texture.info, nullptr);
    for (const Probe& p : c.probes) {
      const auto [u, v] = values.at({p.x, p.y});
      // The tolerance is below half a 16.16 step (about 0.000015), so each expected value pins
      // down one fixed-point number.
      EXPECT_NEAR(u / 65536.0, p.u, 0.000005) << p.x << "," << p.y;
      EXPECT_NEAR(v / 65536.0, p.v, 0.000005) << p.x << "," << p.y;
      // At probe (5, 3) u is 7.97 and v is 4.39, so the fast filler must read texel 4 * 16 + 7 =
      // 71.
      EXPECT_EQ(canvas.Get(p.x, p.y), 0xFF000000u | ((v >> 16) * 16 + (u >> 16)));
    }
    EXPECT_EQ(values.size(), c.pixels.size());
  }
}

// Channels are interpolated in 16.16 and cut to whole numbers. At x = 1 red is 255 * 15 / 16 =
// 239.06 and green 255 / 16 = 15.94, which become 239 and 15.
TEST(ScanConversion, InterpolatedVertexColours) {
  auto corner = [](double x, double y, uint32_t argb) {
    return FixedVertex{Fix(x), Fix(y), int32_t((argb >> 24) << 16), int32_t(((argb >> 16) & 255) << 16),
                       int32_t(((argb >> 8) & 255) << 16), int32_t((argb & 255) << 16), 0, 0};
  };
  const FixedVertex rgb[3] = {corner(0, 0, Argb(255, 255, 0, 0)), corner(16, 0, Argb(255, 0, 255, 0)),
                              corner(0, 16, Argb(255, 0, 0, 255))};
  Canvas canvas(20, 20, 4);
  canvas.Fill(0x01020304);
  Raster::FillTriangle888VertexColor(rgb, canvas.Bits(), canvas.Pitch(), nullptr, nullptr);
  EXPECT_EQ(canvas.Get(0, 0), Argb(255, 255, 0, 0));
  EXPECT_EQ(canvas.Get(1, 0), Argb(255, 239, 15, 0));
  EXPECT_EQ(canvas.Get(8, 0), Argb(255, 127, 127, 0));
  EXPECT_EQ(canvas.Get(15, 0), Argb(255, 15, 239, 0));
  EXPECT_EQ(canvas.Get(4, 4), Argb(255, 127, 63, 63));
  EXPECT_EQ(canvas.Get(0, 15), Argb(255, 15, 0, 239));
  EXPECT_EQ(canvas.Get(16, 0), 0x01020304u);
  EXPECT_EQ(canvas.Get(0, 16), 0x01020304u);

  // Black whose alpha falls from 255 to 0 along row 0, drawn over white, shows the blend at a
  // different alpha in each column.
  const FixedVertex ramp[3] = {corner(0, 0, Argb(255, 0, 0, 0)), corner(16, 0, Argb(0, 0, 0, 0)),
                               corner(0, 16, Argb(255, 0, 0, 0))};
  canvas.Fill(0xFFFFFFFF);
  Raster::FillTriangle888VertexColor(ramp, canvas.Bits(), canvas.Pitch(), nullptr, nullptr);
  EXPECT_EQ(canvas.Get(0, 0), Argb(255, 0, 0, 0));
  // Starts at 1 because alpha is 255 at x = 0 and the pixel is plain black, where 16 * x - 1 would
  // be negative. At x = 1 alpha is 239 and the white behind leaves 15.
  for (int x = 1; x < 16; ++x) {
    const uint32_t c = static_cast<uint32_t>(16 * x - 1);
    EXPECT_EQ(canvas.Get(x, 0), Argb(255, c, c, c)) << x;
  }
}

TEST(ScanConversion, VertexColourOverATexturedTriangle) {
  auto corner = [](double x, double y, double u, double v, uint32_t argb) {
    return FixedVertex{Fix(x), Fix(y), int32_t((argb >> 24) << 16), int32_t(((argb >> 16) & 255) << 16),
                       int32_t(((argb >> 8) & 255) << 16), int32_t((argb & 255) << 16), Fix(u), Fix(v)};
  };
  const FixedVertex tri[3] = {corner(0.5, 0.25, 1.5, 0.5, Argb(255, 255, 0, 0)),
                              corner(6.75, 2.5, 11.25, 3.0, Argb(255, 0, 255, 0)),
                              corner(2.25, 5.5, 2.0, 9.75, Argb(128, 0, 0, 255))};
  Texture texture(16, 16, 0xFFFFFFFF);
  struct Case {
    int entry;
    uint32_t at11, at53;
  };
  // Each pair differs only in the flag of 8, which must not matter with opaque texels. The 16-bit
  // values are the 32-bit ones cut down: (195, 9, 27) becomes (24, 2, 3) in 565 and (24, 1, 3) in
  // 555.
  const Case cases[] = {
      {52, Argb(255, 195, 9, 27), Argb(255, 21, 143, 52)},
      {60, Argb(255, 195, 9, 27), Argb(255, 21, 143, 52)},
      {84, Rgb565(24, 2, 3), Rgb565(2, 35, 6)},
      {92, Rgb565(24, 2, 3), Rgb565(2, 35, 6)},
      {116, Rgb555(24, 1, 3), Rgb555(2, 17, 6)},
      {124, Rgb555(24, 1, 3), Rgb555(2, 17, 6)},
  };
  for (const Case& c : cases) {
    Canvas canvas(8, 8, PixelSize(c.entry));
    // All three formats start from black, so the background adds nothing to the colour; 32-bit
    // pixels also need their alpha set to match the expected 255.
    canvas.Fill(c.entry < 64 ? 0xFF000000u : 0u);
    Raster::kFillerTable[c.entry](tri, canvas.Bits(), canvas.Pitch(), &texture.info, nullptr);
    EXPECT_EQ(canvas.Get(1, 1), c.at11) << c.entry;
    EXPECT_EQ(canvas.Get(5, 3), c.at53) << c.entry;
  }
}
