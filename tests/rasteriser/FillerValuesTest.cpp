// The worked values of the fillers, one table row each: a one-pixel triangle
// that gives pixel (1, 1) exactly its corners' values, over a uniform texture
// sampled at a texel centre.

#include <gtest/gtest.h>

#include "RasterTestSupport.h"
#include "rasteriser/TriangleFillerKernel.h"

using namespace Lumo;
using namespace LumoTest;

namespace {

// Runs single members of the filler table on inputs small enough to work out by hand and compares
// the resulting pixel with a literal value. Each table row goes through Check to DrawOne, which
// builds a fresh canvas and texture, calls the entry directly without the dispatcher, and also
// verifies that nothing else changed. Further tests call the kernel's own pieces: the
// premultiplied blend, the colour packing, the bilinear sampler and the reciprocal division. The
// products are truncated, not rounded, so many expected values lie one or more below the ideal
// result.
struct Corner {
  int32_t a, r, g, b; // 16.16
};
// Whole channel values only; rows that probe a fraction, such as Fix(240) + 1, spell out the
// Corner themselves.
constexpr Corner C(int a, int r, int g, int b) { return {a << 16, r << 16, g << 16, b << 16}; }
// White is not neutral where it is multiplied in: 255 * 255 >> 8 is 254, so a white texel under it
// loses a level.
constexpr Corner kWhite = C(255, 255, 255, 255);
// Stands in rows whose member takes no tint. Where the entry has the tint bit, it still multiplies
// and costs a level like any other tint.
constexpr FillColor kNoTint{255, 255, 255, 255};

// The entry number is 32 times the format block plus the option bits: texture 16, blend 8, vertex
// colour 4, tint 2, bilinear 1. So 56 = 32 + 16 + 8 is a blended texture on 888, and 88 and 120
// are the same on 565 and 555.
struct Row {
  int entry;
  uint32_t texel; // every texel of the 4 x 4 texture
  FillColor tint;
  Corner corner;
  uint32_t dest;   // in the entry's format
  uint32_t expect; // pixel (1, 1) afterwards
};

// Draws the entry's member over a 3 x 3 destination filled with dest and
// returns pixel (1, 1); the other pixels and the records must stay as they were.
uint32_t DrawOne(const Row& row) {
  // The pixel size follows from the entry, so dest and expect must be written in that entry's
  // format.
  Canvas canvas(3, 3, PixelSize(row.entry));
  canvas.Fill(row.dest);
  Texture texture(4, 4, row.texel);
  const Corner& c = row.corner;
  // All three corners carry the same colour and the same texture position, so no gradient enters
  // the result. Position 1.5, 1.5 is the centre of texel (1, 1), where a bilinear sample puts its
  // whole weight on one texel.
  const FixedVertex records[3] = {
      {Fix(1), Fix(1), c.a, c.r, c.g, c.b, Fix(1.5), Fix(1.5)},
      {Fix(2), Fix(1), c.a, c.r, c.g, c.b, Fix(1.5), Fix(1.5)},
      {Fix(1), Fix(2), c.a, c.r, c.g, c.b, Fix(1.5), Fix(1.5)},
  };
  FixedVertex copy[3];
  std::memcpy(copy, records, sizeof records);
  // Texture and tint are passed to every entry, including those that use neither.
  Raster::kFillerTable[row.entry](records, canvas.Bits(), canvas.Pitch(), &texture.info,
                                  &row.tint);
  // Corners are handed over as const; the bytes are compared in case a member writes to them
  // anyway.
  EXPECT_EQ(std::memcmp(copy, records, sizeof records), 0);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 3; ++x) {
      // The border of eight pixels catches a span or row that runs one too far on any side.
      if (x != 1 || y != 1) {
        EXPECT_EQ(canvas.Get(x, y), row.dest) << x << "," << y;
      }
    }
  }
  return canvas.Get(1, 1);
}

void Check(const Row* rows, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Row and entry are named here because every row fails at the same source line.
    SCOPED_TRACE(testing::Message() << "row " << i << " entry " << rows[i].entry);
    EXPECT_EQ(DrawOne(rows[i]), rows[i].expect) << std::hex << rows[i].expect;
  }
}

} // namespace

