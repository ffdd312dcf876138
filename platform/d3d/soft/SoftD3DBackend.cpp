// The software reference of the Direct3D stand-in: draws pre-transformed triangles
// straight into the render target's memory, with Direct3D's rules (pixel centres on
// integer coordinates, the top-left fill rule, nearest or bilinear texels, the vertex
// colour modulating the texture) and the blend factors of the device.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/d3d/D3DBackend.h"
#include "platform/d3d/D3DPixels.h"
#include "platform/ddraw/DDrawHost.h"

namespace Lumo {
namespace {

using namespace D3DPixels;

// Channels keep the order alpha, red, green, blue, the same order Colour fills and Factor expects,
// so index 0 is alpha in the float arrays here.
struct Texel {
  float c[4]; // a, r, g, b in 0..255
};

// Scales u and v by the texture size, then reads one texel or mixes four. With width 4 and u =
// 0.5, fx is 2.0: nearest takes column 2, while bilinear shifts to 1.5 and mixes columns 1 and 2
// half and half.
Texel Sample(const DDrawSurfaceMemory& t, float u, float v, bool linear) {
  auto at = [&](int x, int y) {
    // Clamping repeats the border texel for coordinates outside the texture. The bilinear path
    // relies on it too, since x0 can be -1 and x0 + 1 can equal the width.
    x = std::clamp(x, 0, t.width - 1);
    y = std::clamp(y, 0, t.height - 1);
    uint32_t p = ToArgb(t, Get(t, x, y));
    return Texel{
        {float(p >> 24), float((p >> 16) & 0xFF), float((p >> 8) & 0xFF), float(p & 0xFF)}};
  };
  float fx = u * t.width, fy = v * t.height;
  if (!linear) return at(static_cast<int>(std::floor(fx)), static_cast<int>(std::floor(fy)));
  fx -= 0.5f;
  fy -= 0.5f;
  int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  float ax = fx - x0, ay = fy - y0;
  Texel a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  Texel out;
  for (int k = 0; k < 4; ++k)
    out.c[k] =
        (a.c[k] * (1 - ax) + b.c[k] * ax) * (1 - ay) + (c.c[k] * (1 - ax) + d.c[k] * ax) * ay;
  return out;
}

// Both factors are worked out from the source alpha alone; the destination pixel is never
// consulted. A factor without a case of its own counts as one.
float Factor(DWORD f, const float src[4]) {
  switch (f) {
  case D3DBLEND_ZERO:
    return 0.0f;
  case D3DBLEND_SRCALPHA:
    return src[0] / 255.0f;
  case D3DBLEND_INVSRCALPHA:
    return 1.0f - src[0] / 255.0f;
  default:
    return 1.0f;
  }
}

class SoftBackend final : public D3DBackend {
public:
  const char* Name() const override { return "soft"; }
  bool Accelerated() override { return true; }
  int MaxTextureSize() override { return 2048; }

  HRESULT Clear(IDirectDrawSurface7* target, DWORD color) override {
    DDrawSurfaceMemory m;
    if (!GetDDrawSurfaceMemory(target, m)) return DDERR_INVALIDOBJECT;
    uint32_t v = FromArgb(m, color);
    for (int y = 0; y < m.height; ++y)
      for (int x = 0; x < m.width; ++x)
        Put(m, x, y, v);
    return D3D_OK;
  }

  // A texture whose memory cannot be had is treated as no texture, and the vertex colours are
  // drawn alone. Primitive types without a case draw nothing and still answer D3D_OK.
  HRESULT Draw(IDirectDrawSurface7* target, D3DPRIMITIVETYPE type, const D3DTLVERTEX* v,
               DWORD count, const D3DDrawState& st) override {
    DDrawSurfaceMemory m, t;
    if (!GetDDrawSurfaceMemory(target, m)) return DDERR_INVALIDOBJECT;
    bool textured = st.texture && GetDDrawSurfaceMemory(st.texture, t);
    switch (type) {
    case D3DPT_TRIANGLELIST:
      for (DWORD i = 0; i + 2 < count; i += 3)
        Triangle(m, textured ? &t : nullptr, v[i], v[i + 1], v[i + 2], st);
      break;
    case D3DPT_TRIANGLESTRIP:
      // Every second triangle of a strip turns the other way. No reordering is needed here,
      // because Triangle swaps two vertices when the area is negative, and so draws both windings.
      for (DWORD i = 0; i + 2 < count; ++i)
        Triangle(m, textured ? &t : nullptr, v[i], v[i + 1], v[i + 2], st);
      break;
    case D3DPT_TRIANGLEFAN:
      for (DWORD i = 1; i + 1 < count; ++i)
        Triangle(m, textured ? &t : nullptr, v[0], v[i], v[i + 1], st);
      break;
    case D3DPT_LINESTRIP:
      for (DWORD i = 0; i + 1 < count; ++i)
        Line(m, v[i], v[i + 1], st);
      break;
    default:
      break;
    }
    return D3D_OK;
  }

private:
  // Blends and stores one pixel. The bounds test matters for Line, which does no clipping of its
  // own; Triangle has already limited its loop to the target.
  static void Shade(const DDrawSurfaceMemory& m, int x, int y, float src[4],
                    const D3DDrawState& st) {
    if (x < 0 || y < 0 || x >= m.width || y >= m.height) return;
    uint32_t out;
    if (st.blend) {
      uint32_t d = ToArgb(m, Get(m, x, y));
      float dst[4] = {float(d >> 24), float((d >> 16) & 0xFF), float((d >> 8) & 0xFF),
                      float(d & 0xFF)};
      float fs = Factor(st.srcBlend, src), fd = Factor(st.destBlend, src);
      uint32_t ch[4];
      // Half is added to round to nearest, and the clamp comes before the cast because additive
      // factors can pass 255: 200 + 100 is stored as 255 and does not spill into the next channel.
      for (int k = 0; k < 4; ++k)
        ch[k] = static_cast<uint32_t>(std::clamp(src[k] * fs + dst[k] * fd + 0.5f, 0.0f, 255.0f));
      out = ch[0] << 24 | ch[1] << 16 | ch[2] << 8 | ch[3];
    } else {
      out = static_cast<uint32_t>(src[0] + 0.5f) << 24 |
            static_cast<uint32_t>(src[1] + 0.5f) << 16 | static_cast<uint32_t>(src[2] + 0.5f) << 8 |
            static_cast<uint32_t>(src[3] + 0.5f);
    }
    Put(m, x, y, FromArgb(m, out));
  }

