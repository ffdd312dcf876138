// The strip driver: strip order, flags, conversion to records, clipping and
// the fan of a clipped polygon.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "RasterTestSupport.h"
#include "rasteriser/TriangleStrip.h"

using namespace Lumo;
using namespace LumoTest;

namespace {

// One recorded call of a filler. The records, texture and tint are copies, so they can be checked
// after the driver has returned and its own objects are gone.
struct Dispatch {
  int index;
  FixedVertex records[3];
  TextureInfo texture;
  FillColor tint;
  int32_t pitch;
};
// A plain function pointer carries no state, so the spies log to this global. SpyTable empties it,
// and a test that draws in several stages has to clear it in between.
std::vector<Dispatch> gDispatches;

// One instance exists per table slot, so the function that gets called tells which index the
// driver chose. It reads through both the texture and the tint pointer, so the driver has to pass
// valid ones even for an untextured strip. The bits are ignored and nothing is drawn.
template <int Index>
void Record(const FixedVertex* v, void*, int32_t pitch, const TextureInfo* t, const FillColor* c) {
  Dispatch d{Index, {v[0], v[1], v[2]}, *t, *c, pitch};
  gDispatches.push_back(d);
}

// Swaps spies into the filler table for the life of the object.
class SpyTable {
public:
  SpyTable() {
    // The old entries are saved before the spies go in; the other way round the destructor would
    // put the spies back and later tests would draw nothing.
    std::copy(std::begin(TriangleFillerTable), std::end(TriangleFillerTable), mSaved);
    Install(std::make_index_sequence<128>());
    gDispatches.clear();
  }
  ~SpyTable() { std::copy(std::begin(mSaved), std::end(mSaved), TriangleFillerTable); }

private:
  // The index sequence supplies 0 to 127 as template arguments, which a run-time loop could not
  // do.
  template <size_t... I> void Install(std::index_sequence<I...>) {
    ((TriangleFillerTable[I] = &Record<int(I)>), ...);
  }
  TriangleFiller mSaved[128];
};

// Large enough to hold the small test shapes whole, so their corners reach the filler unclipped.
const Rect kBig(0, 0, 100, 100);

std::pair<double, double> XY(const FixedVertex& v) { return {v.x / 65536.0, v.y / 65536.0}; }

} // namespace

// The second triangle takes its corners as (B, D, C) and not (B, C, D), which keeps the turning
// direction of the first.
TEST(TriangleStrip, SplitsTheStripInOrder) {
  SpyTable spy;
  const TriVertex strip[4] = {{1, 1, 0, 0}, {9, 1, 0, 0}, {1, 9, 0, 0}, {9, 9, 0, 0}};
  // Four words are enough, because the spies never write through this pointer.
  uint32_t bits[4];
  DrawTriangleStrip(kBig, Color(10, 20, 30, 40), strip, 4, static_cast<const StripTexture*>(nullptr),
                    bits, 400, 0x888, false, true);
  ASSERT_EQ(gDispatches.size(), 2u);
  // (A, B, C) then (B, D, C), each wholly inside and so exactly its records.
  using P = std::pair<double, double>;
  EXPECT_EQ(XY(gDispatches[0].records[0]), P(1, 1));
  EXPECT_EQ(XY(gDispatches[0].records[1]), P(9, 1));
  EXPECT_EQ(XY(gDispatches[0].records[2]), P(1, 9));
  EXPECT_EQ(XY(gDispatches[1].records[0]), P(9, 1));
  EXPECT_EQ(XY(gDispatches[1].records[1]), P(9, 9));
  EXPECT_EQ(XY(gDispatches[1].records[2]), P(1, 9));
  EXPECT_EQ(gDispatches[0].pitch, 400);
  // Color takes red, green, blue, alpha, while the tint is compared with alpha first: (10, 20, 30,
  // 40) becomes {40, 10, 20, 30}.
  const FillColor& t = gDispatches[0].tint;
  EXPECT_EQ((std::array<int, 4>{t.a, t.r, t.g, t.b}), (std::array<int, 4>{40, 10, 20, 30}));

  gDispatches.clear();
  // Fewer than three vertices make no triangle, so the driver must not call a filler.
  for (int count : {0, 1, 2})
    DrawTriangleStrip(kBig, Color::White, strip, count, static_cast<const StripTexture*>(nullptr),
                      bits, 400, 0x888, false, true);
  EXPECT_TRUE(gDispatches.empty());
}

