#pragma once
// The filler kernel: one scan conversion and one pixel rule, instantiated once
// per destination format and variant. Included only by the table's .cpp and
// by tests.
//
// All per-pixel arithmetic is unsigned 32-bit with truncating shifts; the
// wrapping steps of the scan conversion are done in unsigned types and cast
// back. Two additions keep bad triangles harmless without changing a pixel of
// ordinary ones: interpolated colour channels are clamped to 0..0xFFFFFF
// before use, and a triangle with an edge too steep for a 16.16 slope has its
// spans held between its leftmost and rightmost corner.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "rasteriser/TriangleFiller.h"

namespace Lumo::Raster {

// The per-pixel steps must sit inside the span loops.
#define LUMO_FILLER_INLINE inline __attribute__((always_inline))

enum class Fmt : uint8_t { k8888 = 0, k888 = 1, k565 = 2, k555 = 3 };

// A destination format and the five variant bits (kFill*).
struct Key {
  Fmt fmt;
  unsigned flags;
};

// The key whose instantiation serves a table index. Untextured entries
// without vertex colours all draw nothing; untextured vertex-colour entries
// ignore Blend and Bilinear; the plain textured and plain bilinear entries of
// 0x888 share the 32-bit members of 0x8888.
constexpr Key CanonicalKey(unsigned index) {
  Fmt fmt = static_cast<Fmt>((index >> 5) & 3);
  unsigned flags = index & 31;
  if (!(flags & kFillTex)) {
    if (!(flags & kFillVertexColor))
      return Key{Fmt::k8888, 0};
    flags &= kFillVertexColor | kFillTint;
  } else if (fmt == Fmt::k888 && (flags & ~unsigned(kFillBilinear)) == kFillTex) {
    fmt = Fmt::k8888;
  }
  return Key{fmt, flags};
}

// ---------------------------------------------------------------------------
// Fixed-point helpers of the scan conversion.

constexpr int32_t Add32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t Sub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t Shl16(int32_t a) { return static_cast<int32_t>(static_cast<uint32_t>(a) << 16); }
// (t + 0xFFFF) >> 16: the integer ceiling of a 16.16 value.
constexpr int32_t Ceil16(int32_t t) { return Add32(t, 0xFFFF) >> 16; }
// t rounded up to a whole 16.16 value.
constexpr int32_t FixedCeil(int32_t t) {
  return static_cast<int32_t>((static_cast<uint32_t>(t) + 0xFFFFu) & 0xFFFF0000u);
}
// 2^48 / d, 1/d in 32.32; d is never 0.
constexpr int64_t Recip48(int32_t d) { return (int64_t(1) << 48) / d; }
// The 16.16 quotient D / d from D and Recip48(d): (D * r) >> 32, modulo 2^64.
constexpr int32_t SlopeMul(int32_t d, int64_t r) {
  const uint64_t p = static_cast<uint64_t>(int64_t(d)) * static_cast<uint64_t>(r);
  return static_cast<int32_t>(static_cast<int64_t>(p) >> 32);
}
// Whether SlopeMul(d, r) is the true slope, i.e. the product fits 64 bits.
constexpr bool SlopeFits(int32_t d, int64_t r) {
  const __int128 p = static_cast<__int128>(d) * r;
  return p >= static_cast<__int128>(INT64_MIN) && p <= static_cast<__int128>(INT64_MAX);
}
// The 16.16 product of g and t.
constexpr int32_t FixMul16(int32_t g, int32_t t) {
  return static_cast<int32_t>((int64_t(g) * int64_t(t)) >> 16);
}

// An interpolated colour channel held to 0 .. 255 + 0xFFFF/65536.
constexpr uint32_t ClampChannel(int32_t c) {
  return c < 0 ? 0u : (c > 0xFFFFFF ? 0xFFFFFFu : static_cast<uint32_t>(c));
}

// ---------------------------------------------------------------------------
// Pixel operations.

inline uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline uint32_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Put16(uint8_t* p, uint32_t v) {
  const uint16_t w = static_cast<uint16_t>(v);
  std::memcpy(p, &w, 2);
}

constexpr uint32_t PackRgb565(uint32_t c) {
  return ((c >> 8) & 0xF800u) | ((c >> 5) & 0x7E0u) | ((c >> 3) & 0x1Fu);
}
constexpr uint32_t PackRgb555(uint32_t c) {
  return ((c >> 9) & 0x7C00u) | ((c >> 6) & 0x3E0u) | ((c >> 3) & 0x1Fu);
}
// Each channel of 0x00RRGGBB times w, shifted right by 8; red and blue share a
// multiply.
constexpr uint32_t WeighRgb(uint32_t c, uint32_t w) {
  return ((((c & 0xFF00FFu) * w) >> 8) & 0xFF00FFu) | ((((c & 0xFF00u) * w) >> 8) & 0xFF00u);
}
// Each channel of 0x00RRGGBB times its own factor (0..255), shifted right by 8,
// keeping eight bits of each product.
constexpr uint32_t ModulateRgb(uint32_t c, uint32_t fr, uint32_t fg, uint32_t fb) {
  return ((((c & 0xFF0000u) * fr) & 0xFF000000u) | (((c & 0xFF00u) * fg) & 0xFF0000u) |
          (((c & 0xFFu) * fb) & 0xFF00u)) >>
         8;
}

// Destination format policies: the opaque store, the blends of a straight and
// of a premultiplied colour, and the blend of the untextured vertex-colour
// members (which get the 16.16 channels).
template <Fmt F> struct Dst;

template <> struct Dst<Fmt::k888> {
  static constexpr int kSize = 4;
  static void Store(uint8_t* p, uint32_t c) { Put32(p, c | 0xFF000000u); }
  static void BlendStraight(uint8_t* p, uint32_t c, uint32_t sa) {
    const uint32_t d = Load32(p);
    Put32(p, (WeighRgb(d, 255u - sa) + WeighRgb(c, sa)) | 0xFF000000u);
  }
  static void BlendPremultiplied(uint8_t* p, uint32_t c, uint32_t sa) {
    const uint32_t d = Load32(p);
    Put32(p, (WeighRgb(d, 255u - sa) + (c & 0xFFFFFFu)) | 0xFF000000u);
  }
  static void BlendUntextured(uint8_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t sa) {
    BlendStraight(p, (r & 0xFF0000u) | ((g >> 8) & 0xFF00u) | (b >> 16), sa);
  }
};

template <uint32_t kRedBlue, uint32_t kGreen, uint32_t (*Pack)(uint32_t)> struct Dst16 {
  static constexpr int kSize = 2;
  static void Store(uint8_t* p, uint32_t c) { Put16(p, Pack(c)); }
  static uint32_t ScaleDst(uint32_t d, uint32_t sa) {
    const uint32_t k = (255u - sa) >> 3;
    return ((((d & kRedBlue) * k) >> 5) & kRedBlue) | ((((d & kGreen) * k) >> 5) & kGreen);
  }
  static void BlendStraight(uint8_t* p, uint32_t c, uint32_t sa) {
    Put16(p, ScaleDst(Load16(p), sa) + Pack(WeighRgb(c, sa)));
  }
  static void BlendPremultiplied(uint8_t* p, uint32_t c, uint32_t sa) {
    Put16(p, ScaleDst(Load16(p), sa) + Pack(c & 0xFFFFFFu));
  }
  static void BlendUntextured(uint8_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t sa) {
    BlendStraight(p, (r & 0xFF0000u) | ((g >> 8) & 0xFF00u) | (b >> 16), sa);
  }
};
template <> struct Dst<Fmt::k565> : Dst16<0xF81Fu, 0x7E0u, PackRgb565> {};
template <> struct Dst<Fmt::k555> : Dst16<0x7C1Fu, 0x3E0u, PackRgb555> {};

// x / l by a multiply with the rounded-up reciprocal 2^32 / l, exact for
// x < 2^17 and l from 1 to 256 (every blend of a destination with alpha);
// anything else divides.
inline constexpr std::array<uint64_t, 257> kReciprocals = [] {
  std::array<uint64_t, 257> r{};
  for (uint64_t l = 1; l <= 256; ++l)
    r[l] = ((uint64_t(1) << 32) + l - 1) / l;
  return r;
}();
LUMO_FILLER_INLINE uint32_t DivideSmall(uint32_t x, uint32_t l) {
  if (l <= 256u && x < (1u << 17))
    return static_cast<uint32_t>((uint64_t(x) * kReciprocals[l]) >> 32);
  return x / l;
}

// 32-bit destinations whose alpha takes part: the covered share
// L = 256 - ((256 - da)(256 - sa) >> 8) divides the sum. L is 0 only for a
// fully transparent source over a fully transparent pixel, which is left as
// it is.
template <> struct Dst<Fmt::k8888> {
  static constexpr int kSize = 4;
  static void Store(uint8_t* p, uint32_t c) { Put32(p, c | 0xFF000000u); }
  // br, bg, bb: the source terms of the three channels.
  static void Blend(uint8_t* p, uint32_t br, uint32_t bg, uint32_t bb, uint32_t sa) {
    const uint32_t d = Load32(p);
    const uint32_t da = d >> 24;
    const uint32_t l = 256u - (((256u - da) * (256u - sa)) >> 8);
    if (l == 0)
      return;
    const uint32_t ks = 256u - sa;
    const uint32_t nr = DivideSmall(((((d >> 16) & 0xFFu) * da) >> 8) * ks + br * 256u, l);
    const uint32_t ng = DivideSmall(((((d >> 8) & 0xFFu) * da) >> 8) * ks + bg * 256u, l);
    const uint32_t nb = DivideSmall((((d & 0xFFu) * da) >> 8) * ks + bb * 256u, l);
    Put32(p, ((l - 1u) << 24) | ((nr & 0xFFu) << 16) | ((ng & 0xFFu) << 8) | (nb & 0xFFu));
  }
  static void BlendStraight(uint8_t* p, uint32_t c, uint32_t sa) {
    Blend(p, (((c >> 16) & 0xFFu) * sa) >> 8, (((c >> 8) & 0xFFu) * sa) >> 8,
          ((c & 0xFFu) * sa) >> 8, sa);
  }
  static void BlendPremultiplied(uint8_t* p, uint32_t c, uint32_t sa) {
    Blend(p, (c >> 16) & 0xFFu, (c >> 8) & 0xFFu, c & 0xFFu, sa);
  }
  static void BlendUntextured(uint8_t* p, uint32_t r, uint32_t g, uint32_t b, uint32_t sa) {
    Blend(p, (r * sa) >> 24, ((g >> 8) * sa) >> 16, ((b >> 16) * sa) >> 8, sa);
  }
};

// ---------------------------------------------------------------------------
// Texture samples.

struct PixelContext {
  const uint32_t* texels = nullptr;
  uint32_t width = 0;
  uint32_t count = 0;
  uint32_t tintA = 0, tintR = 0, tintG = 0, tintB = 0;
};

// The nearest texel, transparent black outside the texture.
LUMO_FILLER_INLINE uint32_t SampleNearest(uint32_t u, uint32_t v, const PixelContext& c) {
  const uint32_t index = c.width * (v >> 16) + (u >> 16);
  return index < c.count ? c.texels[index] : 0u;
}

// The premultiplied bilinear sample: four taps around the point half a texel
// back, each weighted by its bilinear weight and its own alpha.
LUMO_FILLER_INLINE uint32_t SampleBilinear(uint32_t u, uint32_t v, const PixelContext& c) {
  const uint32_t up = u - 0x8000u;
  const uint32_t vp = v - 0x8000u;
  const uint32_t fu = up & 0xFFFF0000u;
  const uint32_t fv = vp & 0xFFFF0000u;
  const int32_t col = static_cast<int32_t>(fu) >> 16;
  const int32_t row = static_cast<int32_t>(fv) >> 16;
  const uint32_t i = static_cast<uint32_t>(row) * c.width + static_cast<uint32_t>(col);
  const uint32_t i01 = i + 1u, i10 = i + c.width, i11 = i10 + 1u;
  uint32_t t00, t01, t10, t11;
  if (i11 < c.count && i11 >= i) {
    // All four taps inside, the usual case (i11 >= i: no index wrapped).
    t00 = c.texels[i];
    t01 = c.texels[i01];
    t10 = c.texels[i10];
    t11 = c.texels[i11];
  } else {
    t00 = i < c.count ? c.texels[i] : 0u;
    t01 = i01 < c.count ? c.texels[i01] : 0u;
    t10 = i10 < c.count ? c.texels[i10] : 0u;
    t11 = i11 < c.count ? c.texels[i11] : 0u;
  }
  const uint32_t fx = ((up - fu) & 0xFFFEu) + 1u;
  const uint32_t fy = ((vp - fv) & 0xFFFEu) + 1u;
  const uint32_t gx = 0x10000u - fx, gy = 0x10000u - fy;
#if defined(__SSE2__)
  // Every factor fits 16 bits, so (a * b) >> 16 is one unsigned high multiply:
  // first the four bilinear weights, then each scaled by its tap's alpha.
  // Each channel's sum of products stays below 255 * 254 and so fits a
  // 16-bit lane exactly.
  const __m128i texels = _mm_set_epi32(static_cast<int>(t11), static_cast<int>(t10),
                                       static_cast<int>(t01), static_cast<int>(t00));
  const __m128i w = _mm_mulhi_epu16(
      _mm_set_epi32(static_cast<int>(fx), static_cast<int>(gx), static_cast<int>(fx),
                    static_cast<int>(gx)),
      _mm_set_epi32(static_cast<int>(fy), static_cast<int>(fy), static_cast<int>(gy),
                    static_cast<int>(gy)));
  const __m128i weights = _mm_mulhi_epu16(w, _mm_srli_epi32(texels, 24));
  __m128i total = _mm_add_epi32(weights, _mm_srli_si128(weights, 8));
  total = _mm_add_epi32(total, _mm_srli_si128(total, 4));
  const uint32_t alpha = static_cast<uint32_t>(_mm_cvtsi128_si32(total));
  const __m128i w16 = _mm_packs_epi32(weights, weights); // W00 W01 W10 W11 twice
  const __m128i pairs = _mm_unpacklo_epi16(w16, w16);     // W00 W00 W01 W01 W10 W10 W11 W11
  const __m128i zero = _mm_setzero_si128();
  __m128i sum = _mm_add_epi16(
      _mm_mullo_epi16(_mm_unpacklo_epi8(texels, zero), _mm_unpacklo_epi32(pairs, pairs)),
      _mm_mullo_epi16(_mm_unpackhi_epi8(texels, zero), _mm_unpackhi_epi32(pairs, pairs)));
  sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 8));
  sum = _mm_srli_epi16(sum, 8);
  const uint32_t rgb = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
  return (alpha << 24) | (rgb & 0xFFFFFFu);