TEST(FillerValues, PlainBlendedTexels) {
  // The texel's alpha decides: up to 8 the pixel is left alone, its alpha included; from 9 to 239
  // it is blended; from 240 the colour is stored whole. On 888 a blend gives (s * a >> 8) + (d *
  // (255 - a) >> 8): white at 128 over white is 127 + 126 = 253. The 16-bit rows fit a source cut
  // down after its multiplication and a destination scaled in five bits: 127 >> 3 = 15, plus 31 *
  // (31 - 16) >> 5 = 14, gives 29. A drawn 555 pixel loses its top bit, an untouched one keeps it.
  const Row rows[] = {
      {56, Argb(8, 255, 255, 255), kNoTint, {}, Argb(18, 52, 86, 120), Argb(18, 52, 86, 120)},
      {56, Argb(9, 255, 255, 255), kNoTint, {}, Argb(0, 0, 0, 0), Argb(255, 8, 8, 8)},
      {56, Argb(128, 255, 128, 64), kNoTint, {}, Argb(255, 0, 0, 0), Argb(255, 127, 64, 32)},
      {56, Argb(128, 255, 255, 255), kNoTint, {}, Argb(255, 255, 255, 255), Argb(255, 253, 253, 253)},
      {56, Argb(128, 255, 255, 255), kNoTint, {}, Argb(0, 255, 255, 255), Argb(255, 253, 253, 253)},
      {56, Argb(64, 32, 64, 128), kNoTint, {}, Argb(0, 255, 128, 0), Argb(255, 198, 111, 32)},
      {56, Argb(239, 0, 0, 0), kNoTint, {}, Argb(255, 255, 255, 255), Argb(255, 15, 15, 15)},
      {56, Argb(240, 18, 52, 86), kNoTint, {}, Argb(7, 1, 2, 3), Argb(255, 18, 52, 86)},
      {88, Argb(128, 255, 255, 255), kNoTint, {}, Rgb565(31, 63, 31), Rgb565(29, 60, 29)},
      {88, Argb(239, 255, 255, 255), kNoTint, {}, Rgb565(31, 63, 31), Rgb565(30, 62, 30)},
      {88, Argb(9, 255, 255, 255), kNoTint, {}, Rgb565(0, 0, 0), Rgb565(1, 2, 1)},
      {88, Argb(192, 128, 64, 51), kNoTint, {}, Rgb565(2, 17, 20), Rgb565(12, 15, 8)},
      {88, Argb(240, 255, 255, 255), kNoTint, {}, Rgb565(0, 0, 0), Rgb565(31, 63, 31)},
      {120, Argb(128, 255, 255, 255), kNoTint, {}, Rgb555(31, 31, 31, true), Rgb555(29, 29, 29)},
      {120, Argb(128, 255, 255, 255), kNoTint, {}, Rgb555(0, 0, 0, true), Rgb555(15, 15, 15)},
      {120, Argb(8, 255, 255, 255), kNoTint, {}, Rgb555(31, 31, 31, true), Rgb555(31, 31, 31, true)},
      {120, Argb(192, 128, 64, 51), kNoTint, {}, Rgb555(4, 17, 20), Rgb555(12, 9, 8)},
      {120, Argb(239, 255, 255, 255), kNoTint, {}, Rgb555(31, 31, 31), Rgb555(30, 30, 30)},
      {120, Argb(240, 255, 255, 255), kNoTint, {}, Rgb555(31, 31, 31, true), Rgb555(31, 31, 31)},
      // The plain members store the texel's colour whatever its alpha.
      {48, Argb(0, 18, 52, 86), kNoTint, {}, Argb(1, 2, 3, 4), Argb(255, 18, 52, 86)},
      {80, Argb(0, 18, 52, 86), kNoTint, {}, 0, Rgb565(2, 13, 10)},
      {112, Argb(0, 18, 52, 86), kNoTint, {}, Rgb555(1, 1, 1, true), Rgb555(2, 6, 10)},
  };
  Check(rows, std::size(rows));
}

TEST(FillerValues, PixelOperations) {
  // Room for the widest pixel; the 16-bit helpers use only the first two bytes.
  uint8_t p[4];
  // The colour c is already multiplied by its alpha, so sa acts on the destination only.
  auto blend888 = [&](uint32_t d, uint32_t c, uint32_t sa) {
    Raster::Put32(p, d);
    Raster::Dst<Raster::Fmt::k888>::BlendPremultiplied(p, c, sa);
    return Raster::Load32(p);
  };
  auto blend565 = [&](uint32_t d, uint32_t c, uint32_t sa) {
    Raster::Put16(p, d);
    Raster::Dst<Raster::Fmt::k565>::BlendPremultiplied(p, c, sa);
    return Raster::Load16(p);
  };
  auto blend555 = [&](uint32_t d, uint32_t c, uint32_t sa) {
    Raster::Put16(p, d);
    Raster::Dst<Raster::Fmt::k555>::BlendPremultiplied(p, c, sa);
    return Raster::Load16(p);
  };
  // About half of white at alpha 128, the premultiplied form the blend expects.
  const uint32_t grey = 0x404040;
  // 64 + (255 * 127 >> 8) = 64 + 126 = 190.
  EXPECT_EQ(blend888(Argb(255, 255, 255, 255), grey, 128), Argb(255, 190, 190, 190));
  // Red is (64 >> 3) + (31 * 15 >> 5) = 8 + 14 = 22, green (64 >> 2) + (63 * 15 >> 5) = 16 + 29 =
  // 45.
  EXPECT_EQ(blend565(Rgb565(31, 63, 31), grey, 128), Rgb565(22, 45, 22));
  EXPECT_EQ(blend555(Rgb555(31, 31, 31, true), grey, 128), Rgb555(22, 22, 22));
  EXPECT_EQ(blend555(Rgb555(0, 0, 0, true), grey, 128), Rgb555(8, 8, 8));
  // sa 0 still scales the destination.
  EXPECT_EQ(blend888(Argb(255, 255, 255, 255), 0, 0), Argb(255, 254, 254, 254));
  // 31 * 31 >> 5 is 30 and 63 * 31 >> 5 is 61. A caller that wants the pixel unchanged must
  // therefore skip the blend rather than pass a share of 0.
  EXPECT_EQ(blend565(Rgb565(31, 63, 31), 0, 0), Rgb565(30, 61, 30));
  EXPECT_EQ(blend555(Rgb555(31, 31, 31), 0, 0), Rgb555(30, 30, 30));
  EXPECT_EQ(blend555(Rgb555(31, 31, 31, true), 0, 0), Rgb555(30, 30, 30));
  // 0x12 >> 3 = 2, 0x34 >> 2 = 13 and 0x56 >> 3 = 10, packed as 2 << 11 | 13 << 5 | 10.
  EXPECT_EQ(Raster::PackRgb565(0xFF123456), 0x11AAu);
  // White fills fifteen bits; the top bit stays clear.
  EXPECT_EQ(Raster::PackRgb555(0xFFFFFFFF), 0x7FFFu);
}