TEST(TriangleStrip, FlagsAndRecords) {
  const uint32_t texels[2] = {0xFF000000, 0xFFFFFFFF};
  struct Case {
    bool textured, hasTrans, hasAlpha, bilinear, vertexColors;
    Color color;
    int32_t format;
    int index;
  };
  // The index is a sum: 32, 64 or 96 for formats 0x888, 0x565 and 0x555 and 0 for others, 16 for a
  // texture, 8 for blended texels, 4 for vertex colours, 2 for a tint other than white and 1 for
  // bilinear. Bilinear brings in the 8 even for an opaque texture. In the fourth case alpha 254
  // alone makes the tint count. In the fifth no texture is passed, so its flags cannot add 8 or
  // 16.
  const Case cases[] = {
      {true, false, false, false, false, Color::White, 0x888, 32 + 16},
      {true, false, false, true, false, Color::White, 0x888, 32 + 16 + 8 + 1},
      {true, true, false, false, false, Color::White, 0x565, 64 + 16 + 8},
      {true, false, true, false, true, Color(255, 255, 255, 254), 0x555, 96 + 16 + 8 + 4 + 2},
      {false, true, true, true, true, Color(1, 255, 255), 0x8888, 4 + 2 + 1},
      {false, false, false, false, false, Color::White, 7, 0},
  };
  for (const Case& c : cases) {
    // A new spy for each case empties the log, so the count of one below belongs to this case
    // alone.
    SpyTable spy;
    StripTexture texture{texels, 2, 1, c.hasTrans, c.hasAlpha};
    const TriVertex tri[3] = {{1.5f, 1.25f, 0.5f, 0.25f, 0x80FF4001u},
                              {8.0f, 1.0f, 1.0f, 0.0f, 0x80FF4001u},
                              {1.0f, 8.0f, 0.0f, 1.0f, 0x80FF4001u}};
    uint32_t bits[4];
    DrawTriangleStrip(kBig, c.color, tri, 3, c.textured ? &texture : nullptr, bits, 400, c.format,
                      c.bilinear, c.vertexColors);
    ASSERT_EQ(gDispatches.size(), 1u);
    const Dispatch& d = gDispatches[0];
    EXPECT_EQ(d.index, c.index);
    EXPECT_EQ(d.records[0].x, 0x18000);
    EXPECT_EQ(d.records[0].y, 0x14000);
    // Strip coordinates are fractions of the texture and are scaled by its size: v = 0.25 of 1
    // texel is 0x4000. The limits are the last column and row in 16.16, so width 2 gives 0x10000
    // and height 1 gives 0.
    if (c.textured) {
      EXPECT_EQ(d.records[0].u, 0x10000); // 0.5 of 2 texels
      EXPECT_EQ(d.records[0].v, 0x4000);
      EXPECT_EQ(d.texture.texels, texels);
      EXPECT_EQ(d.texture.width, 2);
      EXPECT_EQ(d.texture.height, 1);
      EXPECT_EQ(d.texture.count, 2);
      EXPECT_EQ(d.texture.shift, 15);
      EXPECT_EQ(d.texture.maxU, 0x10000);
      EXPECT_EQ(d.texture.maxV, 0);
    }
    // The packed colour 0x80FF4001 is split into alpha, red, green and blue, each moved up 16
    // bits.
    if (c.vertexColors) {
      EXPECT_EQ(d.records[1].a, 0x80 << 16);
      EXPECT_EQ(d.records[1].r, 0xFF << 16);
      EXPECT_EQ(d.records[1].g, 0x40 << 16);
      EXPECT_EQ(d.records[1].b, 0x01 << 16);
    }
  }
}

// The clip bounds are 0 and 20, one less than the size of 21. The right side cuts two edges and
// the bottom cuts the long one again, which leaves (2, 2), (18, 2), (20, 8.3), (20, 20) and (15.3,
// 20). Five corners make a fan of three triangles.
TEST(TriangleStrip, FanOfAClippedPolygonSharesItsFirstRecord) {
  SpyTable spy;
  // A triangle cut by two sides of the clip becomes a pentagon.
  const TriVertex tri[3] = {{2, 2, 0, 0, 0x80808080u},
                            {18, 2, 0, 0, 0xFF0000FFu},
                            {30, 40, 0, 0, 0x00FF0000u}};
  uint32_t bits[4];
  DrawTriangleStrip(Rect(0, 0, 21, 21), Color(128, 128, 128, 128), tri, 3,
                    static_cast<const StripTexture*>(nullptr), bits, 400, 0x888, false, true);
  ASSERT_EQ(gDispatches.size(), 3u);
  for (const Dispatch& d : gDispatches) {
    // Compared byte by byte: if a shared corner differed even in its last bit, neighbouring
    // triangles could leave gaps or overlap.
    EXPECT_EQ(std::memcmp(&d.records[0], &gDispatches[0].records[0], sizeof(FixedVertex)), 0);
    EXPECT_EQ(d.records[0].a, 0x80 << 16); // the corner's colour, not yet tinted
  }
  // Consecutive fan triangles share an edge.
  for (size_t i = 1; i < gDispatches.size(); ++i)
    EXPECT_EQ(std::memcmp(&gDispatches[i].records[1], &gDispatches[i - 1].records[2],
                          sizeof(FixedVertex)),
              0);
}

