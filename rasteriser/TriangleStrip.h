#pragma once
// The software rasteriser's entry: a strip of triangles clipped to a rectangle
// and handed, one fan triangle at a time, to the filler table.

#include <cstdint>

#include "core/Color.h"
#include "core/Rect.h"
#include "rasteriser/TriVertex.h"

namespace Lumo {

class MemoryImage;

// A texture's pixels as the strip driver reads them.
struct StripTexture {
  const uint32_t* bits = nullptr; // 0xAARRGGBB, width pixels a row
  int width = 0;
  int height = 0;
  bool hasTrans = false; // some pixel has alpha 0
  bool hasAlpha = false; // some pixel has an alpha from 1 to 254
};

// Draws the strip of count vertices (triangle j is v[j], v[j+1], v[j+2] for
// even j and v[j], v[j+2], v[j+1] for odd j) into the destination, writing
// only inside clip, which must lie inside the destination. Vertices are in
// destination pixels with pixel (c, r) sampled at the point (c, r); u and v
// run from 0 to 1 across the texture. The colour tints unless it is opaque
// white. format is 0x8888, 0x888, 0x565 or 0x555 (any other code draws as
// 0x8888). A null texture draws untextured.
void DrawTriangleStrip(const Rect& clip, const Color& color, const TriVertex* vertices, int count,
                       const StripTexture* texture, void* bits, int pitch, int format,
                       bool bilinear, bool vertexColors);

// The same with a memory image as the texture: its pixels are committed first
// (also when count is below 3), then read as they stand. Defined with the
// image's transformed blits.
void DrawTriangleStrip(const Rect& clip, const Color& color, const TriVertex* vertices, int count,
                       MemoryImage* texture, void* bits, int pitch, int format, bool bilinear,
                       bool vertexColors);

// Clipping. A polygon is a list of vertex pointers ended by a null pointer,
// at most kClipListSize entries. Intersection vertices come from a pool of
// kClipPoolSize, reset by every ClipPolygonToRect and valid until the next.
constexpr int kClipListSize = 64;
constexpr int kClipPoolSize = 64;

// Clips the triangle (a, b, c) to left <= x <= right, top <= y <= bottom and
// returns the number of vertices put in out: 0 or at least 3.
int ClipPolygonToRect(const TriVertex* a, const TriVertex* b, const TriVertex* c,
                      const TriVertex** out, float left, float right, float top, float bottom);

// One pass against one bound; returns the count of out. out holds kClipListSize
// entries. A polygon that does not fit, a result that would not, or a pass that needs
// more intersections than the pool has left gives the empty polygon (0).
int ClipPolygonMinX(const TriVertex** out, const TriVertex* const* in, float bound);
int ClipPolygonMaxX(const TriVertex** out, const TriVertex* const* in, float bound);
int ClipPolygonMinY(const TriVertex** out, const TriVertex* const* in, float bound);
int ClipPolygonMaxY(const TriVertex** out, const TriVertex* const* in, float bound);

// The point where the edge from outside to inside crosses x = bound (y = bound).
void LerpTriVertexAtX(const TriVertex& outside, const TriVertex& inside, TriVertex& result,
                      float bound);
void LerpTriVertexAtY(const TriVertex& outside, const TriVertex& inside, TriVertex& result,
                      float bound);

} // namespace Lumo