TEST(FillerValues, UntexturedVertexColour) {
  // One colour with a destination and an expected value for each of 888, 565 and 555. Alpha is
  // kept in 16.16 because the thresholds are tested on the fraction too.
  struct Uniform {
    int32_t a;
    int r, g, b;
    uint32_t d888, d565, d555;
    uint32_t e888, e565, e555;
  };
  // Marks a pixel that must keep its destination value, which differs from format to format.
  constexpr uint32_t kSame = 0xDEADBEEF;
  // Both limits are strict and see the fraction: 8.0 draws nothing, while one unit of 1/65536 more
  // blends with share 8, 255 * 8 >> 8 = 7. At 240.0 the colour is still blended, so white over
  // black gives 239, and one unit more stores it whole. A texel's byte alpha of 240, by contrast,
  // is already stored.
  const Uniform rows[] = {
      {Fix(255), 18, 52, 86, 0, 0, 0, Argb(255, 18, 52, 86), Rgb565(2, 13, 10), Rgb555(2, 6, 10)},
      {Fix(255), 255, 255, 255, 0, 0, 0, Argb(255, 255, 255, 255), Rgb565(31, 63, 31),
       Rgb555(31, 31, 31)},
      {Fix(128), 255, 0, 0, Argb(255, 0, 0, 255), Rgb565(0, 0, 31), Rgb555(0, 0, 31),
       Argb(255, 127, 0, 126), Rgb565(15, 0, 14), Rgb555(15, 0, 14)},
      {Fix(200), 128, 192, 64, Argb(0, 18, 52, 86), Rgb565(4, 26, 5), Rgb555(8, 26, 5),
       Argb(255, 103, 161, 68), Rgb565(12, 41, 6), Rgb555(13, 22, 6)},
      {Fix(240), 255, 255, 255, Argb(255, 0, 0, 0), 0, 0, Argb(255, 239, 239, 239),
       Rgb565(29, 59, 29), Rgb555(29, 29, 29)},
      {Fix(240), 0, 0, 0, Argb(255, 255, 255, 255), Rgb565(31, 63, 31), Rgb555(31, 31, 31),
       Argb(255, 14, 14, 14), Rgb565(0, 1, 0), Rgb555(0, 0, 0)},
      {Fix(240) + 1, 0, 0, 0, Argb(255, 255, 255, 255), Rgb565(31, 63, 31), Rgb555(31, 31, 31),
       Argb(255, 0, 0, 0), 0, 0},
      {Fix(9), 255, 255, 255, Argb(255, 0, 0, 0), 0, 0, Argb(255, 8, 8, 8), Rgb565(1, 2, 1),
       Rgb555(1, 1, 1)},
      {Fix(9), 0, 0, 0, Argb(255, 255, 255, 255), Rgb565(31, 63, 31), Rgb555(31, 31, 31),
       Argb(255, 245, 245, 245), Rgb565(29, 59, 29), Rgb555(29, 29, 29)},
      {Fix(8) + 1, 255, 255, 255, Argb(255, 0, 0, 0), 0, 0, Argb(255, 7, 7, 7), Rgb565(0, 1, 0),
       Rgb555(0, 0, 0)},
      {Fix(8), 255, 255, 255, Argb(255, 0, 0, 0), 0, 0, kSame, kSame, kSame},
  };
  for (const Uniform& u : rows) {
    const Corner c{u.a, u.r << 16, u.g << 16, u.b << 16};
    const uint32_t dests[3] = {u.d888, u.d565, u.d555};
    const uint32_t expects[3] = {u.e888, u.e565, u.e555};
    for (int f = 0; f < 3; ++f)
      // The four entries of a member draw alike.
      for (int extra : {0, 1, 8, 9}) {
        // Adding 1 or 8 sets the bilinear or blend bit, which change nothing without a texture:
        // 36, 37, 44 and 45 must agree on 888.
        const int entry = 32 * (f + 1) + kFillVertexColor + extra;
        // The mark is resolved before drawing, since the last argument of DrawOne's row is not
        // used for comparison here.
        const uint32_t expect = expects[f] == kSame ? dests[f] : expects[f];
        EXPECT_EQ(DrawOne({entry, 0, kNoTint, c, dests[f], 0}), expect)
            << "entry " << entry << " alpha " << u.a;
      }
  }
}