namespace {

// Draws an opaque untextured strip into a 32 x 32 canvas and returns the
// written pixels.
std::set<std::pair<int, int>> DrawnPixels(const Rect& clip, const TriVertex* strip, int count,
                                          Canvas* out = nullptr) {
  // The real fillers have to be in the table before anything is drawn. No SpyTable may be alive
  // around this call, or its spies would be lost or nothing would appear.
  InitTriangleFillers();
  Canvas canvas(32, 32, 4);
  canvas.Fill(0);
  DrawTriangleStrip(clip, Color::White, strip, count, static_cast<const StripTexture*>(nullptr),
                    canvas.Bits(), canvas.Pitch(), 0x888, false, true);
  std::set<std::pair<int, int>> set;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (canvas.Get(x, y))
        set.insert({x, y});
  // Both ends of the buffer are checked, so a write before the first row or after the last fails
  // the test even though the returned set could not show it.
  EXPECT_TRUE(std::all_of(canvas.Bytes().begin(), canvas.Bytes().begin() + Canvas::kGuard,
                          [](uint8_t b) { return b == 0xA5; }));
  EXPECT_TRUE(std::all_of(canvas.Bytes().end() - Canvas::kGuard, canvas.Bytes().end(),
                          [](uint8_t b) { return b == 0xA5; }));
  if (out)
    *out = canvas;
  return set;
}

// Both corners are included, so Box(0, 0, 1, 1) holds four pixels.
std::set<std::pair<int, int>> Box(int x0, int y0, int x1, int y1) {
  std::set<std::pair<int, int>> set;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x)
      set.insert({x, y});
  return set;
}

} // namespace

TEST(TriangleStrip, ClipsAtEachEdge) {
  const uint32_t c = 0xFFFFFFFFu;
  // Two triangles far larger than the clip: the last column and row stay clear.
  const TriVertex cover[4] = {{-50, -50, 0, 0, c}, {80, -50, 0, 0, c}, {-50, 80, 0, 0, c},
                              {80, 80, 0, 0, c}};
  // The right bound is 3 + 10 - 1 = 12 and the filler leaves its right edge out, so column 11 is
  // the last; in the same way the bottom bound is 15 and row 14 is the last.
  EXPECT_EQ(DrawnPixels(Rect(3, 4, 10, 12), cover, 4), Box(3, 4, 11, 14));
  // A square reaching past one edge at a time.
  const Rect clip(4, 4, 20, 20);
  struct Case {
    float x0, y0, x1, y1;
    std::set<std::pair<int, int>> expect;
  };
  // The clip bounds are 4 and 23. A side that is cut ends at 22, while one inside the clip keeps
  // its own limit, such as 11 for an edge at 12.
  const Case cases[] = {
      {-10, 8, 12, 16, Box(4, 8, 11, 15)},   // left
      {10, 8, 40, 16, Box(10, 8, 22, 15)},   // right
      {8, -10, 16, 12, Box(8, 4, 15, 11)},   // top
      {8, 10, 16, 40, Box(8, 10, 15, 22)},   // bottom
  };
  for (const Case& k : cases) {
    const TriVertex quad[4] = {{k.x0, k.y0, 0, 0, c}, {k.x1, k.y0, 0, 0, c}, {k.x0, k.y1, 0, 0, c},
                               {k.x1, k.y1, 0, 0, c}};
    EXPECT_EQ(DrawnPixels(clip, quad, 4), k.expect) << k.x0 << " " << k.y0;
  }
  // An empty clip draws nothing.
  EXPECT_TRUE(DrawnPixels(Rect(5, 5, 0, 9), cover, 4).empty());
  EXPECT_TRUE(DrawnPixels(Rect(5, 5, 9, 0), cover, 4).empty());
}

