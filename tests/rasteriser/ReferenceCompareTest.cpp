// Every table entry against the slow twin, bit for bit, on a seeded corpus of
// triangles: whole destinations with their guard bands, and the records, the
// texture and the tint unchanged.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "RasterTestSupport.h"
#include "ReferenceFiller.h"
#include "rasteriser/TriangleFillerKernel.h"

using namespace Lumo;
using namespace LumoTest;

namespace {

class Corpus {
public:
  explicit Corpus(uint32_t seed) : mRng(seed) {}

  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(mRng); }
  template <class T, size_t N> T Pick(const T (&values)[N]) { return values[Int(0, N - 1)]; }

  // A coordinate in 0..limit with a fraction of one of the awkward kinds.
  int32_t Coordinate(int limit) {
    const int whole = Int(0, limit - 1);
    int32_t frac = 0;
    switch (Int(0, 4)) {
    case 0: frac = 0; break;
    case 1: frac = 0x8000; break;
    case 2: frac = Int(1, 5); break;
    case 3: frac = 0x10000 - Int(1, 5); break;
    default: frac = Int(0, 0xFFFF); break;
    }
    return std::min(Fix(whole) + frac, Fix(limit));
  }

  uint32_t Channel() {
    static const uint32_t kValues[] = {0, 1, 8, 9, 127, 128, 239, 240, 241, 254, 255};
    return Int(0, 2) ? Pick(kValues) : static_cast<uint32_t>(Int(0, 255));
  }

  uint32_t Texel() {
    return (Channel() << 24) | (static_cast<uint32_t>(Int(0, 255)) << 16) |
           (static_cast<uint32_t>(Int(0, 255)) << 8) | static_cast<uint32_t>(Int(0, 255));
  }

  // Three corners inside a width x height destination.
  void Triangle(FixedVertex (&tri)[3], int width, int height, int texWidth, int texHeight) {
    for (FixedVertex& v : tri) {
      v.x = Coordinate(width - 1);
      v.y = Coordinate(height - 1);
      v.a = static_cast<int32_t>(Channel() << 16);
      v.r = static_cast<int32_t>(Channel() << 16);
      v.g = static_cast<int32_t>(Channel() << 16);
      v.b = static_cast<int32_t>(Channel() << 16);
      if (Int(0, 7) == 0) // colours with a fraction
        v.a += Int(0, 0xFFFF), v.g += Int(0, 0xFFFF);
      v.u = Int(-2 * 65536, (texWidth + 2) * 65536);
      v.v = Int(-2 * 65536, (texHeight + 2) * 65536);
    }
    if (Int(0, 4) == 0) // one colour at every corner, as a tinted sprite has
      for (FixedVertex& v : tri)
        v.a = tri[0].a, v.r = tri[0].r, v.g = tri[0].g, v.b = tri[0].b;
    switch (Int(0, 9)) {
    case 0: // flat top or bottom
      tri[1].y = tri[0].y;
      break;
    case 1: // a sliver: the middle corner next to the long edge
      tri[2].x = tri[0].x + (tri[1].x - tri[0].x) / 2 + Int(-3, 3);
      tri[2].y = tri[0].y + (tri[1].y - tri[0].y) / 2 + Int(-3, 3);
      break;
    case 2: // too flat for a 16.16 slope, yet straddling a row
      tri[0].y = Fix(height / 2) - 1;
      tri[1].y = Fix(height / 2);
      tri[2].y = Fix(height / 2) + 1;
      tri[1].x = Fix(width - 1);
      tri[0].x = 0;
      break;
    case 3: // whole and half pixels
      for (FixedVertex& v : tri)
        v.x &= ~0x7FFF, v.y &= ~0x7FFF;
      break;
    default:
      break;
    }
  }

private:
  std::mt19937 mRng;
};

uint32_t SeedFromEnvironment() {
  if (const char* s = std::getenv("LUMO_RASTER_SEED"))
    return static_cast<uint32_t>(std::strtoul(s, nullptr, 0));
  return 0x5EED2026u;
}

} // namespace