TEST(FillerValues, UntexturedTint) {
  // Tint and corner are multiplied first and the limits apply to the product. With corner alpha
  // 255, tint alpha 241 gives 255 * 241 / 256 = 240.06, above 240, and stores 254; 240 gives
  // 239.06 and blends to 254 * 239 >> 8 = 237. At the lower end 9 gives 8.96 and still draws,
  // while 8 gives 7.97 and leaves the pixel.
  const Row rows[] = {
      {38, 0, {128, 255, 128, 64}, kWhite, Argb(255, 0, 0, 0), Argb(255, 126, 63, 31)},
      {70, 0, {128, 255, 128, 64}, kWhite, 0, Rgb565(15, 15, 3)},
      {102, 0, {128, 255, 128, 64}, kWhite, 0, Rgb555(15, 7, 3)},
      {38, 0, {255, 128, 128, 128}, C(255, 128, 192, 64), 0, Argb(255, 64, 96, 32)},
      {70, 0, {255, 128, 128, 128}, C(255, 128, 192, 64), 0, Rgb565(8, 24, 4)},
      {102, 0, {255, 128, 128, 128}, C(255, 128, 192, 64), 0, Rgb555(8, 12, 4)},
      {38, 0, {255, 255, 255, 255}, kWhite, 0, Argb(255, 254, 254, 254)},
      {38, 0, {241, 255, 255, 255}, kWhite, Argb(255, 0, 0, 0), Argb(255, 254, 254, 254)},
      {38, 0, {240, 255, 255, 255}, kWhite, Argb(255, 0, 0, 0), Argb(255, 237, 237, 237)},
      {38, 0, {9, 255, 255, 255}, kWhite, Argb(255, 0, 0, 0), Argb(255, 7, 7, 7)},
      {38, 0, {8, 255, 255, 255}, kWhite, Argb(255, 0, 0, 0), Argb(255, 0, 0, 0)},
      // The same member under its three other entries.
      {39, 0, {240, 255, 255, 255}, kWhite, Argb(255, 0, 0, 0), Argb(255, 237, 237, 237)},
      {46, 0, {240, 255, 255, 255}, kWhite, Argb(255, 0, 0, 0), Argb(255, 237, 237, 237)},
      {47, 0, {240, 255, 255, 255}, kWhite, Argb(255, 0, 0, 0), Argb(255, 237, 237, 237)},
  };
  Check(rows, std::size(rows));
}

TEST(FillerValues, Bilinear) {
  // A sample comes back multiplied by its own alpha: white at alpha 241 is 255 * 241 >> 8 = 240,
  // and the weight 0xFFFE takes one more, 239. That is why entry 113 stores black for a
  // transparent white texel, where the plain unfiltered member 112 stores the texel's colour. The
  // weight also moves the lower limit up by one: texel alpha 9 samples as 8 and is skipped, 10
  // samples as 9 and draws.
  const Row rows[] = {
      // An opaque white texel alone comes out 253 with alpha 254.
      {49, Argb(255, 255, 255, 255), kNoTint, {}, 0, Argb(255, 253, 253, 253)},
      {17, Argb(255, 255, 255, 255), kNoTint, {}, 0, Argb(255, 253, 253, 253)},
      {57, Argb(255, 255, 255, 255), kNoTint, {}, 0, Argb(255, 253, 253, 253)},
      {81, Argb(255, 255, 255, 255), kNoTint, {}, 0, Rgb565(31, 63, 31)},
      {113, Argb(0, 255, 255, 255), kNoTint, {}, Rgb555(5, 5, 5, true), 0},
      // Blended thresholds on the sample's alpha: (0xFFFE * a) >> 16.
      {57, Argb(9, 255, 255, 255), kNoTint, {}, Argb(255, 1, 2, 3), Argb(255, 1, 2, 3)},
      {57, Argb(10, 255, 255, 255), kNoTint, {}, Argb(255, 0, 0, 0), Argb(255, 8, 8, 8)},
      {57, Argb(241, 255, 255, 255), kNoTint, {}, Argb(255, 0, 0, 0), Argb(255, 239, 239, 239)},
      {89, Argb(128, 255, 0, 0), kNoTint, {}, Rgb565(4, 8, 4), Rgb565(17, 4, 2)},
      {121, Argb(128, 255, 0, 0), kNoTint, {}, Rgb555(8, 8, 4), Rgb555(19, 4, 2)},
  };
  Check(rows, std::size(rows));
}