// The two triangles meet along a diagonal. A pixel drawn by both would be blended twice and come
// out brighter than 0x7F, and one drawn by neither would be missing from the set.
TEST(TriangleStrip, SquareOfTwoTrianglesCoversEachPixelOnce) {
  const uint32_t half = 0x80FFFFFFu;
  const TriVertex quad[4] = {{0, 0, 0, 0, half}, {2, 0, 0, 0, half}, {0, 2, 0, 0, half},
                             {2, 2, 0, 0, half}};
  // The size is of no importance; DrawnPixels replaces this canvas with a copy of its own.
  Canvas canvas(1, 1, 4);
  EXPECT_EQ(DrawnPixels(kBig, quad, 4, &canvas), Box(0, 0, 1, 1));
  for (auto [x, y] : Box(0, 0, 1, 1))
    EXPECT_EQ(canvas.Get(x, y), 0xFF7F7F7Fu) << x << "," << y; // one blend of alpha 128
}

TEST(TriangleStrip, ClipperKeepsBoundVerticesAndInterpolatesFromOutside) {
  const TriVertex a{2, 2, 0, 0, 0}, b{10, 2, 0, 0, 0}, on{2, 8, 0, 0, 0};
  const TriVertex* out[kClipListSize];
  // The bounds come in the order minimum x, maximum x, minimum y, maximum y. Vertices on a bound
  // count as inside, so the result points at the caller's own vertices, which must outlive the
  // list. A null pointer ends it.
  ASSERT_EQ(ClipPolygonToRect(&a, &b, &on, out, 2, 10, 2, 8), 3);
  EXPECT_EQ(out[0], &a);
  EXPECT_EQ(out[1], &b);
  EXPECT_EQ(out[2], &on);
  EXPECT_EQ(out[3], nullptr);

  TriVertex mid;
  // x = 5 is half way, so each value is the mean of the two ends. Alpha is 255 / 2 = 127.5, stored
  // as 0x7F.
  LerpTriVertexAtX(TriVertex{0, 0, 0, 0, 0x00000000u}, TriVertex{10, 4, 1, 0.5f, 0xFF402010u}, mid, 5);
  EXPECT_EQ(mid.x, 5.0f);
  EXPECT_EQ(mid.y, 2.0f);
  EXPECT_EQ(mid.u, 0.5f);
  EXPECT_EQ(mid.v, 0.25f);
  EXPECT_EQ(mid.color, 0x7F201008u); // truncated, not rounded
  LerpTriVertexAtY(TriVertex{0, 10, 0, 0, 0xFF000000u}, TriVertex{4, 0, 0, 0, 0}, mid, 5);
  EXPECT_EQ(mid.x, 2.0f);
  EXPECT_EQ(mid.color, 0x7F000000u);

  // Outside both vertical bounds at once: nothing is left.
  const TriVertex l{-5, 0, 0, 0, 0}, r{-4, 9, 0, 0, 0}, s{-1, 4, 0, 0, 0};
  // All three corners lie left of x = 0, so the result is empty.
  EXPECT_EQ(ClipPolygonToRect(&l, &r, &s, out, 0, 10, 0, 10), 0);
}

// What gets drawn is left open here; only the place counts. Values such as 1e9 do not fit in
// 16.16, so they must be cut or refused before they are converted.
TEST(TriangleStrip, BadCoordinatesNeverWriteOutsideTheClip) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const uint32_t c = 0xFFFFFFFFu;
  const Rect clip(6, 6, 12, 12);
  const std::set<std::pair<int, int>> inside = Box(6, 6, 17, 17);
  const float bad[] = {nan, inf, -inf, 1e9f, -1e9f, 3e38f, -3e38f, 1e-40f};
  for (float v : bad)
    for (int slot = 0; slot < 6; ++slot) {
      // Even slots replace an x and odd slots a y, so each bad value visits both coordinates of
      // all three corners. The first corner also has bad texture coordinates throughout.
      TriVertex tri[3] = {{8, 8, nan, inf, c}, {30, 10, 0, 0, c}, {10, 30, 0, 0, c}};
      (slot & 1 ? tri[slot / 2].y : tri[slot / 2].x) = v;
      for (auto p : DrawnPixels(clip, tri, 3))
        EXPECT_TRUE(inside.count(p)) << v << " slot " << slot << " at " << p.first << "," << p.second;
    }
  // A sliver far too flat for its slope stays within its corners.
  const TriVertex sliver[3] = {{-1e6f, 12.0f - 1e-5f, 0, 0, c}, {1e6f, 12.0f, 0, 0, c},
                               {20.0f, 12.0f + 1e-5f, 0, 0, c}};
  for (auto p : DrawnPixels(clip, sliver, 3))
    EXPECT_TRUE(inside.count(p)) << p.first << "," << p.second;
}