TEST(FillerReference, EveryEntryMatchesTheSlowTwin) {
  const uint32_t seed = SeedFromEnvironment();
  Corpus corpus(seed);
  constexpr int kTrianglesPerEntry = 160;
  int mismatches = 0;
  for (int entry = 0; entry < 128 && mismatches < 5; ++entry) {
    for (int n = 0; n < kTrianglesPerEntry && mismatches < 5; ++n) {
      const int width = corpus.Int(1, 40), height = corpus.Int(1, 24);
      const int texWidth = corpus.Int(1, 9), texHeight = corpus.Int(1, 9);
      Texture texture(texWidth, texHeight);
      for (uint32_t& t : texture.texels)
        t = corpus.Texel();
      if (corpus.Int(0, 15) == 0)
        texture.info.count = 0;
      const std::vector<uint32_t> texelsBefore = texture.texels;
      FillColor tint{static_cast<int32_t>(corpus.Channel()), static_cast<int32_t>(corpus.Channel()),
                     static_cast<int32_t>(corpus.Channel()), static_cast<int32_t>(corpus.Channel())};
      const FillColor tintBefore = tint;
      FixedVertex tri[3];
      corpus.Triangle(tri, std::max(width, 2), std::max(height, 2), texWidth, texHeight);
      FixedVertex triBefore[3];
      std::memcpy(triBefore, tri, sizeof tri);

      const int extra = corpus.Int(0, 3) == 0 ? corpus.Int(1, 7) : 0;
      Canvas fast(std::max(width, 2), std::max(height, 2), PixelSize(entry), extra);
      for (uint8_t& b : fast.Bytes())
        b = static_cast<uint8_t>(corpus.Int(0, 255));
      Canvas slow = fast;
      const std::vector<uint8_t> before = fast.Bytes();

      Raster::kFillerTable[entry](tri, fast.Bits(), fast.Pitch(), &texture.info, &tint);
      ReferenceFill(entry, triBefore, slow.Bits(), slow.Pitch(), &texture.info, &tintBefore);

      const bool same = fast.Bytes() == slow.Bytes();
      const bool guardsKept =
          std::equal(before.begin(), before.begin() + Canvas::kGuard, fast.Bytes().begin()) &&
          std::equal(before.end() - Canvas::kGuard, before.end(), fast.Bytes().end() - Canvas::kGuard);
      const bool inputsKept = std::memcmp(tri, triBefore, sizeof tri) == 0 &&
                              texture.texels == texelsBefore &&
                              std::memcmp(&tint, &tintBefore, sizeof tint) == 0;
      if (!same || !guardsKept || !inputsKept) {
        ++mismatches;
        ADD_FAILURE() << "entry " << entry << " triangle " << n << " seed 0x" << std::hex << seed
                      << (same ? "" : " pixels differ") << (guardsKept ? "" : " guard written")
                      << (inputsKept ? "" : " inputs changed") << std::dec << "\n  corners ("
                      << tri[0].x << "," << tri[0].y << ") (" << tri[1].x << "," << tri[1].y
                      << ") (" << tri[2].x << "," << tri[2].y << ")";
      }
    }
  }
}