TEST(FillerValues, SampleBilinearEdges) {
  Raster::PixelContext ctx;
  // Four columns by three rows, so the bottom edge lies at v = 3.
  std::vector<uint32_t> texels(4 * 3, Argb(255, 255, 255, 255));
  ctx.texels = texels.data();
  ctx.width = 4;
  // The number of texels in all; a tap outside it adds nothing to the sample.
  ctx.count = 12;
  // A texel centre: that texel alone.
  EXPECT_EQ(Raster::SampleBilinear(Fix(1.5), Fix(1.5), ctx), Argb(254, 253, 253, 253));
  // Along the top and bottom edges through texel centres half the weight is lost.
  EXPECT_EQ(Raster::SampleBilinear(Fix(1.5), 0, ctx) >> 24, 127u);
  // The sample straddles rows 2 and 3, and row 3 does not exist. At v = 0 it is row -1 that is
  // missing.
  EXPECT_EQ(Raster::SampleBilinear(Fix(1.5), Fix(3), ctx) >> 24, 127u);
  // Inside an opaque area the alpha lies in 251..254 and white in 250..253.
  for (int32_t u = Fix(1); u < Fix(3); u += 0x1357)
    for (int32_t v = Fix(1); v < Fix(2); v += 0x0F1D) {
      // The range keeps all four taps inside the texture, and the odd steps run through many
      // different fractions. Truncation in the separate taps makes the result vary by a few levels
      // even over one uniform colour.
      const uint32_t s = Raster::SampleBilinear(u, v, ctx);
      ASSERT_GE(s >> 24, 251u);
      ASSERT_LE(s >> 24, 254u);
      ASSERT_GE(s & 0xFF, 250u);
      ASSERT_LE(s & 0xFF, 253u);
    }
  // Left of column 0 reads the last texel of the row above.
  std::fill(texels.begin(), texels.end(), 0u);
  // Texels 3 and 4 are neighbours in memory though not in the picture. The tap at column -1 of row
  // 1 has index 1 * 4 - 1 = 3, which is a valid texel, so it is read.
  texels[3] = Argb(255, 255, 0, 0);  // last of row 0
  texels[4] = Argb(255, 0, 0, 255);  // first of row 1
  const uint32_t s = Raster::SampleBilinear(0, Fix(1.5), ctx); // halfway between them
  EXPECT_EQ((s >> 16) & 0xFF, (s & 0xFF)) << std::hex << s;
  // Equality alone would also hold if both taps were dropped and the sample were black.
  EXPECT_GT((s >> 16) & 0xFF, 100u);
  // One texel at its centre: the other taps are outside.
  const uint32_t one = Argb(255, 255, 255, 255);
  Raster::PixelContext single;
  // Width 1 and count 1 make index 0 the only valid one; position 0x8000 is 0.5, the centre of
  // that texel.
  single.texels = &one;
  single.width = 1;
  single.count = 1;
  EXPECT_EQ(Raster::SampleBilinear(0x8000, 0x8000, single), Argb(254, 253, 253, 253));
  // No texels at all: transparent black everywhere, nothing read.
  Raster::PixelContext none;
  // Only the width is set, so no tap may be accepted.
  none.width = 4;
  EXPECT_EQ(Raster::SampleBilinear(Fix(1.5), Fix(1.5), none), 0u);
}