TEST(TriangleStrip, TextureWithoutPixelsReadsAsTransparent) {
  InitTriangleFillers();
  // The texture has a size but no texels. Bilinear filtering selects a blending filler even with
  // both flags clear, so transparent samples leave the background as it was.
  StripTexture texture{nullptr, 4, 4, false, false};
  const TriVertex tri[3] = {{0, 0, 0, 0}, {8, 0, 1, 0}, {0, 8, 0, 1}};
  Canvas canvas(10, 10, 4);
  canvas.Fill(0x11223344);
  DrawTriangleStrip(kBig, Color::White, tri, 3, &texture, canvas.Bits(), canvas.Pitch(), 0x888,
                    true, false);
  EXPECT_EQ(canvas.Get(1, 1), 0x11223344u); // blended, every sample transparent
}

// The single passes take intersection vertices from a shared pool, and ClipPolygonToRect starts it
// anew. A pass that cannot finish returns 0 and leaves an empty list.
TEST(TriangleStrip, ClipPassesRefuseWhatTheirListsAndPoolCannotHold) {
  // A square straddling x = 5: each pass makes two intersections from the pool.
  const TriVertex p0{0, 0, 0, 0, 0}, p1{10, 0, 0, 0, 0}, p2{10, 10, 0, 0, 0}, p3{0, 10, 0, 0, 0};
  const TriVertex* square[5] = {&p0, &p1, &p2, &p3, nullptr};
  const TriVertex* out[kClipListSize];
  const TriVertex* tri[kClipListSize];
  // Passes until the pool runs out, from an empty pool.
  auto passesUntilRefused = [&] {
    // This triangle lies inside the bounds and needs no intersections, so the call does nothing
    // but empty the pool.
    ClipPolygonToRect(&p0, &p1, &p3, tri, -1, 20, -1, 20);
    int passes = 0;
    // The output is a cut, p1, p2 and a second cut, hence a count of 4 with x = 5 at both ends.
    // The limit on passes ends the loop should the pool never run out.
    while (ClipPolygonMinX(out, square, 5) == 4 && passes <= kClipPoolSize) {
      EXPECT_EQ(out[0]->x, 5.0f);
      EXPECT_EQ(out[3]->x, 5.0f);
      ++passes;
    }
    EXPECT_EQ(out[0], nullptr);
    return passes;
  };
  EXPECT_EQ(passesUntilRefused(), kClipPoolSize / 2) << "every pool vertex used, none past the pool";
  EXPECT_EQ(ClipPolygonMaxY(out, square, 5), 0);
  EXPECT_EQ(ClipPolygonMaxX(out, square, 20), 4) << "a pass without intersections needs no pool";
  // Cutting at x = 2 needs two new vertices, which succeeds only because this call empties the
  // used-up pool first.
  ASSERT_EQ(ClipPolygonToRect(&p0, &p1, &p3, tri, 2, 20, -1, 20), 3) << "the next clip starts afresh";
  EXPECT_EQ(tri[0]->x, 2.0f);
  EXPECT_EQ(tri[2]->x, 2.0f);

  // A list without its end within kClipListSize entries, and a result that would overflow.
  const TriVertex* endless[kClipListSize];
  // Every entry is inside the bound, so the missing end of the list is the only reason to refuse
  // it.
  std::fill(std::begin(endless), std::end(endless), &p0);
  EXPECT_EQ(ClipPolygonMinY(out, endless, -1), 0);
  EXPECT_EQ(out[0], nullptr);
  // A zigzag of kClipListSize - 1 points crossing y = 5 at every edge doubles in length.
  std::vector<TriVertex> zig(kClipListSize - 1);
  const TriVertex* zigzag[kClipListSize];
  for (int i = 0; i < kClipListSize - 1; ++i) {
    zig[i] = TriVertex{static_cast<float>(i), i % 2 ? 10.0f : 0.0f, 0, 0, 0};
    zigzag[i] = &zig[i];
  }
  zigzag[kClipListSize - 1] = nullptr;
  // Empties the pool again, so that the refusal below does not come from vertices used earlier.
  ClipPolygonToRect(&p0, &p1, &p3, tri, -1, 20, -1, 20);
  EXPECT_EQ(ClipPolygonMaxY(out, zigzag, 5), 0);
  EXPECT_EQ(out[0], nullptr);
  int passes = 0;
  // The pool is not emptied before this loop. Reaching the full number of passes shows that the
  // refused zigzag kept none of its vertices.
  while (ClipPolygonMinX(out, square, 5) == 4 && passes <= kClipPoolSize)
    ++passes;
  EXPECT_EQ(passes, kClipPoolSize / 2) << "a refused pass hands its pool vertices back";
}