#else
  const uint32_t w00 = (((gx * gy) >> 16) * (t00 >> 24)) >> 16;
  const uint32_t w01 = (((fx * gy) >> 16) * (t01 >> 24)) >> 16;
  const uint32_t w10 = (((gx * fy) >> 16) * (t10 >> 24)) >> 16;
  const uint32_t w11 = (((fx * fy) >> 16) * (t11 >> 24)) >> 16;
  const uint32_t alpha = w00 + w01 + w10 + w11;
  const uint32_t red = (t00 & 0xFF0000u) * w00 + (t01 & 0xFF0000u) * w01 +
                       (t10 & 0xFF0000u) * w10 + (t11 & 0xFF0000u) * w11;
  const uint32_t green = (t00 & 0xFF00u) * w00 + (t01 & 0xFF00u) * w01 + (t10 & 0xFF00u) * w10 +
                         (t11 & 0xFF00u) * w11;
  const uint32_t blue =
      (t00 & 0xFFu) * w00 + (t01 & 0xFFu) * w01 + (t10 & 0xFFu) * w10 + (t11 & 0xFFu) * w11;
  return (alpha << 24) | ((red >> 8) & 0xFF0000u) | ((green >> 8) & 0xFF00u) | (blue >> 8);
#endif
}

// ---------------------------------------------------------------------------
// The pixel rule. at[] holds the interpolated attributes: a, r, g, b with
// vertex colours, then u, v when textured.