TEST(FillerValues, Tint) {
  // Its three colour factors differ, so swapped channels would show up in the result.
  const FillColor warm{255, 128, 200, 64};
  const FillColor half{255, 128, 128, 128};
  // The members without blend ignore the texel's alpha and take their share from the tint: 255 *
  // 240 >> 8 = 239 blends 127 to 118, while 241 gives 240 and stores 127. The blended ones first
  // test the texel's alpha alone, then multiply it by the tint's. So texel alpha 8 leaves the
  // pixel alone, but 9 under tint alpha 0 passes with share 0 and scales white down to 254. Entry
  // 59 needs texel alpha 10 for the same step, as the bilinear sample loses one.
  const Row rows[] = {
      {50, Argb(192, 128, 64, 51), warm, {}, Argb(9, 9, 9, 9), Argb(255, 64, 50, 12)},
      {82, Argb(192, 128, 64, 51), warm, {}, 0, Rgb565(8, 12, 1)},
      {114, Argb(192, 128, 64, 51), warm, {}, 0, Rgb555(8, 6, 1)},
      {58, Argb(128, 255, 128, 64), {200, 255, 255, 255}, {}, Argb(255, 0, 0, 0), Argb(255, 99, 49, 24)},
      {59, Argb(255, 255, 255, 255), {255, 255, 255, 128}, {}, 0, Argb(255, 251, 251, 125)},
      {51, Argb(255, 255, 255, 255), {255, 255, 255, 128}, {}, 0, Argb(255, 251, 251, 125)},
      {50, Argb(255, 128, 128, 128), {240, 255, 255, 255}, {}, Argb(255, 0, 0, 0), Argb(255, 118, 118, 118)},
      {50, Argb(255, 128, 128, 128), {241, 255, 255, 255}, {}, Argb(255, 0, 0, 0), Argb(255, 127, 127, 127)},
      {50, Argb(255, 9, 9, 9), {0, 255, 255, 255}, {}, Argb(255, 255, 255, 255), Argb(255, 254, 254, 254)},
      {82, Argb(255, 9, 9, 9), {0, 255, 255, 255}, {}, Rgb565(31, 63, 31), Rgb565(30, 61, 30)},
      {50, Argb(0, 255, 255, 255), half, {}, 0, Argb(255, 127, 127, 127)},
      {58, Argb(8, 255, 255, 255), {255, 255, 255, 255}, {}, Argb(1, 2, 3, 4), Argb(1, 2, 3, 4)},
      {58, Argb(9, 255, 255, 255), {0, 255, 255, 255}, {}, Argb(255, 255, 255, 255), Argb(255, 254, 254, 254)},
      {58, Argb(9, 255, 255, 255), half, {}, Argb(0, 18, 52, 86), Argb(255, 20, 53, 85)},
      {59, Argb(9, 255, 255, 255), half, {}, Argb(0, 18, 52, 86), Argb(0, 18, 52, 86)},
      {59, Argb(10, 255, 255, 255), half, {}, Argb(0, 18, 52, 86), Argb(255, 20, 53, 85)},
      {51, Argb(0, 255, 255, 255), half, {}, Argb(255, 255, 255, 255), Argb(255, 0, 0, 0)},
      {83, Argb(0, 255, 255, 255), half, {}, Rgb565(31, 63, 31), 0},
      {51, Argb(128, 255, 255, 255), half, {}, 0, Argb(255, 62, 62, 62)},
      {59, Argb(255, 255, 255, 255), {0, 255, 255, 255}, {}, Argb(255, 255, 255, 255), Argb(255, 254, 254, 254)},
  };
  Check(rows, std::size(rows));
}

TEST(FillerValues, VertexColour) {
  // The same factors as the warm tint in the Tint test, so 52, 84 and 116 must give the results of
  // 50, 82 and 114.
  const Corner warm = C(255, 128, 200, 64);
  // Corner alpha plays the part the tint's alpha has in the tinted members. The upper limit is
  // tested on the product of both alphas: 250 * 246 >> 8 = 240 stores 127, but 250 * 245 >> 8 =
  // 239 blends to 127 * 239 >> 8 = 118. The lower limit looks at the texel alone, so texel alpha 9
  // with corner alpha 0 still scales the destination to 254.
  const Row rows[] = {
      {52, Argb(192, 128, 64, 51), kNoTint, warm, 0, Argb(255, 64, 50, 12)},
      {84, Argb(192, 128, 64, 51), kNoTint, warm, 0, Rgb565(8, 12, 1)},
      {116, Argb(192, 128, 64, 51), kNoTint, warm, 0, Rgb555(8, 6, 1)},
      {60, Argb(192, 128, 64, 51), kNoTint, warm, Argb(255, 0, 0, 0), Argb(255, 47, 37, 8)},
      {61, Argb(255, 255, 255, 255), kNoTint, C(128, 255, 255, 255), Argb(255, 255, 255, 255), Argb(255, 253, 253, 253)},
      {53, Argb(255, 255, 255, 255), kNoTint, C(128, 255, 255, 255), Argb(255, 255, 255, 255), Argb(255, 253, 253, 253)},
      {61, Argb(128, 255, 0, 0), kNoTint, kWhite, Argb(255, 32, 64, 96), Argb(255, 140, 32, 48)},
      {93, Argb(128, 255, 0, 0), kNoTint, kWhite, Rgb565(4, 8, 4), Rgb565(17, 4, 2)},
      {125, Argb(128, 255, 0, 0), kNoTint, kWhite, Rgb555(8, 8, 4), Rgb555(19, 4, 2)},
      {52, Argb(255, 255, 255, 255), kNoTint, kWhite, 0, Argb(255, 254, 254, 254)},
      {84, Argb(255, 255, 255, 255), kNoTint, kWhite, 0, Rgb565(31, 63, 31)},
      {116, Argb(255, 255, 255, 255), kNoTint, kWhite, 0, Rgb555(31, 31, 31)},
      {52, Argb(255, 128, 128, 128), kNoTint, C(240, 255, 255, 255), Argb(255, 0, 0, 0), Argb(255, 118, 118, 118)},
      {52, Argb(255, 128, 128, 128), kNoTint, C(241, 255, 255, 255), Argb(255, 0, 0, 0), Argb(255, 127, 127, 127)},
      {52, Argb(0, 255, 255, 255), kNoTint, kWhite, 0, Argb(255, 254, 254, 254)},
      {60, Argb(128, 255, 255, 255), kNoTint, kWhite, Argb(255, 0, 0, 0), Argb(255, 126, 126, 126)},
      {60, Argb(0, 255, 255, 255), kNoTint, kWhite, Argb(3, 4, 5, 6), Argb(3, 4, 5, 6)},
      {52, Argb(255, 9, 9, 9), kNoTint, C(0, 255, 255, 255), Argb(255, 255, 255, 255), Argb(255, 254, 254, 254)},
      {84, Argb(255, 9, 9, 9), kNoTint, C(0, 255, 255, 255), Rgb565(31, 63, 31), Rgb565(30, 61, 30)},
      {116, Argb(255, 9, 9, 9), kNoTint, C(0, 255, 255, 255), Rgb555(31, 31, 31), Rgb555(30, 30, 30)},
      {60, Argb(8, 255, 255, 255), kNoTint, kWhite, Argb(1, 2, 3, 4), Argb(1, 2, 3, 4)},
      {60, Argb(9, 255, 255, 255), kNoTint, C(0, 255, 255, 255), Argb(255, 255, 255, 255), Argb(255, 254, 254, 254)},
      {92, Argb(9, 255, 255, 255), kNoTint, C(0, 255, 255, 255), Rgb565(31, 63, 31), Rgb565(30, 61, 30)},
      {60, Argb(255, 128, 128, 128), kNoTint, C(241, 255, 255, 255), Argb(255, 0, 0, 0), Argb(255, 127, 127, 127)},
      {60, Argb(255, 128, 128, 128), kNoTint, C(240, 255, 255, 255), Argb(255, 0, 0, 0), Argb(255, 118, 118, 118)},
      {60, Argb(250, 128, 128, 128), kNoTint, C(246, 255, 255, 255), Argb(255, 0, 0, 0), Argb(255, 127, 127, 127)},
      {60, Argb(250, 128, 128, 128), kNoTint, C(245, 255, 255, 255), Argb(255, 0, 0, 0), Argb(255, 118, 118, 118)},
      {61, Argb(9, 255, 255, 255), kNoTint, kWhite, Argb(255, 0, 0, 0), Argb(255, 0, 0, 0)},
      {61, Argb(10, 255, 255, 255), kNoTint, kWhite, Argb(255, 0, 0, 0), Argb(255, 6, 6, 6)},
      {53, Argb(0, 255, 255, 255), kNoTint, C(241, 255, 255, 255), Argb(255, 99, 99, 99), Argb(255, 0, 0, 0)},
  };
  Check(rows, std::size(rows));
}