namespace {

// A rectangle as two triangles whose texture moves one texel a pixel (or
// nearly: a step off by one 16.16 unit now and then), at awkward offsets.
struct AlignedQuad {
  FixedVertex tl, tr, bl, br;
};

AlignedQuad MakeAlignedQuad(Corpus& c, int width, int height, int texWidth, int texHeight) {
  // Power-of-two widths make the step exactly one texel.
  static const int kWhole[] = {8, 16, 32, 64};
  const int w = c.Int(0, 2) == 0 ? std::min(c.Pick(kWhole), width - 1) : c.Int(1, width - 1);
  const int h = c.Int(1, height - 1);
  const int x = c.Int(0, width - 1 - w), y = c.Int(0, height - 1 - h);
  static const int32_t kFractions[] = {0, 0x8000, 1, 0xFFFF, 0x4000};
  const int32_t fx = c.Int(0, 1) ? c.Pick(kFractions) : c.Int(0, 0xFFFF);
  const int32_t fy = c.Int(0, 1) ? c.Pick(kFractions) : c.Int(0, 0xFFFF);
  const int32_t x0 = std::min(Fix(x) + fx, Fix(width - 1 - w));
  const int32_t y0 = std::min(Fix(y) + fy, Fix(height - 1 - h));
  // Texel centres (0x8000) put the bilinear weight on one tap.
  auto texelFraction = [&c] {
    const int kind = c.Int(0, 2);
    return kind == 0 ? 0x8000 : kind == 1 ? c.Pick(kFractions) : c.Int(0, 0xFFFF);
  };
  const int32_t u0 = Fix(c.Int(-2, texWidth)) + texelFraction();
  const int32_t v0 = Fix(c.Int(-2, texHeight)) + texelFraction();
  const int32_t skew = c.Int(0, 3) == 0 ? c.Int(-2, 2) : 0;
  const int32_t du = Fix(w) + skew, dv = Fix(h) + (c.Int(0, 3) == 0 ? c.Int(-2, 2) : 0);
  AlignedQuad q;
  for (FixedVertex* v : {&q.tl, &q.tr, &q.bl, &q.br}) {
    v->a = static_cast<int32_t>(c.Channel() << 16);
    v->r = static_cast<int32_t>(c.Channel() << 16);
    v->g = static_cast<int32_t>(c.Channel() << 16);
    v->b = static_cast<int32_t>(c.Channel() << 16);
  }
  q.tl.x = q.bl.x = x0;
  q.tr.x = q.br.x = x0 + Fix(w);
  q.tl.y = q.tr.y = y0;
  q.bl.y = q.br.y = y0 + Fix(h);
  q.tl.u = q.bl.u = u0;
  q.tr.u = q.br.u = u0 + du;
  q.tl.v = q.tr.v = v0;
  q.bl.v = q.br.v = v0 + dv;
  if (c.Int(0, 3) == 0) // one colour at every corner
    for (FixedVertex* v : {&q.tr, &q.bl, &q.br})
      v->a = q.tl.a, v->r = q.tl.r, v->g = q.tl.g, v->b = q.tl.b;
  // A row of texels shared by every row of pixels now and then.
  if (c.Int(0, 5) == 0)
    q.bl.v = q.br.v = v0;
  return q;
}

} // namespace

// Axis-aligned, unscaled triangles draw their spans straight along the
// texel rows; those must give the pixel loop's pixels in every format, with
// the vector form and without it, and where a tap falls outside the texture.
TEST(FillerReference, TexelRunsMatchTheSlowTwin) {
  const uint32_t seed = SeedFromEnvironment() ^ 0xA11611EDu;
  Corpus corpus(seed);
  const bool simd = Raster::IsSimdEnabled();
  int mismatches = 0;
  for (bool vector : {true, false}) {
    Raster::SetSimdEnabled(vector);
    for (int entry = 0; entry < 128 && mismatches < 5; ++entry) {
      if (!(entry & kFillTex))
        continue;
      for (int n = 0; n < 64 && mismatches < 5; ++n) {
        const int width = corpus.Int(12, 72), height = corpus.Int(3, 12);
        const int texWidth = corpus.Int(4, 80), texHeight = corpus.Int(2, 14);
        Texture texture(texWidth, texHeight);
        for (uint32_t& t : texture.texels)
          t = corpus.Texel();
        // Runs of one alpha, as sprites have them.
        for (size_t i = 0; i + 1 < texture.texels.size(); ++i)
          if (corpus.Int(0, 2) != 0)
            texture.texels[i + 1] = (texture.texels[i] & 0xFF000000u) | (texture.texels[i + 1] & 0xFFFFFFu);
        FillColor tint{static_cast<int32_t>(corpus.Channel()), static_cast<int32_t>(corpus.Channel()),
                       static_cast<int32_t>(corpus.Channel()), static_cast<int32_t>(corpus.Channel())};
        const AlignedQuad q = MakeAlignedQuad(corpus, width, height, texWidth, texHeight);
        const FixedVertex upper[3] = {q.tl, q.tr, q.bl}, lower[3] = {q.tr, q.br, q.bl};

        Canvas fast(width, height, PixelSize(entry), corpus.Int(0, 1) ? 0 : 6);
        for (uint8_t& b : fast.Bytes())
          b = static_cast<uint8_t>(corpus.Int(0, 255));
        Canvas slow = fast;
        for (const FixedVertex* tri : {upper, lower}) {
          Raster::kFillerTable[entry](tri, fast.Bits(), fast.Pitch(), &texture.info, &tint);
          ReferenceFill(entry, tri, slow.Bits(), slow.Pitch(), &texture.info, &tint);
        }
        if (fast.Bytes() != slow.Bytes()) {
          ++mismatches;
          ADD_FAILURE() << "entry " << entry << " quad " << n << (vector ? " vector" : " plain")
                        << " seed 0x" << std::hex << seed << std::dec << "\n  x " << q.tl.x << ".."
                        << q.tr.x << " y " << q.tl.y << ".." << q.bl.y << " u " << q.tl.u << ".."
                        << q.tr.u << " v " << q.tl.v << ".." << q.bl.v << " texture " << texWidth
                        << "x" << texHeight;
        }
      }
    }
  }
  Raster::SetSimdEnabled(simd);
}