template <Key K> LUMO_FILLER_INLINE void FillPixel(uint8_t* p, const int32_t* at, const PixelContext& c) {
  using D = Dst<K.fmt>;
  constexpr bool kTex = (K.flags & kFillTex) != 0;
  constexpr bool kBlend = (K.flags & kFillBlend) != 0;
  constexpr bool kColor = (K.flags & kFillVertexColor) != 0;
  constexpr bool kTint = (K.flags & kFillTint) != 0;
  constexpr bool kBilinear = (K.flags & kFillBilinear) != 0;

  if constexpr (!kTex) {
    const uint32_t a = ClampChannel(at[0]);
    const uint32_t r = ClampChannel(at[1]);
    const uint32_t g = ClampChannel(at[2]);
    const uint32_t b = ClampChannel(at[3]);
    if (a > 0xF00000u)
      D::Store(p, (r & 0xFF0000u) | ((g >> 8) & 0xFF00u) | (b >> 16));
    else if (a > 0x80000u)
      D::BlendUntextured(p, r, g, b, a >> 16);
  } else {
    constexpr int kU = kColor ? 4 : 0;
    const uint32_t u = static_cast<uint32_t>(at[kU]);
    const uint32_t v = static_cast<uint32_t>(at[kU + 1]);
    const uint32_t s = kBilinear ? SampleBilinear(u, v, c) : SampleNearest(u, v, c);
    if constexpr (!kBlend && !kColor && !kTint) {
      D::Store(p, s);
    } else {
      const uint32_t sampleAlpha = s >> 24;
      if constexpr (kBlend) {
        if (sampleAlpha <= 8u)
          return;
      }
      uint32_t colour;
      uint32_t sa;
      if constexpr (!kColor && !kTint) {
        colour = s & 0xFFFFFFu;
        sa = sampleAlpha;
      } else {
        uint32_t fa, fr, fg, fb;
        if constexpr (kColor && kTint) {
          fa = (c.tintA * ClampChannel(at[0])) >> 24;
          fr = (c.tintR * ClampChannel(at[1])) >> 24;
          fg = (c.tintG * ClampChannel(at[2])) >> 24;
          fb = (c.tintB * ClampChannel(at[3])) >> 24;
        } else if constexpr (kColor) {
          fa = ClampChannel(at[0]) >> 16;
          fr = ClampChannel(at[1]) >> 16;
          fg = ClampChannel(at[2]) >> 16;
          fb = ClampChannel(at[3]) >> 16;
        } else {
          fa = c.tintA;
          fr = c.tintR;
          fg = c.tintG;
          fb = c.tintB;
        }
        colour = ModulateRgb(s, fr, fg, fb);
        if constexpr (kBilinear)
          colour = ModulateRgb(colour, fa, fa, fa);
        sa = ((kBlend ? sampleAlpha : 255u) * fa) >> 8;
      }
      if (sa >= 240u)
        D::Store(p, colour);
      else if constexpr (kBilinear)
        D::BlendPremultiplied(p, colour, sa);
      else
        D::BlendStraight(p, colour, sa);
    }
  }
}