TEST(FillerValues, VertexColourWithTint) {
  // Tint and corner are combined first and the texel is multiplied by the result. In the first row
  // red is 128 * 255 >> 8 = 127, then 128 * 127 >> 8 = 63; green is 255 * 128 >> 8 = 127, then 255
  // * 127 >> 8 = 126. Bilinear rows start from a sample already below 255 and so end lower, at
  // 249.
  const Row rows[] = {
      {54, Argb(255, 128, 255, 64), {255, 128, 255, 255}, C(255, 255, 128, 0), 0, Argb(255, 63, 126, 0)},
      {86, Argb(255, 128, 255, 64), {255, 128, 255, 255}, C(255, 255, 128, 0), 0, Rgb565(7, 31, 0)},
      {118, Argb(255, 128, 255, 64), {255, 128, 255, 255}, C(255, 255, 128, 0), 0, Rgb555(7, 15, 0)},
      // Tint and corners white: every factor is 254.
      {54, Argb(255, 200, 100, 50), kNoTint, kWhite, 0, Argb(255, 198, 99, 49)},
      {55, Argb(255, 255, 255, 255), {255, 255, 255, 128}, kWhite, 0, Argb(255, 249, 249, 124)},
      {63, Argb(255, 255, 255, 255), {255, 255, 255, 128}, kWhite, 0, Argb(255, 249, 249, 124)},
      {87, Argb(255, 255, 255, 255), {255, 255, 255, 128}, kWhite, 0, Rgb565(31, 62, 15)},
      {95, Argb(255, 255, 255, 255), {255, 255, 255, 128}, kWhite, 0, Rgb565(31, 62, 15)},
      {119, Argb(255, 255, 255, 255), {255, 255, 255, 128}, kWhite, 0, Rgb555(31, 31, 15)},
      {127, Argb(255, 255, 255, 255), {255, 255, 255, 128}, kWhite, 0, Rgb555(31, 31, 15)},
      {63, Argb(128, 255, 0, 0), {255, 255, 255, 128}, kWhite, Argb(255, 32, 64, 96), Argb(255, 140, 32, 48)},
      {95, Argb(128, 255, 0, 0), {255, 255, 255, 128}, kWhite, Rgb565(4, 8, 4), Rgb565(17, 4, 2)},
      {127, Argb(128, 255, 0, 0), {255, 255, 255, 128}, kWhite, Rgb555(8, 8, 4), Rgb555(19, 4, 2)},
      // Tint alpha 0: sa 0, the destination is still scaled.
      {55, Argb(255, 255, 255, 255), {0, 255, 255, 255}, kWhite, Argb(255, 255, 255, 255), Argb(255, 254, 254, 254)},
  };
  Check(rows, std::size(rows));
}

