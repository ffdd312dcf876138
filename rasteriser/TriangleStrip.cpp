/*
 * Cuts a triangle strip into single triangles, clips each to a rectangle and sends what remains to
 * the filler as a fan of fixed-point triangles. Polygons travel between the clipping passes as
 * lists of vertex pointers, each pointing at a caller's vertex or at an intersection in a
 * per-thread pool. The next ClipPolygonToRect reuses that pool, so the strip driver converts a
 * polygon into its own records before it clips another triangle. A triangle that is refused or
 * clipped away is skipped and the strip goes on.
 */
#include "rasteriser/TriangleStrip.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rasteriser/TriangleFiller.h"

namespace Lumo {
namespace {

// Intersection vertices of the current clip. Only the drawing thread clips;
// keeping the pool per thread costs nothing and keeps any other thread safe.
thread_local TriVertex gClipPool[kClipPoolSize];
// Passes continue from this index, so the intersections of one pass survive the next;
// ClipPolygonToRect starts again at 0.
thread_local int gClipPoolCount = 0;

// Truncation toward zero with a defined result for NaN and out-of-range
// values: the integer-indefinite value INT32_MIN, as the processor gives.
int32_t TruncToInt32(double v) {
  // Asked in the negative so that NaN, which fails both comparisons, takes this branch too. The
  // cast below would be undefined for it.
  if (!(v > -2147483649.0 && v < 2147483648.0))
    return INT32_MIN;
  return static_cast<int32_t>(v);
}

uint32_t LerpColor(uint32_t outside, uint32_t inside, float t) {
  uint32_t packed = 0;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const int o = static_cast<int>((outside >> shift) & 0xFF);
    const int i = static_cast<int>((inside >> shift) & 0xFF);
    const float value = static_cast<float>(o) + t * static_cast<float>(i - o);
    // t lies in 0..1 for every finite edge; anything else is held to a byte.
    const int byte = value >= 0.0f ? (value <= 255.0f ? static_cast<int>(value) : 255) : 0;
    packed |= static_cast<uint32_t>(byte) << shift;
  }
  return packed;
}

// One pass. A polygon or a result longer than a list, or more intersections than the
// pool has left, gives the empty polygon (and hands back the pool vertices this pass
// took) rather than writing past either.
template <class Outside, class Lerp>
int ClipPass(const TriVertex** out, const TriVertex* const* in, float bound, Outside outside,
             Lerp lerp) {
  const int poolStart = gClipPoolCount;
  auto refuse = [&] {
    gClipPoolCount = poolStart;
    out[0] = nullptr;
    return 0;
  };
  // The length is needed first because the last vertex's edge closes back to the first. At most 63
  // vertices fit before the ending null.
  int m = 0;
  while (m < kClipListSize && in[m])
    ++m;
  if (m == kClipListSize)
    return refuse();
  int n = 0;
  auto add = [&](const TriVertex* v) {
    if (n >= kClipListSize - 1)
      return false;
    out[n++] = v;
    return true;
  };
  // An inside vertex is copied, then the crossing on its edge to the next is added, which keeps
  // the winding. With A outside and B, C inside the result is P, B, C, Q, where P lies on AB and Q
  // on CA.
  for (int j = 0; j < m; ++j) {
    const TriVertex* s = in[j];
    const TriVertex* next = in[j + 1 < m ? j + 1 : 0];
    const bool sOut = outside(*s, bound);
    const bool nextOut = outside(*next, bound);
    if (!sOut && !add(s))
      return refuse();
    if (sOut != nextOut) {
      if (gClipPoolCount >= kClipPoolSize)
        return refuse();
      TriVertex* v = &gClipPool[gClipPoolCount++];
      // Interpolates from the outside end whichever way the edge runs, so two triangles sharing an
      // edge get the identical point and no gap opens between them.
      if (sOut)
        lerp(*s, *next, *v, bound);
      else
        lerp(*next, *s, *v, bound);
      if (!add(v))
        return refuse();
    }
  }
  out[n] = nullptr;
  return n;
}

// NaN compares unordered and so counts as inside.
bool LeftOf(const TriVertex& v, float b) { return v.x < b; }
// The comparisons are strict: a vertex exactly on the bound is inside.
bool RightOf(const TriVertex& v, float b) { return v.x > b; }
bool Above(const TriVertex& v, float b) { return v.y < b; }
bool Below(const TriVertex& v, float b) { return v.y > b; }

// 256 and 300 both give 8; a width of 1 or less gives 0.
int FloorLog2(int width) {
  int n = 0;
  while (width > 1) {
    width >>= 1;
    ++n;
  }
  return n;
}

} // namespace