// ---------------------------------------------------------------------------
// The filler: sort, reject, set up the long edge and the gradients, then walk
// the two halves row by row.

inline constexpr int32_t FixedVertex::*kAttributeFields[6] = {
    &FixedVertex::a, &FixedVertex::r, &FixedVertex::g,
    &FixedVertex::b, &FixedVertex::u, &FixedVertex::v};

template <Key K>
void Fill(const FixedVertex* vertices, void* bits, int32_t pitch, const TextureInfo* texture,
          const FillColor* tint) {
  constexpr bool kTex = (K.flags & kFillTex) != 0;
  constexpr bool kColor = (K.flags & kFillVertexColor) != 0;
  constexpr bool kTint = (K.flags & kFillTint) != 0;
  if constexpr (!kTex && !kColor) {
    (void)vertices, (void)bits, (void)pitch, (void)texture, (void)tint;
  } else {
    constexpr int kSize = Dst<K.fmt>::kSize;
    constexpr int kFirst = kColor ? 0 : 4;
    constexpr int kCount = (kTex ? 6 : 4) - kFirst;

    PixelContext ctx;
    if constexpr (kTex) {
      ctx.texels = texture->texels;
      ctx.width = static_cast<uint32_t>(texture->width);
      ctx.count = static_cast<uint32_t>(texture->count);
    }
    if constexpr (kTint) {
      ctx.tintA = static_cast<uint32_t>(tint->a);
      ctx.tintR = static_cast<uint32_t>(tint->r);
      ctx.tintG = static_cast<uint32_t>(tint->g);
      ctx.tintB = static_cast<uint32_t>(tint->b);
    }

    // The untextured tint members tint copies of the corners, fraction kept.
    [[maybe_unused]] FixedVertex tinted[3];
    const FixedVertex* records = vertices;
    if constexpr (!kTex && kTint) {
      for (int i = 0; i < 3; ++i) {
        tinted[i].x = vertices[i].x;
        tinted[i].y = vertices[i].y;
        tinted[i].a = static_cast<int32_t>((static_cast<uint32_t>(vertices[i].a) * ctx.tintA) >> 8);
        tinted[i].r = static_cast<int32_t>((static_cast<uint32_t>(vertices[i].r) * ctx.tintR) >> 8);
        tinted[i].g = static_cast<int32_t>((static_cast<uint32_t>(vertices[i].g) * ctx.tintG) >> 8);
        tinted[i].b = static_cast<int32_t>((static_cast<uint32_t>(vertices[i].b) * ctx.tintB) >> 8);
      }
      records = tinted;
    }

    const FixedVertex* v0 = &records[0];
    const FixedVertex* v1 = &records[1];
    const FixedVertex* v2 = &records[2];
    if (v0->y > v1->y)
      std::swap(v0, v1);
    if (v1->y > v2->y)
      std::swap(v1, v2);
    if (v0->y > v1->y)
      std::swap(v0, v1);

    const int32_t row0 = Ceil16(v0->y);
    const int32_t row2 = Ceil16(v2->y);
    if (row0 == row2)
      return;
    const int32_t row1 = Ceil16(v1->y);

    const int64_t rLong = Recip48(Sub32(v2->y, v0->y));
    const int32_t dxLong = SlopeMul(Sub32(v2->x, v0->x), rLong);
    const int32_t dy01 = Sub32(v1->y, v0->y);
    const int32_t xMid = Add32(v0->x, FixMul16(dxLong, dy01));
    if (xMid == v1->x)
      return;
    const bool longLeft = xMid < v1->x;

    // Short edges, and whether any edge is too steep for its slope.
    bool steep = !SlopeFits(Sub32(v2->x, v0->x), rLong);
    int32_t dxUpper = 0, dxLower = 0;
    if (row1 > row0) {
      const int64_t r = Recip48(dy01);
      dxUpper = SlopeMul(Sub32(v1->x, v0->x), r);
      steep = steep || !SlopeFits(Sub32(v1->x, v0->x), r);
    }
    if (row2 > row1) {
      const int64_t r = Recip48(Sub32(v2->y, v1->y));
      dxLower = SlopeMul(Sub32(v2->x, v1->x), r);
      steep = steep || !SlopeFits(Sub32(v2->x, v1->x), r);
    }
    int32_t spanMin = 0, spanMax = 0;
    if (steep) {
      spanMin = Ceil16(std::min(v0->x, std::min(v1->x, v2->x)));
      spanMax = Ceil16(std::max(v0->x, std::max(v1->x, v2->x)));
    }

    const int32_t pre0 = Sub32(Shl16(row0), v0->y);
    int32_t xLong = Add32(v0->x, FixMul16(dxLong, pre0));

    int32_t dLong[kCount > 0 ? kCount : 1];
    int32_t aLong[kCount > 0 ? kCount : 1];
    int32_t dX[kCount > 0 ? kCount : 1];
    const int64_t rWidth = Recip48(Sub32(v1->x, xMid));
    for (int k = 0; k < kCount; ++k) {
      const auto field = kAttributeFields[kFirst + k];
      const int32_t a0 = v0->*field, a1 = v1->*field, a2 = v2->*field;
      dLong[k] = SlopeMul(Sub32(a2, a0), rLong);
      aLong[k] = Add32(a0, FixMul16(dLong[k], pre0));
      const int64_t aMid = int64_t(a0) + ((int64_t(dLong[k]) * int64_t(dy01)) >> 16);
      const uint64_t p = static_cast<uint64_t>(int64_t(a1) - aMid) * static_cast<uint64_t>(rWidth);
      dX[k] = static_cast<int32_t>(static_cast<int64_t>(p) >> 32);
    }

    const int32_t rowStep = static_cast<int32_t>(static_cast<uint32_t>(pitch) & ~uint32_t(kSize - 1));
    uint8_t* row = static_cast<uint8_t*>(bits) + std::ptrdiff_t(row0) * rowStep;

    auto span = [&](int32_t xShort) __attribute__((always_inline)) {
      const int32_t xl = longLeft ? xLong : xShort;
      const int32_t xr = longLeft ? xShort : xLong;
      int32_t fl = FixedCeil(xl);
      const int32_t fr = FixedCeil(xr);
      int32_t first = fl >> 16;
      int32_t n = Sub32(fr, fl) >> 16;
      if (steep) {
        first = std::max(first, spanMin);
        n = std::min(fr >> 16, spanMax) - first;
        fl = Shl16(first);
      }
      if (n <= 0)
        return;
      const int32_t t = Sub32(fl, xLong);
      int32_t at[kCount > 0 ? kCount : 1];
      for (int k = 0; k < kCount; ++k)
        at[k] = Add32(aLong[k], FixMul16(dX[k], t));
      uint8_t* p = row + std::ptrdiff_t(first) * kSize;
      for (int32_t i = 0; i < n; ++i, p += kSize) {
        FillPixel<K>(p, at, ctx);
        for (int k = 0; k < kCount; ++k)
          at[k] = Add32(at[k], dX[k]);
      }
    };
    auto nextRow = [&]() __attribute__((always_inline)) {
      xLong = Add32(xLong, dxLong);
      for (int k = 0; k < kCount; ++k)
        aLong[k] = Add32(aLong[k], dLong[k]);
      row += rowStep;
    };

    if (row1 > row0) {
      int32_t xShort = Add32(v0->x, FixMul16(dxUpper, pre0));
      for (int32_t y = row0; y < row1; ++y) {
        span(xShort);
        xShort = Add32(xShort, dxUpper);
        nextRow();
      }
    }
    if (row2 > row1) {
      const int32_t pre1 = Sub32(Shl16(row1), v1->y);
      int32_t xShort = Add32(v1->x, FixMul16(dxLower, pre1));
      for (int32_t y = row1; y < row2; ++y) {
        span(xShort);
        xShort = Add32(xShort, dxLower);
        nextRow();
      }
    }
  }
}