// Which spans are runs: the first texel, or none.
TEST(FillerRuns, SpanIsARunOnlyWhenEveryTapIsKnownInside) {
  std::vector<uint32_t> texels(16 * 4);
  Raster::PixelContext c;
  c.texels = texels.data();
  c.width = 16;
  c.count = 64;
  struct Row {
    bool bilinear;
    uint32_t u, v;
    int32_t du, dv, n;
    int first; // -1: not a run
  };
  const Row rows[] = {
      // Nearest: texel (2, 1) on, sixteen wide.
      {false, 0x28000, 0x18000, 0x10000, 0, 8, 18},
      {false, 0x28000, 0x18000, 0x10000, 0, 14, 18},  // ends on the row's last texel
      {false, 0x28000, 0x38000, 0x10000, 0, 15, -1},  // one past the last texel
      {false, 0x38000, 0x38000, 0x10000, 0, 13, 51},  // exactly to the end
      {false, 0x20000, 0x18000, 0xFFFF, 0, 8, -1},    // a step just short of a texel slips
      {false, 0x28000, 0x18000, 0xFFFF, 0, 8, 18},    // ...unless the fraction absorbs it
      {false, 0x28000, 0x18000, 0x10001, 0, 8, 18},
      {false, 0x2FFF8, 0x18000, 0x10001, 0, 9, -1},   // a step just over a texel skips one
      {false, 0x28000, 0x18000, 0x8000, 0, 8, -1},    // magnified
      {false, 0x28000, 0x18000, 0x10000, 1, 8, 18},   // v creeping within its texel
      {false, 0x28000, 0x1FFFF, 0x10000, 1, 8, -1},   // ...across a texel edge
      {false, 0xFFFF8000u, 0x18000, 0x10000, 0, 8, -1}, // u wraps
      {false, 0x28000, 0x18000, -0x10000, 0, 8, -1},  // walking left
      // Bilinear: taps at (col, row) and one right and one below.
      {true, 0x30000, 0x20000, 0x10000, 0, 8, 18},
      {true, 0x30000, 0x30000, 0x10000, 0, 13, 34},   // last tap is the last texel
      {true, 0x30000, 0x30000, 0x10000, 0, 14, -1},
      {true, 0x30000, 0x38000, 0x10000, 0, 8, -1},    // the row below is outside
      {true, 0x08000, 0x20000, 0x10000, 0, 8, 16},    // column 0
      {true, 0x07FFF, 0x20000, 0x10000, 0, 8, 15},    // column -1 reads the row above's end
      {true, 0x07FFF, 0x08000, 0x10000, 0, 8, -1},    // ...and before the first texel
      {true, 0x30000, 0x20000, 0x10000, 0x3FFF, 3, 18},  // v creeping within its rows
      {true, 0x30000, 0x20000, 0x10000, 0x4000, 3, -1},  // ...into the next
  };
  for (const Row& r : rows) {
    const uint32_t* run = r.bilinear ? Raster::TexelRun<true>(r.u, r.v, r.du, r.dv, r.n, c)
                                     : Raster::TexelRun<false>(r.u, r.v, r.du, r.dv, r.n, c);
    EXPECT_EQ(run ? static_cast<int>(run - texels.data()) : -1, r.first)
        << (r.bilinear ? "bilinear" : "nearest") << " u 0x" << std::hex << r.u << " v 0x" << r.v
        << " du 0x" << r.du << " dv 0x" << r.dv << std::dec << " n " << r.n;
  }
}
