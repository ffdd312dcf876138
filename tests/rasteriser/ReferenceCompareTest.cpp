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