void LerpTriVertexAtX(const TriVertex& o, const TriVertex& i, TriVertex& result, float bound) {
  const float t = (bound - o.x) / (i.x - o.x);
  // Computed like the other fields, so rounding can leave it slightly off the bound;
  // DrawTriangleStrip clamps that away.
  result.x = o.x + t * (i.x - o.x);
  result.y = o.y + t * (i.y - o.y);
  result.u = o.u + t * (i.u - o.u);
  result.v = o.v + t * (i.v - o.v);
  result.color = LerpColor(o.color, i.color, t);
}

void LerpTriVertexAtY(const TriVertex& o, const TriVertex& i, TriVertex& result, float bound) {
  const float t = (bound - o.y) / (i.y - o.y);
  result.x = o.x + t * (i.x - o.x);
  result.y = o.y + t * (i.y - o.y);
  result.u = o.u + t * (i.u - o.u);
  result.v = o.v + t * (i.v - o.v);
  result.color = LerpColor(o.color, i.color, t);
}

int ClipPolygonMinX(const TriVertex** out, const TriVertex* const* in, float bound) {
  return ClipPass(out, in, bound, LeftOf, LerpTriVertexAtX);
}
int ClipPolygonMaxX(const TriVertex** out, const TriVertex* const* in, float bound) {
  return ClipPass(out, in, bound, RightOf, LerpTriVertexAtX);
}
int ClipPolygonMinY(const TriVertex** out, const TriVertex* const* in, float bound) {
  return ClipPass(out, in, bound, Above, LerpTriVertexAtY);
}
int ClipPolygonMaxY(const TriVertex** out, const TriVertex* const* in, float bound) {
  return ClipPass(out, in, bound, Below, LerpTriVertexAtY);
}

// The two lists swap roles on each pass, and four passes end in out. After an early 0, out may
// hold a half-clipped polygon, so only the count tells whether to read it.
int ClipPolygonToRect(const TriVertex* a, const TriVertex* b, const TriVertex* c,
                      const TriVertex** out, float left, float right, float top, float bottom) {
  gClipPoolCount = 0;
  const TriVertex* triangle[4] = {a, b, c, nullptr};
  const TriVertex* work[kClipListSize];
  if (ClipPolygonMinX(work, triangle, left) < 3)
    return 0;
  if (ClipPolygonMaxX(out, work, right) < 3)
    return 0;
  if (ClipPolygonMinY(work, out, top) < 3)
    return 0;
  return ClipPolygonMaxY(out, work, bottom);
}