// ---------------------------------------------------------------------------
// The table and the named members.

template <size_t... I>
constexpr std::array<TriangleFiller, 128> MakeFillerTable(std::index_sequence<I...>) {
  return {{&Fill<CanonicalKey(I)>...}};
}
inline constexpr std::array<TriangleFiller, 128> kFillerTable =
    MakeFillerTable(std::make_index_sequence<128>());

// X(name, format, flags) for every distinct member.
#define LUMO_FILLERS_OF_FORMAT(X, W, F)                                                          \
  X(FillTriangle##W##VertexColor, F, kFillVertexColor)                                         \
  X(FillTriangle##W##VertexColorTint, F, kFillVertexColor | kFillTint)                         \
  X(FillTriangle##W##TexTint, F, kFillTex | kFillTint)                                         \
  X(FillTriangle##W##TexTintBilinear, F, kFillTex | kFillTint | kFillBilinear)                 \
  X(FillTriangle##W##TexVertexColor, F, kFillTex | kFillVertexColor)                           \
  X(FillTriangle##W##TexVertexColorBilinear, F, kFillTex | kFillVertexColor | kFillBilinear)   \
  X(FillTriangle##W##TexVertexColorTint, F, kFillTex | kFillVertexColor | kFillTint)           \
  X(FillTriangle##W##TexVertexColorTintBilinear, F,                                            \
    kFillTex | kFillVertexColor | kFillTint | kFillBilinear)                                   \
  X(FillTriangle##W##TexBlend, F, kFillTex | kFillBlend)                                       \
  X(FillTriangle##W##TexBlendBilinear, F, kFillTex | kFillBlend | kFillBilinear)               \
  X(FillTriangle##W##TexBlendTint, F, kFillTex | kFillBlend | kFillTint)                       \
  X(FillTriangle##W##TexBlendTintBilinear, F, kFillTex | kFillBlend | kFillTint | kFillBilinear) \
  X(FillTriangle##W##TexBlendVertexColor, F, kFillTex | kFillBlend | kFillVertexColor)         \
  X(FillTriangle##W##TexBlendVertexColorBilinear, F,                                           \
    kFillTex | kFillBlend | kFillVertexColor | kFillBilinear)                                  \
  X(FillTriangle##W##TexBlendVertexColorTint, F,                                               \
    kFillTex | kFillBlend | kFillVertexColor | kFillTint)                                      \
  X(FillTriangle##W##TexBlendVertexColorTintBilinear, F,                                       \
    kFillTex | kFillBlend | kFillVertexColor | kFillTint | kFillBilinear)

#define LUMO_TRIANGLE_FILLERS(X)                                                                 \
  X(FillTriangleNone, k8888, 0)                                                                  \
  X(FillTriangle32Tex, k8888, kFillTex)                                                          \
  X(FillTriangle32TexBilinear, k8888, kFillTex | kFillBilinear)                                  \
  X(FillTriangle565Tex, k565, kFillTex)                                                          \
  X(FillTriangle565TexBilinear, k565, kFillTex | kFillBilinear)                                  \
  X(FillTriangle555Tex, k555, kFillTex)                                                          \
  X(FillTriangle555TexBilinear, k555, kFillTex | kFillBilinear)                                  \
  LUMO_FILLERS_OF_FORMAT(X, 8888, k8888)                                                         \
  LUMO_FILLERS_OF_FORMAT(X, 888, k888)                                                           \
  LUMO_FILLERS_OF_FORMAT(X, 565, k565)                                                           \
  LUMO_FILLERS_OF_FORMAT(X, 555, k555)

#define LUMO_DEFINE_FILLER(name, format, flags)                                                  \
  inline constexpr TriangleFiller name = &Fill<Key{Fmt::format, unsigned(flags)}>;
LUMO_TRIANGLE_FILLERS(LUMO_DEFINE_FILLER)
#undef LUMO_DEFINE_FILLER

} // namespace Lumo::Raster