  static void Colour(DWORD c, float out[4]) {
    out[0] = float(c >> 24);
    out[1] = float((c >> 16) & 0xFF);
    out[2] = float((c >> 8) & 0xFF);
    out[3] = float(c & 0xFF);
  }

  // Tests pixel centres against three edge functions. The vertices are taken by value, since b and
  // c may be swapped to make the area positive. For (0,0), (4,0), (0,4) the doubled area is 16;
  // pixel (0,0) lies on the top and left edges and is drawn, while (2,2) lies on the slanted edge
  // and is left out.
  static void Triangle(const DDrawSurfaceMemory& m, const DDrawSurfaceMemory* tex, D3DTLVERTEX a,
                       D3DTLVERTEX b, D3DTLVERTEX c, const D3DDrawState& st) {
    auto edge = [](const D3DTLVERTEX& p, const D3DTLVERTEX& q, float x, float y) {
      return (q.sx - p.sx) * (y - p.sy) - (q.sy - p.sy) * (x - p.sx);
    };
    float area = edge(a, b, c.sx, c.sy);
    if (area == 0.0f || !std::isfinite(area)) return;
    if (area < 0) {
      std::swap(b, c);
      area = -area;
    }
    // An edge owns the pixel centres on it when it is a top or a left edge.
    auto owns = [](const D3DTLVERTEX& p, const D3DTLVERTEX& q) {
      float dy = q.sy - p.sy, dx = q.sx - p.sx;
      return (dy == 0 && dx > 0) || dy < 0;
    };
    bool oa = owns(b, c), ob = owns(c, a), oc = owns(a, b);
    float minX = std::min({a.sx, b.sx, c.sx}), maxX = std::max({a.sx, b.sx, c.sx});
    float minY = std::min({a.sy, b.sy, c.sy}), maxY = std::max({a.sy, b.sy, c.sy});
    // The far left and right are cut off before the cast: a minimum of -1e12 becomes -1 and a
    // maximum of 1e12 becomes the width. Inside, 2.3 to 5.7 covers columns 3 to 5.
    int x0 = std::max(0, static_cast<int>(std::ceil(std::max(minX, -1.0f))));
    int x1 = std::min(m.width - 1, static_cast<int>(std::floor(std::min(maxX, float(m.width)))));
    int y0 = std::max(0, static_cast<int>(std::ceil(std::max(minY, -1.0f))));
    int y1 = std::min(m.height - 1, static_cast<int>(std::floor(std::min(maxY, float(m.height)))));
    float ca[4], cb[4], cc[4];
    Colour(a.color, ca);
    Colour(b.color, cb);
    Colour(c.color, cc);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) {
        float px = float(x), py = float(y);
        float wa = edge(b, c, px, py), wb = edge(c, a, px, py), wc = edge(a, b, px, py);
        if (wa < 0 || wb < 0 || wc < 0 || (wa == 0 && !oa) || (wb == 0 && !ob) || (wc == 0 && !oc))
          continue;
        // Divided by the area, the three values become weights that add up to one. They mix
        // colours and texture coordinates linearly in screen space, with no perspective division.
        wa /= area;
        wb /= area;
        wc /= area;
        float src[4];
        for (int k = 0; k < 4; ++k)
          src[k] = ca[k] * wa + cb[k] * wb + cc[k] * wc;
        if (tex) {
          Texel t = Sample(*tex, a.tu * wa + b.tu * wb + c.tu * wc,
                           a.tv * wa + b.tv * wb + c.tv * wc, st.linear);
          src[0] = st.modulateAlpha ? t.c[0] * src[0] / 255.0f : t.c[0];
          for (int k = 1; k < 4; ++k)
            src[k] = t.c[k] * src[k] / 255.0f;
        }
        Shade(m, x, y, src, st);
      }
  }

  // Steps along the longer axis with the first vertex's colour, untextured. From (0,0) to (3,1) it
  // takes three steps and plots (0,0), (1,0) and (2,1). A line of zero length has no steps and
  // plots nothing.
  static void Line(const DDrawSurfaceMemory& m, const D3DTLVERTEX& a, const D3DTLVERTEX& b,
                   const D3DDrawState& st) {
    float src[4];
    Colour(a.color, src);
    float dx = b.sx - a.sx, dy = b.sy - a.sy;
    int steps = static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    if (steps > 1 << 16) return;
    // The end point belongs to the next segment.
    for (int i = 0; i < steps; ++i) {
      float t = float(i) / float(steps);
      Shade(m, static_cast<int>(std::floor(a.sx + dx * t + 0.5f)),
            static_cast<int>(std::floor(a.sy + dy * t + 0.5f)), src, st);
    }
  }
};

} // namespace

std::unique_ptr<D3DBackend> CreateSoftD3DBackend() {
  return std::make_unique<SoftBackend>();
}

} // namespace Lumo