void DrawTriangleStrip(const Rect& clip, const Color& color, const TriVertex* vertices, int count,
                       const StripTexture* texture, void* bits, int pitch, int format,
                       bool bilinear, bool vertexColors) {
  const float left = static_cast<float>(clip.mX);
  const float top = static_cast<float>(clip.mY);
  // The last pixel's sample point, not the edge after it: mX 10 with mWidth 5 gives 10 to 14.
  const float right = static_cast<float>(clip.mX + clip.mWidth - 1);
  const float bottom = static_cast<float>(clip.mY + clip.mHeight - 1);

  const FillColor fill{color.mAlpha, color.mRed, color.mGreen, color.mBlue};
  const bool tint = color != Color::White;
  const bool textured = texture != nullptr;
  const bool blend = textured && (texture->hasAlpha || texture->hasTrans || bilinear);
  if (count < 3 || !vertices)
    return;

  TextureInfo info{};
  float texWidth = 0.0f, texHeight = 0.0f;
  if (textured) {
    const int w = texture->width, h = texture->height;
    info.texels = texture->bits;
    // For a width of 256 the shift is 8: row 3 in 16.16 is 3 << 16, and shifted right by 8 it is
    // 768, the row's first texel.
    info.shift = 16 - FloorLog2(w);
    info.maxU = static_cast<int32_t>(static_cast<uint32_t>(w - 1) << 16);
    info.maxV = static_cast<int32_t>(static_cast<uint32_t>(h - 1) << 16);
    info.width = w;
    // Without pixels every texel reads as transparent black.
    info.count = texture->bits ? static_cast<int32_t>(static_cast<uint32_t>(w) *
                                                      static_cast<uint32_t>(h))
                               : 0;
    info.height = h;
    texWidth = static_cast<float>(w);
    texHeight = static_cast<float>(h);
  }

  // Clipped vertices are held to within half a pixel of the clip rectangle:
  // float rounding of far-away intersections never reaches a pixel outside.
  const float minX = left - 0.5f, maxX = right + 0.5f;
  const float minY = top - 0.5f, maxY = bottom + 0.5f;

  const TriVertex* polygon[kClipListSize];
  // Zeroed once, so u and v stay 0 in an untextured draw, and the colour fields stay 0 without
  // vertex colours.
  FixedVertex records[kClipListSize]{};
  for (int j = 0; j + 2 < count; ++j) {
    const TriVertex* a = &vertices[j];
    // Swapping the last two on odd triangles gives the whole strip one winding.
    const TriVertex* b = &vertices[j + ((j & 1) ? 2 : 1)];
    const TriVertex* c = &vertices[j + ((j & 1) ? 1 : 2)];
    // One bad vertex costs only the triangles that use it, at most three. Clipping would take a
    // NaN as inside.
    if (!std::isfinite(a->x) || !std::isfinite(a->y) || !std::isfinite(b->x) ||
        !std::isfinite(b->y) || !std::isfinite(c->x) || !std::isfinite(c->y))
      continue;
    const int n = ClipPolygonToRect(a, b, c, polygon, left, right, top, bottom);
    if (n < 3)
      continue;
    // Finite corners can still overflow float when an edge is interpolated, so the clipped points
    // are tested again.
    bool finite = true;
    for (int i = 0; i < n; ++i) {
      const TriVertex& p = *polygon[i];
      if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
        finite = false;
        break;
      }
      FixedVertex& r = records[i];
      // To 16.16: 10.25 becomes 671744.
      r.x = TruncToInt32(static_cast<double>(std::clamp(p.x, minX, maxX)) * 65536.0);
      r.y = TruncToInt32(static_cast<double>(std::clamp(p.y, minY, maxY)) * 65536.0);
      if (textured) {
        r.u = TruncToInt32(static_cast<double>(p.u * texWidth) * 65536.0);
        r.v = TruncToInt32(static_cast<double>(p.v * texHeight) * 65536.0);
      }
      if (vertexColors) {
        r.a = static_cast<int32_t>(((p.color >> 24) & 0xFF) << 16);
        r.r = static_cast<int32_t>(((p.color >> 16) & 0xFF) << 16);
        r.g = static_cast<int32_t>(((p.color >> 8) & 0xFF) << 16);
        r.b = static_cast<int32_t>((p.color & 0xFF) << 16);
      }
    }
    if (!finite)
      continue;
    DispatchTriangleFiller(textured, blend, vertexColors, tint, bilinear, records, bits, pitch,
                           &info, &fill, format);
    // records[0] stays the fan's centre; five corners give (0,1,2), (0,2,3), (0,3,4). Slot 1 must
    // be filled first, since for k = 3 it takes the old slot 2.
    for (int k = 3; k < n; ++k) {
      records[1] = records[k - 1];
      records[2] = records[k];
      DispatchTriangleFiller(textured, blend, vertexColors, tint, bilinear, records, bits,
                             pitch, &info, &fill, format);
    }
  }
}

} // namespace Lumo