TEST(FillerValues, DestinationWithAlpha) {
  // Block 0, the 8888 entries, where the destination's alpha takes part. Over a transparent pixel
  // the source colour is not darkened by its share and the new alpha is 127; over an opaque one
  // the colours mix and alpha stays 255. The mix does not lose what the 888 formula loses: black
  // at alpha 240.0 over white leaves 15 here and 14 in entry 36. Pixels skipped by the lower limit
  // keep all four bytes, and those above the upper limit are stored with alpha 255.
  const Row rows[] = {
      // Over a transparent pixel the colour keeps all but its lowest bit.
      {24, Argb(128, 201, 101, 51), kNoTint, {}, Argb(0, 0, 0, 0), Argb(127, 200, 100, 50)},
      {24, Argb(128, 200, 100, 50), kNoTint, {}, Argb(255, 0, 0, 0), Argb(255, 100, 50, 25)},
      {24, Argb(8, 200, 100, 50), kNoTint, {}, Argb(1, 2, 3, 4), Argb(1, 2, 3, 4)},
      {24, Argb(240, 200, 100, 50), kNoTint, {}, Argb(1, 2, 3, 4), Argb(255, 200, 100, 50)},
      {18, Argb(0, 10, 20, 30), {255, 255, 255, 255}, {}, Argb(0, 0, 0, 0), Argb(255, 9, 19, 29)},
      {22, Argb(255, 200, 200, 200), {255, 128, 128, 128}, C(255, 128, 128, 128), 0, Argb(255, 50, 50, 50)},
      {4, 0, kNoTint, {Fix(240), 0, 0, 0}, Argb(255, 255, 255, 255), Argb(255, 15, 15, 15)},
      {4, 0, kNoTint, {Fix(240) + 1, 0, 0, 0}, Argb(255, 255, 255, 255), Argb(255, 0, 0, 0)},
      {4, 0, kNoTint, {Fix(8), 0, 0, 0}, Argb(9, 9, 9, 9), Argb(9, 9, 9, 9)},
      // A transparent source over a transparent pixel leaves it alone.
      {18, Argb(255, 10, 20, 30), {0, 255, 255, 255}, {}, Argb(0, 7, 8, 9), Argb(0, 7, 8, 9)},
      {20, Argb(255, 10, 20, 30), kNoTint, C(0, 255, 255, 255), Argb(0, 7, 8, 9), Argb(0, 7, 8, 9)},
  };
  Check(rows, std::size(rows));
}

TEST(FillerValues, ReciprocalDivisionIsExact) {
  // Exhaustive, because a rounded reciprocal could fail for a few quotients only. A plain
  // comparison keeps the some 33 million steps cheap, and FAIL ends the test at the first miss.
  for (uint32_t l = 1; l <= 256; ++l)
    for (uint32_t x = 0; x < (1u << 17); ++x)
      if (Raster::DivideSmall(x, l) != x / l)
        FAIL() << x << " / " << l;
  // Two single points beyond the exhaustive range, one with a large dividend and one with a
  // divisor above 256.
  EXPECT_EQ(Raster::DivideSmall(1u << 30, 3), (1u << 30) / 3);
  EXPECT_EQ(Raster::DivideSmall(1000, 1000), 1u);
}

#if defined(LUMO_RASTER_SIMD)
// The vector blend's quotient through one raised reciprocal, every x below
// 2^17 by every covered share.
LUMO_RASTER_AVX2 static bool VectorQuotientsExact(uint32_t l) {
  // Computed once for each divisor and reused for every x, so any error in it has to stay harmless
  // over the whole range.
  const __m256 r = Raster::Reciprocal8(_mm256_set1_epi32(static_cast<int>(l)));
  // Added to x this gives x to x + 7, so steps of 8 cover every value once.
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  for (uint32_t x = 0; x < (1u << 17); x += 8) {
    const __m256i xs = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(x)), lanes);
    // The aligned store below requires a 32-byte boundary.
    alignas(32) uint32_t q[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(q), Raster::Quotient8(xs, r));
    for (uint32_t i = 0; i < 8; ++i)
      if (q[i] != (x + i) / l)
        return false;
  }
  return true;
}

TEST(FillerValues, VectorReciprocalDivisionIsExact) {
  // The helper contains AVX2 instructions and would stop the process on a processor without them,
  // so this check has to come before the first call.
  if (!Raster::CpuHasAvx2())
    GTEST_SKIP() << "no AVX2";
  // A failing divisor ends the loop; the helper reports only that some x missed, not which one.
  for (uint32_t l = 1; l <= 256; ++l)
    ASSERT_TRUE(VectorQuotientsExact(l)) << "covered share " << l;
}
#endif
